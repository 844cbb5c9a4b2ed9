/*
 * Runs one upload as a chain of steps, each a Session method that returns false once it has
 * failed. Run joins them with &&, so the first false ends the exchange. A step sets step_ before
 * it talks to the server, and Fail combines step_, the fault and its advice into outcome_, which
 * Run returns. Connect, ChooseDevice and Upload leave url_, device_ and remotePath_ for the steps
 * after them, so the order of the calls matters.
 */
#include "flashlink/usb2snes_session.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "flashlink/crc32.h"

namespace koble {

namespace {

struct StepRow {
    FlashStep step;
    std::string_view name;
};

// The words that open a failure message. A new FlashStep needs a row here and a larger array size;
// without a row StepName falls back to "send".
constexpr std::array<StepRow, 10> StepNames{{
    {FlashStep::Connect, "connect"},
    {FlashStep::DeviceList, "device list"},
    {FlashStep::Attach, "attach"},
    {FlashStep::Info, "device info"},
    {FlashStep::Folder, "folder"},
    {FlashStep::Upload, "upload"},
    {FlashStep::Confirm, "upload check"},
    {FlashStep::Verify, "verify"},
    {FlashStep::Boot, "boot"},
    {FlashStep::BootCheck, "boot check"},
}};

// What the user can do about each fault.
struct AdviceRow {
    FlashFault fault;
    std::string_view advice;
};

// Searched by fault, so the order of the rows is free. FlashFault::None has no row, and a fault
// without one gets a message that ends after the description.
constexpr std::array<AdviceRow, 16> Advice{{
    {FlashFault::NoServer,
     "start QUsb2snes or SNI (they listen on port 23074), or give the server's address as "
     "--send=usb2snes:ws://HOST:PORT"},
    {FlashFault::NoAnswer, "check that the address is a usb2snes server's, restart the server and run koble again"},
    {FlashFault::LinkFailed, "check the address and the server, then run koble again"},
    {FlashFault::Refused,
     "the server refused the command; check the device in the server's window and run koble again"},
    {FlashFault::BadReply, "check that the address is a usb2snes server's (QUsb2snes, SNI)"},
    {FlashFault::NoDevice, "connect the cartridge by USB, switch the console on, and check that the server lists it"},
    {FlashFault::SeveralDevices, "choose one with --device=NAME"},
    {FlashFault::DeviceNotListed, "give one of the listed names with --device=NAME"},
    {FlashFault::DeviceInUse,
     "the device may be in use by another program (close it) or was unplugged; reconnect it and run koble again"},
    {FlashFault::NoFileCommands,
     "this device takes no files (an emulator or a console without a card?); choose a "
     "flash cartridge with --device=NAME"},
    {FlashFault::NoControlCommands, "this device cannot boot a ROM; choose a flash cartridge with --device=NAME"},
    {FlashFault::FileInTheWay, "remove that file from the card, or choose another folder with --remote-dir=DIR"},
    {FlashFault::UploadIncomplete, "check the USB cable and the card, then run koble again; nothing was booted"},
    {FlashFault::UploadNotConfirmed, "check the card (full? write-protected?) and run koble again; nothing was booted"},
    {FlashFault::VerifyMismatch, "the card may be failing: run koble again, or try another card; nothing was booted"},
    {FlashFault::BootNotConfirmed,
     "the image is on the card: start it from the cartridge's menu, or reset the console and run koble again"},
}};

std::string_view StepName(FlashStep step) {
    for (const StepRow& row : StepNames)
        if (row.step == step) return row.name;
    return "send";
}

std::string_view AdviceFor(FlashFault fault) {
    for (const AdviceRow& row : Advice)
        if (row.fault == fault) return row.advice;
    return {};
}

// The count is in milliseconds, and %g drops trailing zeros: 5000 becomes "5 s" and 250 becomes
// "0.25 s".
std::string Seconds(LinkTimeout t) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(t.count()) / 1000.0);
    return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string QuotedList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + Quoted(n);
    return list;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char matters: std::tolower is undefined for a negative value, which a
    // plain char above 0x7F may be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Card paths are FAT names: compared without regard to case.
bool SameCardName(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // Adds a slash only where none is there, so that "/" and "a.sfc" give "/a.sfc" and not
    // "//a.sfc". An empty folder is treated as the root.
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string Hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// One exchange; remembers the first failure and refuses everything after it.
class Session {
public:
    // Keeps references to its arguments and copies none of them, so they must outlive the Session.
    Session(MessageLink& link, const Usb2snesJob& job, const Usb2snesTimings& timings, std::ostream& console,
            const UploadProgress& progress)
        : link_(link), job_(job), t_(timings), console_(console), progress_(progress) {}

    FlashOutcome Run();

private:
    // Returns false in every case, so that a step can end with "return Fail(...)". It reads step_
    // as it stands, so step_ must be right before the call. It also overwrites an earlier outcome,
    // which is why callers that collect link failures themselves look at outcome_.fault first.
    bool Fail(FlashFault fault, const std::string& what) {
        outcome_.fault = fault;
        outcome_.step = step_;
        outcome_.message = std::string(StepName(step_)) + ": " + what;
        const std::string_view advice = AdviceFor(fault);
        if (!advice.empty()) outcome_.message += "; " + std::string(advice);
        return false;
    }
    // A failed link operation while waiting for what (an answer, a message to leave).
    bool LinkFault(const LinkResult& r, std::string_view what, LinkTimeout waited) {
        // A close counts as a refusal because that is how the server rejects a command. The time
        // waited is used only in the timeout message.
        switch (r.status) {
            case LinkStatus::Closed:
                return Fail(FlashFault::Refused, "the server closed the connection " + std::string(what) +
                                                     (r.detail.empty() ? "" : " (" + r.detail + ")"));
            case LinkStatus::TimedOut:
                return Fail(FlashFault::NoAnswer,
                            "no answer from the server " + std::string(what) + " in " + Seconds(waited));
            default:
                return Fail(FlashFault::LinkFailed,
                            "the connection failed " + std::string(what) + " (" + r.detail + ")");
        }
    }
    // A failure of the link goes to failure when given, else is the outcome.
    bool Send(std::string_view opcode, const std::vector<std::string>& operands = {}, LinkResult* failure = nullptr) {
        // True means only that the message left, not that the server accepted it. With failure
        // given, a link error is handed to the caller and outcome_ stays untouched, so the caller
        // can word the fault to suit its step.
        const LinkResult r = link_.SendText(Usb2snesRequest(opcode, operands), t_.send);
        if (r.Ok()) return true;
        if (failure) {
            *failure = r;
            return false;
        }
        return LinkFault(r, "on " + std::string(opcode), t_.send);
    }
    // The Results of the answer to opcode.
    bool Answer(std::string_view opcode, std::vector<std::string>& results, LinkTimeout wait,
                LinkResult* failure = nullptr) {
        LinkMessage reply;
        const LinkResult r = link_.Receive(reply, wait);
        if (!r.Ok()) {
            if (failure) {
                *failure = r;
                return false;
            }
            return LinkFault(r, "before it answered " + std::string(opcode), wait);
        }
        // A malformed answer is recorded through Fail even when failure was given, and failure is
        // then left unset. A caller that passes failure must therefore tell the two cases apart by
        // outcome_.fault.
        if (reply.binary || !ReadUsb2snesResults(reply.data, results))
            return Fail(FlashFault::BadReply, "the answer to " + std::string(opcode) + " is not a list of results");
        return true;
    }
    bool Ask(std::string_view opcode, const std::vector<std::string>& operands, std::vector<std::string>& results,
             LinkTimeout wait) {
        // Each request is followed at once by the wait for its answer, because answers are matched
        // to requests by order alone: nothing in a reply is checked against the opcode.
        return Send(opcode, operands) && Answer(opcode, results, wait);
    }

    bool Connect();
    bool ChooseDevice();
    bool CheckDevice();
    bool MakeFolder();
    bool Upload();
    bool ConfirmUpload();
    bool Verify();
    bool Boot();
    // Whether folder holds name as a file (type "1") or folder ("0").
    bool Listing(const std::string& folder, std::vector<std::string>& entries, LinkTimeout wait,
                 LinkResult* failure = nullptr) {
        // The same failure goes to both halves, so the caller sees a lost link alike whether it
        // showed on sending or on receiving.
        return Send("List", {folder}, failure) && Answer("List", entries, wait, failure);
    }

    MessageLink& link_;
    const Usb2snesJob& job_;
    const Usb2snesTimings& t_;
    std::ostream& console_;
    const UploadProgress& progress_;
    FlashStep step_ = FlashStep::Connect;
    FlashOutcome outcome_;
    std::string url_;
    std::string device_;
    std::string remotePath_;
};

// The type of the entry name in a List answer: pairs of type and name.
char EntryType(const std::vector<std::string>& entries, std::string_view name) {
    // Steps by two over type and name, and an odd entry at the end is ignored. With "0", "roms",
    // "1", "a.sfc" the name "ROMS" gives '0'. A name not found gives the null character, which is
    // not the same as '0', the type of a folder.
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2)
        if (SameCardName(entries[i + 1], name) && entries[i].size() == 1) return entries[i][0];
    return 0;
}

bool Session::Connect() {
    step_ = FlashStep::Connect;
    std::vector<std::string> refused;
    for (const std::string& url : job_.urls) {
        LinkAddress address;
        std::string error;
        // A URL that cannot be parsed ends the search at once, even if further ones follow.
        if (!ParseLinkUrl(url, address, error)) return Fail(FlashFault::LinkFailed, url + ": " + error);
        const LinkResult r = link_.Connect(address, t_.connect);
        if (r.Ok()) {
            url_ = url;
            return true;
        }
        // Only a refused connection, where nothing listens, moves on to the next URL. A timeout or
        // another error stops here, since something may be at that address and the user should
        // hear of it.
        if (r.status == LinkStatus::Refused) {
            refused.push_back(url);
            continue;
        }
        if (r.status == LinkStatus::TimedOut)
            return Fail(FlashFault::NoAnswer, "no answer from " + url + " in " + Seconds(t_.connect));
        return Fail(FlashFault::LinkFailed,
                    "cannot connect to " + url + (r.detail.empty() ? "" : " (" + r.detail + ")"));
    }
    std::string where;
    // Two refused URLs A and B read as "A nor at B" in the message.
    for (const std::string& url : refused) where += (where.empty() ? "" : " nor at ") + url;
    return Fail(FlashFault::NoServer, "no usb2snes server answers at " + where + " (connection refused)");
}

bool Session::ChooseDevice() {
    step_ = FlashStep::DeviceList;
    // Name gets no answer, so none is awaited here; waiting for one would run into the timeout. If
    // the server closes over it, that shows at DeviceList.
    if (!Send("Name", {"koble"})) return false;
    std::vector<std::string> devices;
    if (!Ask("DeviceList", {}, devices, t_.reply)) return false;
    if (devices.empty()) return Fail(FlashFault::NoDevice, "the server at " + url_ + " lists no device");
    if (!job_.device.empty()) {
        // An exact match wins over one that differs in case, so two devices whose names differ
        // only in case can still be chosen apart. Without an exact match the first one that is
        // equal in lower case is taken.
        auto found = std::find(devices.begin(), devices.end(), job_.device);
        if (found == devices.end())
            found = std::find_if(devices.begin(), devices.end(),
                                 [this](const std::string& d) { return Lower(d) == Lower(job_.device); });
        if (found == devices.end())
            return Fail(FlashFault::DeviceNotListed,
                        "no device " + Quoted(job_.device) + "; the server lists " + QuotedList(devices));
        // Takes the server's own spelling, not the user's, because this name is sent back in
        // Attach.
        device_ = *found;
    } else if (devices.size() > 1) {
        return Fail(FlashFault::SeveralDevices,
                    "the server lists " + std::to_string(devices.size()) + " devices: " + QuotedList(devices));
    } else {
        device_ = devices.front();
    }
    // Changed before the send so that a failure from here on is reported as one of attaching, not
    // of the device list.
    step_ = FlashStep::Attach;
    return Send("Attach", {device_});
}

bool Session::CheckDevice() {
    step_ = FlashStep::Info;
    std::vector<std::string> info;
    LinkResult failure;
    // Info is the first command answered after Attach, so it also tests whether the attaching
    // worked. The link failure is collected here instead of being reported, because a close at
    // this point means something else than a refused Info.
    if (!Send("Info", {}, &failure) || !Answer("Info", info, t_.reply, &failure)) {
        // A fault already set means that the answer came but was malformed; failure holds nothing
        // useful then.
        if (outcome_.fault != FlashFault::None) return false;
        if (failure.status != LinkStatus::Closed) return LinkFault(failure, "on Info", t_.reply);
        // Attach is silent: a device that cannot be taken shows here.
        step_ = FlashStep::Attach;
        return Fail(FlashFault::DeviceInUse, "the server closed the connection on attaching " + Quoted(device_) +
                                                 (failure.detail.empty() ? "" : " (" + failure.detail + ")"));
    }
    // The flags begin at index 3; index 2 is the running ROM, which IsRunning reads. An answer
    // with fewer entries has no flags and passes.
    for (std::size_t i = 3; i < info.size(); ++i) {
        if (info[i] == "NO_FILE_CMD")
            return Fail(FlashFault::NoFileCommands, Quoted(device_) + " takes no file commands (NO_FILE_CMD)");
        if (info[i] == "NO_CONTROL_CMD")
            return Fail(FlashFault::NoControlCommands, Quoted(device_) + " takes no control commands (NO_CONTROL_CMD)");
    }
    return true;
}

// Walks the path level by level, listing the parent before it creates anything. For "/roms/koble"
// it looks for "roms" in "/", then for "koble" in "/roms". The folder "/" itself has length 1, so
// the loop is not entered.
bool Session::MakeFolder() {
    step_ = FlashStep::Folder;
    // Each level in turn: a MakeDir of a folder that is there is refused.
    std::string parent = "/";
    // Starts behind the leading slash, which is why remoteFolder must be absolute.
    std::size_t at = 1;
    while (at < job_.remoteFolder.size()) {
        std::size_t slash = job_.remoteFolder.find('/', at);
        if (slash == std::string::npos) slash = job_.remoteFolder.size();
        const std::string name = job_.remoteFolder.substr(at, slash - at);
        const std::string path = job_.remoteFolder.substr(0, slash);
        std::vector<std::string> entries;
        if (!Listing(parent, entries, t_.reply)) return false;
        const char type = EntryType(entries, name);
        if (type == '1') return Fail(FlashFault::FileInTheWay, "a file " + path + " is on the card");
        // Anything that is neither a file nor a folder by that name, above all a missing entry,
        // leads to MakeDir. It has no answer, so a refusal shows only when the link is next used.
        if (type != '0' && !Send("MakeDir", {path})) return false;
        parent = path;
        at = slash + 1;
    }
    return true;
}

bool Session::Upload() {
    step_ = FlashStep::Upload;
    remotePath_ = Join(job_.remoteFolder, job_.fileName);
    const std::uint64_t total = job_.image.size();
    // Announces the size before the data, in hexadecimal: 32768 bytes are sent as "8000". The
    // binary messages that follow must add up to exactly this number.
    if (!Send("PutFile", {remotePath_, Usb2snesHex(total)})) return false;
    std::uint64_t sent = 0;
    while (sent < total) {
        // The last message is shorter when the size is no multiple of the limit: 2500 bytes leave
        // as 1024, 1024 and 452.
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(kUploadFrameSize, total - sent));
        LinkResult r = link_.SendBinary(job_.image.data() + sent, size, t_.send);
        if (!r.Ok()) {
            // The server's reason, if it gave one, comes in its close message.
            LinkMessage last;
            // The wait is short because the upload has failed already and the server may have
            // nothing to say. The close replaces the send error only if it carries a reason;
            // otherwise the first error tells more.
            const LinkResult why = link_.Receive(last, LinkTimeout{200});
            if (why.status == LinkStatus::Closed && !why.detail.empty()) r = why;
            const std::string reason = r.status == LinkStatus::TimedOut
                                           ? "the server took no data for " + Seconds(t_.send)
                                       : r.detail.empty() ? "the connection was lost"
                                                          : r.detail;
            return Fail(FlashFault::UploadIncomplete, std::to_string(sent) + " of " + std::to_string(total) +
                                                          " bytes sent to " + remotePath_ + " (" + reason + ")");
        }
        sent += size;
        // An empty std::function throws when called, and progress is optional.
        if (progress_) progress_(sent, total);
    }
    return true;
}

bool Session::ConfirmUpload() {
    step_ = FlashStep::Confirm;
    std::vector<std::string> entries;
    LinkResult failure;
    if (!Listing(job_.remoteFolder, entries, t_.upload, &failure)) {
        if (outcome_.fault != FlashFault::None) return false;
        if (failure.status == LinkStatus::Closed) {
            // The data may all have left into the system's buffers and still
            // not have arrived: a connection lost now is an upload lost.
            step_ = FlashStep::Upload;
            const std::string size = std::to_string(job_.image.size());
            return Fail(FlashFault::UploadIncomplete,
                        size + " of " + size + " bytes sent to " + remotePath_ + ", none confirmed (" +
                            (failure.detail.empty() ? "the connection was lost" : failure.detail) + ")");
        }
        if (failure.status == LinkStatus::TimedOut)
            return Fail(FlashFault::UploadNotConfirmed,
                        "the server did not confirm the upload of " + remotePath_ + " in " + Seconds(t_.upload));
        return LinkFault(failure, "before the upload was confirmed", t_.upload);
    }
    // Checks that a file of that name is there, not what it holds; the content is compared only by
    // Verify.
    if (EntryType(entries, job_.fileName) != '1')
        return Fail(FlashFault::UploadNotConfirmed, remotePath_ + " is not on the card after the upload");
    console_ << "Uploaded " << remotePath_ << " (" << job_.image.size() << " bytes)." << std::endl;
    return true;
}

// Reads the file back with GetFile, whose text answer gives the size and is followed by the bytes
// in binary messages. The size, then the running count, then the CRC-32 must agree with the image.
bool Session::Verify() {
    step_ = FlashStep::Verify;
    std::vector<std::string> size;
    if (!Ask("GetFile", {remotePath_}, size, t_.reply)) return false;
    std::uint64_t expected = 0;
    // At most 16 hexadecimal digits fit into 64 bits, so a longer text is rejected before the loop
    // could overflow expected.
    bool hex = !size.empty() && !size[0].empty() && size[0].size() <= 16;
    if (hex)
        for (char c : size[0]) {
            if (!std::isxdigit(static_cast<unsigned char>(c))) hex = false;
            // Each digit moves the value up by four bits: "8000" goes through 8, 128 and 2048 to
            // 32768. After a bad character the value is meaningless, so hex must be tested before
            // expected is used.
            expected = expected * 16 +
                       static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c))
                                                      ? c - '0'
                                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
        }
    if (!hex) return Fail(FlashFault::BadReply, "the answer to GetFile gives no size");
    // Compared before any data is read, so a wrong size costs no transfer, and from here on
    // expected equals the image's size.
    if (expected != job_.image.size())
        return Fail(FlashFault::VerifyMismatch, remotePath_ + " holds " + std::to_string(expected) +
                                                    " bytes on the card, the image " +
                                                    std::to_string(job_.image.size()));
    std::vector<std::uint8_t> back;
    back.reserve(job_.image.size());
    while (back.size() < expected) {
        LinkMessage data;
        // The time limit holds for each message, not for the whole file, so a slow but steady
        // transfer does not fail.
        const LinkResult r = link_.Receive(data, t_.reply);
        if (!r.Ok()) return LinkFault(r, "while it sent the file back", t_.reply);
        if (!data.binary) return Fail(FlashFault::BadReply, "a text message among the file's bytes");
        // The loop condition keeps back.size() below expected, so the subtraction cannot wrap. The
        // check makes the loop end at exactly expected bytes.
        if (data.data.size() > expected - back.size())
            return Fail(FlashFault::VerifyMismatch,
                        "the server sent more than the file's " + std::to_string(expected) + " bytes");
        back.insert(back.end(), data.data.begin(), data.data.end());
    }
    const std::uint32_t card = Crc32(back.data(), back.size());
    const std::uint32_t image = Crc32(job_.image.data(), job_.image.size());
    if (card != image)
        return Fail(FlashFault::VerifyMismatch,
                    "the CRC-32 of " + remotePath_ + " read back is " + Hex8(card) + ", the image's " + Hex8(image));
    console_ << "Verified: CRC-32 " << Hex8(card) << '.' << std::endl;
    return true;
}

// The running ROM, as Info gives it, is the path booted.
bool IsRunning(const std::vector<std::string>& info, const std::string& path) {
    // An answer too short to name a ROM counts as not running, so Boot asks again. Leading slashes
    // and case are ignored: "/roms/a.sfc" and "roms/A.SFC" are the same file.
    if (info.size() < 3) return false;
    std::string_view rom = info[2];
    std::string_view want = path;
    while (!rom.empty() && rom.front() == '/') rom.remove_prefix(1);
    while (!want.empty() && want.front() == '/') want.remove_prefix(1);
    return SameCardName(rom, want);
}

// Boot is silent as well, so Info is asked again and again until it names the uploaded file. The
// first question follows at once, without a pause.
bool Session::Boot() {
    step_ = FlashStep::Boot;
    if (!Send("Boot", {remotePath_})) return false;
    step_ = FlashStep::BootCheck;
    const auto deadline = std::chrono::steady_clock::now() + t_.boot;
    std::string running;
    for (;;) {
        std::vector<std::string> info;
        if (!Ask("Info", {}, info, t_.reply)) return false;
        if (IsRunning(info, remotePath_)) break;
        // Kept from the latest answer for the failure message, which names what the cartridge runs
        // instead.
        running = info.size() > 2 ? info[2] : "";
        // Gives up when the next pause would end after the deadline. With 10 s and a pause of 250
        // ms, no pause begins later than 9.75 s after Boot. A slow answer to Info can still
        // stretch the total, as it has its own limit.
        if (std::chrono::steady_clock::now() + t_.bootPoll > deadline)
            return Fail(FlashFault::BootNotConfirmed,
                        "the cartridge runs " + (running.empty() ? std::string("no ROM it names") : running) +
                            ", not " + remotePath_ + ", " + Seconds(t_.boot) + " after Boot");
        std::this_thread::sleep_for(t_.bootPoll);
    }
    console_ << "Booted " << remotePath_ << '.' << std::endl;
    return true;
}

// ConfirmUpload and the optional Verify stand before Boot, so a file that failed either check is
// not started. Boot's result can be dropped because a failure is already in outcome_. The link is
// closed on success and failure alike.
FlashOutcome Session::Run() {
    if (Connect() && ChooseDevice() && CheckDevice()) {
        console_ << "Sending " << job_.fileName << " to " << device_ << " at " << url_ << std::endl;
        if (MakeFolder() && Upload() && ConfirmUpload() && (!job_.verify || Verify())) Boot();
    }
    link_.Close();
    return outcome_;
}

}  // namespace

std::string Usb2snesRequest(std::string_view opcode, const std::vector<std::string>& operands) {
    // The library turns a list of pairs that begin with a string into a JSON object. Flags is
    // spelled as json::array() so that it is sent as an empty array.
    nlohmann::json request = {
        {"Opcode", std::string(opcode)}, {"Space", "SNES"}, {"Flags", nlohmann::json::array()}, {"Operands", operands}};
    // Invalid UTF-8, as a file name may hold, is replaced by U+FFFD; the default handler would
    // throw. The -1 keeps the text on one line.
    return request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ReadUsb2snesResults(std::string_view reply, std::vector<std::string>& results) {
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and fails the next test.
    const nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    if (!parsed.is_object()) return false;
    const auto found = parsed.find("Results");
    if (found == parsed.end() || !found->is_array()) return false;
    // Cleared only once an array is found, then filled item by item. After false, results may hold
    // old or partial content and must not be used.
    results.clear();
    for (const nlohmann::json& item : *found) {
        if (!item.is_string()) return false;
        results.push_back(item.get<std::string>());
    }
    return true;
}

std::string Usb2snesHex(std::uint64_t value) {
    // 64 bits need at most 16 digits and the terminator, so the buffer is large enough.
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(value));
    return text;
}

FlashOutcome SendImageThroughUsb2snes(MessageLink& link, const Usb2snesJob& job, const Usb2snesTimings& timings,
                                      std::ostream& console, const UploadProgress& progress) {
    // A new Session for each call, so no outcome or path carries over from an earlier upload.
    Session session(link, job, timings, console, progress);
    return session.Run();
}

}  // namespace koble
