#include "copierlink/copier_link.h"

#include <chrono>
#include <cstring>
#include <string>

#include "copierlink/transfer_interruption.h"
#include "platform/output_reader.h"
#include "platform/port_layer.h"
#include "platform/ppdev_port.h"
#include "platform/run_signals.h"

namespace koble {

namespace {

constexpr std::uint8_t SyncBytes[3] = {0xD5, 0xAA, 0x96};
constexpr std::uint16_t kDataLoadAddress = 0x8000;

constexpr const char* MessageIgnoring = "Ignoring parallel port send due to errors.";
constexpr const char* MessageNotReady = "Console not ready.";
constexpr const char* MessageSending = "Sending file to console";
constexpr const char* MessageSendError = "Error sending file.";
constexpr const char* MessageSent = "File sent.";

// Opens the port for the step and always gives it back, also when a file
// error ends the run in the middle of the transfer.
class PortSession {
public:
    explicit PortSession(PortLayer& port) : port_(port) {}
    ~PortSession() {
        if (open_) port_.Close();
    }
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;
    int Open() {
        int err = port_.Open();
        // Only a successful Open is paired with a Close in the destructor.
        open_ = err == 0;
        return err;
    }

private:
    PortLayer& port_;
    bool open_ = false;
};

// Resets the counter and ends the console line however the transfer ends,
// also when a file error ends the run.
class TransferEnd {
public:
    explicit TransferEnd(Context& ctx) : ctx_(ctx) {}
    ~TransferEnd() {
        ctx_.copier.chunkCounter = 0;
        ctx_.console << '\n';
    }
    TransferEnd(const TransferEnd&) = delete;
    TransferEnd& operator=(const TransferEnd&) = delete;

private:
    Context& ctx_;
};

// The data header, the data and their check byte of one chunk.
int SendDataChunk(PortLayer& port, const std::uint8_t* data, std::size_t size) {
    if (SendCommandBlock(port,
                         MakeCommandBlock(kCommandDataHeader, kDataLoadAddress, static_cast<std::uint16_t>(size))))
        return 1;
    std::uint8_t check = kCopierCheckSeed;
    for (std::size_t i = 0; i < size; ++i) {
        if (SendCopierByte(port, data[i])) return 1;
        check ^= data[i];
    }
    return SendCopierByte(port, check);
}

// Reads the status register until it shows ready: true then. False when a
// read made once limit has passed since the first busy read still shows
// busy (so that a pause of the process alone never ends the wait), or when
// a signal stops the transfer. A copier ready at once costs one read and no
// look at the clock.
bool WaitForCopier(PortLayer& port, std::chrono::nanoseconds limit) {
    if (TransferInterrupted()) return false;
    if (port.ReadStatus() & kStatusReady) return true;
    const std::chrono::nanoseconds busySince = port.Now();
    for (;;) {
        if (TransferInterrupted()) return false;
        // Taken before the read, so that the read that ends the wait was
        // made after the limit had passed.
        const bool limitPassed = port.Now() - busySince >= limit;
        if (port.ReadStatus() & kStatusReady) return true;
        if (limitPassed) return false;
    }
}

}  // namespace

CommandBlock MakeCommandBlock(std::uint8_t command, std::uint16_t argumentA, std::uint16_t argumentB) {
    CommandBlock block{SyncBytes[0],
                       SyncBytes[1],
                       SyncBytes[2],
                       command,
                       static_cast<std::uint8_t>(argumentA & 0xFF),
                       static_cast<std::uint8_t>(argumentA >> 8),
                       static_cast<std::uint8_t>(argumentB & 0xFF),
                       static_cast<std::uint8_t>(argumentB >> 8),
                       0};
    std::uint8_t check = kCopierCheckSeed;
    for (int i = 3; i < 8; ++i) check ^= block[i];
    block[8] = check;
    return block;
}

int SendCopierByte(PortLayer& port, std::uint8_t value) {
    if (!WaitForCopier(port, kByteReadyTimeLimit)) return 1;
    port.WriteData(value);
    port.WriteControl(static_cast<std::uint8_t>(port.ReadControl() ^ kControlStrobe));
    return 0;
}

int SendCommandBlock(PortLayer& port, const CommandBlock& block) {
    for (std::uint8_t b : block)
        if (SendCopierByte(port, b)) return 1;
    return 0;
}

int SendRomImage(Context& ctx, PortLayer& port, std::string_view romFileName, const OutputTransaction* outputs) {
    TransferEnd end(ctx);
    OutputReader file(romFileName, outputs);  // closed before the counter reset and the line end
    file.Seek(kCopierHeaderSize);
    std::uint8_t chunk[kCopierChunkSize];
    for (;;) {
        std::size_t size = file.Read(chunk, sizeof chunk);
        if (size == 0) return 0;
        if (SendCommandBlock(port, MakeCommandBlock(kCommandChunkNumber, ctx.copier.chunkCounter, 0))) return 1;
        ++ctx.copier.chunkCounter;  // wraps from 255 to 0
        if (SendDataChunk(port, chunk, size)) return 1;
        ctx.console << '.' << std::flush;
        if (size < kCopierChunkSize) return 0;
    }
}

namespace {

bool SendThroughPort(Context& ctx, PortLayer* givenPort, const OutputTransaction* outputs, const std::string& device) {
    PpdevPort realPort(device);
    PortLayer& port = givenPort ? *givenPort : realPort;
    PortSession session(port);
    if (int err = session.Open(); err != 0) {
        // No usable port is the same as no copier attached.
        ctx.console << "Parallel port " << port.DeviceName() << ": " << std::strerror(err) << '\n';
        ctx.console << MessageNotReady << '\n';
        return false;
    }

    ControlLinesKeeper lines(port);
    if (!WaitForCopier(port, kConsoleReadyTimeLimit)) {
        if (!TransferInterrupted()) ctx.console << MessageNotReady << '\n';
        return false;
    }
    lines.TransferBegins();
    ctx.console << MessageSending << std::flush;
    if (SendRomImage(ctx, port, ctx.run.romFileName.view(), outputs) != 0) {
        if (!TransferInterrupted()) ctx.console << MessageSendError << '\n';
        return false;
    }
    const bool sent = SendCommandBlock(port, MakeCommandBlock(kCommandClosing, 1, 0)) == 0;
    if (!TransferInterrupted()) ctx.console << (sent ? MessageSent : MessageSendError) << '\n';
    return sent;
}

}  // namespace

bool SendToCopier(Context& ctx, PortLayer* givenPort, const OutputTransaction* outputs, const std::string& device) {
    if (!ctx.run.options.sendFile) return false;
    if (ctx.source.ErrorCount != 0) {
        ctx.console << MessageIgnoring << '\n';
        return false;
    }
    SignalsDeferred deferred;
    const bool sent = SendThroughPort(ctx, givenPort, outputs, device);
    EndInterruptedTransfer(ctx);
    return sent;
}

}  // namespace koble
