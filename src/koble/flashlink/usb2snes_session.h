// The upload of an image to a flash cartridge through a usb2snes server
// (QUsb2snes, SNI): requests are JSON text messages, the file's bytes
// binary ones. Only DeviceList, Info, AppVersion, List and GetFile are
// answered; every other command is silent, and a refused one makes the
// server close the connection, which this side therefore only sees at its
// next read. So the upload is confirmed by a List before the ROM is booted,
// and the boot by Info, each within a bounded time.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message_link.h"

namespace koble {

// Binary messages of the upload hold at most this many bytes: the first
// servers took no more in one go.
constexpr std::size_t kUploadFrameSize = 1024;

struct Usb2snesTimings {
    LinkTimeout connect{3000};  // to open the connection
    LinkTimeout reply{5000};    // for an answer to DeviceList, Info, List, GetFile
    LinkTimeout send{10000};    // for one message to leave
    // For the List after the upload: the cartridge writes its card first.
    LinkTimeout upload{60000};
    LinkTimeout boot{10000};    // from Boot until Info shows the ROM running
    LinkTimeout bootPoll{250};  // between those Info requests
};

struct Usb2snesJob {
    // Tried in order while nothing listens at one (the default address,
    // then the older servers' port).
    std::vector<std::string> urls;
    std::string device;        // chosen by name, or empty for the only one
    std::string remoteFolder;  // absolute, without a trailing "/"
    std::string fileName;      // the image's name on the card
    std::vector<std::uint8_t> image;
    bool verify = false;
};

enum class FlashStep : std::uint8_t {
    Connect,
    DeviceList,
    Attach,
    Info,
    Folder,
    Upload,
    Confirm,
    Verify,
    Boot,
    BootCheck
};

enum class FlashFault : std::uint8_t {
    None,
    NoServer,    // nothing listens
    NoAnswer,    // connection or reply timed out
    LinkFailed,  // any other failure of the connection
    Refused,     // the server closed the connection on a command
    BadReply,    // a reply that is not {"Results": [...]} as expected
    NoDevice,
    SeveralDevices,
    DeviceNotListed,
    DeviceInUse,        // closed at the first command after Attach
    NoFileCommands,     // Info's flags: NO_FILE_CMD
    NoControlCommands,  // Info's flags: NO_CONTROL_CMD
    FileInTheWay,       // a file where the folder should be
    UploadIncomplete,
    UploadNotConfirmed,
    VerifyMismatch,
    BootNotConfirmed,
};

struct FlashOutcome {
    FlashFault fault = FlashFault::None;
    FlashStep step = FlashStep::Connect;
    std::string message;  // "STEP: what happened; what to do"
    bool Sent() const { return fault == FlashFault::None; }
};

// Called with the bytes sent so far and the image's size, after each message.
using UploadProgress = std::function<void(std::uint64_t sent, std::uint64_t total)>;

// The whole exchange: connect, Name, DeviceList, Attach, Info, the folder
// (List, MakeDir where missing), PutFile, List, GetFile with verify, Boot,
// Info until the ROM runs. Stops at the first failure, and sends nothing
// more after it. The steps that went well are told on console.
FlashOutcome SendImageThroughUsb2snes(MessageLink& link, const Usb2snesJob& job, const Usb2snesTimings& timings,
                                      std::ostream& console, const UploadProgress& progress = {});

// One request as the servers read it.
std::string Usb2snesRequest(std::string_view opcode, const std::vector<std::string>& operands = {});
// The strings of a reply {"Results": [...]}; false for anything else.
bool ReadUsb2snesResults(std::string_view reply, std::vector<std::string>& results);
// Sizes and addresses: upper-case hexadecimal without prefix.
std::string Usb2snesHex(std::uint64_t value);

}  // namespace koble
