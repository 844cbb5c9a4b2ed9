// What a run takes from the process around it rather than from its
// parameters: whether standard error is a terminal, and the environment
// variables NO_COLOR and KOBLE_PORT. main reads them once; tests give their own.
#pragma once

#include <optional>
#include <string>

namespace koble {

struct RunEnvironment {
    bool errorsIsTerminal = false;      // standard error is a terminal
    std::optional<std::string> noColor; // NO_COLOR, when set
    std::optional<std::string> port;    // KOBLE_PORT, when set
};

// The environment of this process.
RunEnvironment ProcessEnvironment();

}  // namespace koble
