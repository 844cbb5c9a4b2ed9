/*
 * Gathers the options, the addresses and the whole image into one job, hands it to the usb2snes
 * session and reports a failure on the error stream. The progress bar exists only when errors go
 * to a terminal, and it shares that stream with the failure message, so it has to be gone before
 * the message is written.
 */
#include "flashlink/cartridge_send.h"

#include <memory>

#include "flashlink/progress_bar.h"
#include "platform/message_link.h"
#include "platform/output_reader.h"

namespace koble {

namespace {

std::string LastComponent(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::vector<std::uint8_t> ReadWhole(std::string_view name) {
    OutputReader file(name, nullptr);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    std::size_t at = 0;
    // A read may return less than was asked for, so it is repeated until the buffer is full. A
    // read of 0 bytes ends it early, and the resize drops the unfilled rest.
    while (at < bytes.size()) {
        const std::size_t got = file.Read(bytes.data() + at, bytes.size() - at);
        if (got == 0) break;
        at += got;
    }
    bytes.resize(at);
    return bytes;
}

}  // namespace

std::vector<std::string> Usb2snesUrls(const CartridgeOptions& options, const std::optional<std::string>& environment) {
    if (!options.url.empty()) return {options.url};
    // A variable that is set but empty counts as not set. A chosen address stands alone; the older
    // port is tried only with the defaults.
    if (environment && !environment->empty()) return {*environment};
    return {DefaultUsb2snesUrl, OlderUsb2snesUrl};
}

bool SendToCartridge(const CartridgeOptions& options, std::string_view imageName, CartridgeSendContext& context) {
    Usb2snesJob job;
    job.urls = Usb2snesUrls(options, context.environmentUrl);
    job.device = options.device;
    job.remoteFolder = options.remoteFolder;
    job.fileName = LastComponent(imageName);
    job.image = ReadWhole(imageName);
    job.verify = options.verify;

    // Keeps a link made here alive until the function returns; an injected one stays the caller's.
    std::unique_ptr<MessageLink> own;
    MessageLink* link = context.link;
    if (!link) {
        own = MakeWebSocketLink();
        link = own.get();
    }
    std::unique_ptr<ProgressBar> bar;
    UploadProgress progress;
    if (context.errorsIsTerminal) {
        bar = std::make_unique<ProgressBar>(context.errors);
        progress = [&bar](std::uint64_t sent, std::uint64_t total) { bar->Update(sent, total); };
    }
    // The bar's line is ended before anything else is written.
    UploadProgress shown = [&](std::uint64_t sent, std::uint64_t total) {
        if (progress) progress(sent, total);
        if (sent == total) bar.reset();
    };
    const FlashOutcome outcome = SendImageThroughUsb2snes(*link, job, context.timings, context.console, shown);
    // Ends the bar of an upload that stopped before its last byte.
    bar.reset();
    if (!outcome.Sent()) {
        // Flushed first so that the finished steps appear before the failure when both streams
        // share a terminal.
        context.console.flush();
        context.errors << "koble: usb2snes: " << outcome.message << '\n';
        context.errors.flush();
    }
    return outcome.Sent();
}

}  // namespace koble
