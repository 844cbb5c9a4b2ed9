/*
 * Checks two command-line values of the cartridge link and stores them in CartridgeOptions. Both
 * readers finish their checks before they write to the options, so a refused value changes nothing
 * there and only sets the error text.
 */
#include "flashlink/cartridge_options.h"

#include "platform/message_link.h"

namespace koble {

bool ReadSendTarget(std::string_view value, CartridgeOptions& options, std::string& error) {
    constexpr std::string_view kProtocol = "usb2snes";
    // The name must end the value or be followed by ":", so "usb2snesx" is refused. A value
    // shorter than the name is simply unequal, as substr stops at its end.
    if (value.substr(0, kProtocol.size()) != kProtocol ||
        (value.size() > kProtocol.size() && value[kProtocol.size()] != ':')) {
        error = "takes usb2snes or usb2snes:URL, not '" + std::string(value) + "'";
        return false;
    }
    std::string url;
    if (value.size() > kProtocol.size()) {
        url = std::string(value.substr(kProtocol.size() + 1));
        LinkAddress address;
        std::string why;
        if (!ParseLinkUrl(url, address, why)) {
            error = "takes a ws:// address after usb2snes:, not '" + url + "' (" + why + ")";
            return false;
        }
    }
    options.send = true;
    options.url = url;
    return true;
}

bool ReadRemoteFolder(std::string_view value, CartridgeOptions& options, std::string& error) {
    if (value.empty() || value.front() != '/') {
        error = "takes a folder from the card's root, as /koble, not '" + std::string(value) + "'";
        return false;
    }
    // Trailing slashes go first, so "/koble//" becomes "/koble" and "//" becomes the root, which
    // skips the check of parts.
    std::string folder(value);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Each part a plain name: no empty part, no "." or "..", no control character.
    std::size_t at = 1;
    while (folder.size() > 1 && at <= folder.size()) {
        std::size_t slash = folder.find('/', at);
        if (slash == std::string::npos) slash = folder.size();
        const std::string_view part = std::string_view(folder).substr(at, slash - at);
        bool plain = !part.empty() && part != "." && part != "..";
        // The cast keeps bytes from 0x80 up, as in UTF-8 names, from looking negative and being
        // refused as control characters.
        for (char c : part) plain = plain && static_cast<unsigned char>(c) >= 0x20 && c != '\\';
        if (!plain) {
            error = "takes a folder from the card's root, as /koble, not '" + std::string(value) + "'";
            return false;
        }
        at = slash + 1;
    }
    options.remoteFolder = folder;
    return true;
}

}  // namespace koble
