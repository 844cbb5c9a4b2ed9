// The --send=usb2snes step, after a completed run whose outputs are kept:
// sends the emulator image to a flash cartridge and boots it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "flashlink/cartridge_options.h"
#include "flashlink/usb2snes_session.h"

namespace koble {

class MessageLink;

struct CartridgeSendContext {
    CartridgeSendContext(std::ostream& consoleStream, std::ostream& errorStream)
        : console(consoleStream), errors(errorStream) {}
    std::ostream& console;                      // the steps that went well
    std::ostream& errors;                       // the failure, and the progress bar
    bool errorsIsTerminal = false;              // the bar only on a terminal
    std::optional<std::string> environmentUrl;  // KOBLE_USB2SNES
    MessageLink* link = nullptr;                // injected by tests; else a WebSocket
    Usb2snesTimings timings;
};

// Where to connect: the URL of --send, else KOBLE_USB2SNES, else the
// default address and then the older servers' port.
std::vector<std::string> Usb2snesUrls(const CartridgeOptions& options, const std::optional<std::string>& environment);

// Sends the image file imageName (as written, read whole) under its own
// name into the card's folder. True when it was uploaded, confirmed,
// verified if asked, and booted; otherwise the failure is on errors as
// "koble: usb2snes: STEP: ...". A file that cannot be read ends the run
// with the run-time input/output error.
bool SendToCartridge(const CartridgeOptions& options, std::string_view imageName, CartridgeSendContext& context);

}  // namespace koble
