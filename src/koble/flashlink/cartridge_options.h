// What the command line asks of the flash-cartridge link: --send=usb2snes
// with its address, --device, --remote-dir and --verify.
#pragma once

#include <string>

namespace koble {

constexpr const char* DefaultUsb2snesUrl = "ws://127.0.0.1:23074";
// Where servers of the first generation listened; tried when nothing
// listens at the default address and no address was chosen.
constexpr const char* OlderUsb2snesUrl = "ws://127.0.0.1:8080";
constexpr const char* DefaultRemoteFolder = "/koble";

struct CartridgeOptions {
    bool send = false;                               // --send=usb2snes[:URL]
    std::string url;                                 // the URL given there, or empty
    std::string device;                              // --device=
    std::string remoteFolder = DefaultRemoteFolder;  // --remote-dir=
    bool verify = false;                             // --verify
    std::string needsSend;  // the first of those three given, for the check that --send was too
};

// "usb2snes" or "usb2snes:URL" into options; false with the reason in error
// (as it follows "option '--send' ").
bool ReadSendTarget(std::string_view value, CartridgeOptions& options, std::string& error);
// An absolute folder on the cartridge's card, without a trailing "/"
// (the root itself is "/"); false with the reason in error, as above.
bool ReadRemoteFolder(std::string_view value, CartridgeOptions& options, std::string& error);

}  // namespace koble
