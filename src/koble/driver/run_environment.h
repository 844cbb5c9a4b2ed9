// What a run takes from the process around it rather than from its
// parameters: whether standard error is a terminal, and the environment
// variables NO_COLOR, KOBLE_PORT and KOBLE_USB2SNES. main reads them once; tests give their own.
#pragma once

#include <optional>
#include <string>

namespace koble {

struct RunEnvironment {
    bool errorsIsTerminal = false;        // standard error is a terminal
    std::optional<std::string> noColor;   // NO_COLOR, when set
    std::optional<std::string> port;      // KOBLE_PORT, when set
    std::optional<std::string> usb2snes;  // KOBLE_USB2SNES, when set
#ifdef KOBLE_CHECK_REPLAYS
    bool checkReplays = true;  // built with the checking mode
#else
    // Work every replayed result out anew as well and stop on the first
    // difference (a developer's check of the reuse; tests switch it on).
    bool checkReplays = false;
#endif
};

// The environment of this process.
RunEnvironment ProcessEnvironment();

}  // namespace koble
