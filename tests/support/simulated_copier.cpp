/*
 * Plays the receiving end of a strobed byte transfer and records protocol faults as text, so a run
 * goes on after one. A byte arrives when the caller reads ready from ReadStatus, puts the value
 * out with WriteData and then toggles the strobe line through WriteControl, which hands it to
 * Receive. Receive is a state machine: it gathers nine-byte blocks for DecodeBlock, and a data
 * header switches it to taking chunk bytes and their check. The register methods call Access
 * first, because only a later call shows whether an edge without new data was the last one.
 */
#include "simulated_copier.h"

namespace koble {

namespace {

constexpr std::uint8_t Sync[3] = {0xD5, 0xAA, 0x96};
constexpr std::uint8_t kCheckSeed = 0x81;

// The loop body runs before its test, so 0 gives "0" and not an empty text; 0x1F gives "1F".
std::string Hex(unsigned value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
        s.insert(s.begin(), digits[value & 15]);
        value >>= 4;
    } while (value);
    return s;
}

}  // namespace

// Both busy counts apply before the first byte: with 2 at the start and 3 before each byte, five
// reads show busy first, and later bytes wait for three.
SimulatedCopier::SimulatedCopier(CopierReadiness readiness, std::uint8_t initialControl)
    : readiness_(readiness),
      control_(initialControl),
      busyLeft_(readiness.busyReadsAtStart + readiness.busyReadsBeforeByte) {}

int SimulatedCopier::Open() {
    ++opens_;
    if (openError_ != 0) return openError_;
    if (open_) Fault("opened twice");
    open_ = true;
    return 0;
}

// Closing is the one way a pending edge is accepted as the rest edge; any register access before
// it turns the edge into a fault.
void SimulatedCopier::Close() {
    ++closes_;
    open_ = false;
    if (restEdgePending_) ++restEdges_;
    restEdgePending_ = false;
}

void SimulatedCopier::Access() {
    if (!open_) ++closedAccesses_;
    if (!restEdgePending_) return;
    restEdgePending_ = false;
    Fault("strobe without a new data byte");
}

// The number is the count of bytes latched so far. Receive stores its byte before checking it, so
// a wrong first byte is reported as "byte 1", while a fault before any strobe says "byte 0".
void SimulatedCopier::Fault(const std::string& what) {
    faults_.push_back("byte " + std::to_string(received_.size()) + ": " + what);
}

bool SimulatedCopier::ReadyNow() const { return received_.size() < readiness_.readyBytes; }

std::uint8_t SimulatedCopier::ReadStatus() {
    Access();
    ++statusReads_;
    if (busyLeft_ > 0) {
        --busyLeft_;
        readyShown_ = false;
        return kBusyStatus;
    }
    readyShown_ = ReadyNow();
    return readyShown_ ? kReadyStatus : kBusyStatus;
}

void SimulatedCopier::WriteData(std::uint8_t value) {
    Access();
    writes_.push_back({Access::Data, value});
    if (!readyShown_) Fault("data written while the copier was not ready");
    dataLines_ = value;
    dataWrittenSinceStrobe_ = true;
}

std::uint8_t SimulatedCopier::ReadControl() {
    Access();
    return control_;
}

void SimulatedCopier::WriteControl(std::uint8_t value) {
    Access();
    writes_.push_back({Access::Control, value});
    // The XOR leaves a bit set for each line that differs from the last value, so a rising and a
    // falling strobe both count as edges.
    std::uint8_t changed = static_cast<std::uint8_t>(value ^ control_);
    control_ = value;
    if (changed & ~kControlStrobe) Fault("control lines other than strobe changed");
    if (!(changed & kControlStrobe)) return;
    if (!dataWrittenSinceStrobe_) {
        // The end of a transfer, if nothing follows (Access).
        restEdgePending_ = true;
        return;
    }
    // A strobe edge: the copier takes the data lines and goes busy again.
    if (!readyShown_) Fault("strobe while the copier was not ready");
    // Readiness holds for one byte only: the caller must see ready again before the next
    // WriteData, or that write is a fault.
    dataWrittenSinceStrobe_ = false;
    readyShown_ = false;
    busyLeft_ = readiness_.busyReadsBeforeByte;
    Receive(dataLines_);
}

void SimulatedCopier::Receive(std::uint8_t value) {
    received_.push_back(value);
    switch (state_) {
        case State::Finished:
            Fault("byte after the closing block");
            return;
        case State::Data:
            image_.push_back(value);
            dataCheck_ ^= value;
            // DecodeBlock refuses a size of 0, which would make this unsigned count wrap instead
            // of reaching the check byte.
            if (--dataLeft_ == 0) state_ = State::DataCheck;
            return;
        case State::DataCheck:
            if (value != dataCheck_) Fault("data check " + Hex(value) + ", expected " + Hex(dataCheck_));
            state_ = State::Block;
            return;
        case State::Block:
            if (blockFill_ < 3 && value != Sync[blockFill_]) {
                Fault("sync byte " + Hex(value) + ", expected " + Hex(Sync[blockFill_]));
                blockFill_ = 0;  // hunt for the next sync sequence
                return;
            }
            blockBytes_[blockFill_++] = value;
            if (blockFill_ == 9) {
                blockFill_ = 0;
                DecodeBlock();
            }
            return;
    }
}

void SimulatedCopier::DecodeBlock() {
    std::uint8_t check = kCheckSeed;
    // The check covers the command and both arguments but not the sync bytes. The closing block 06
    // 01 00 00 00 gives 81 ^ 06 ^ 01 = 86 in hex.
    for (int i = 3; i < 8; ++i) check ^= blockBytes_[i];
    if (blockBytes_[8] != check) Fault("block check " + Hex(blockBytes_[8]) + ", expected " + Hex(check));
    // Arguments come low byte first: 00 then 80 is 0x8000.
    Block block{blockBytes_[3], static_cast<std::uint16_t>(blockBytes_[4] | blockBytes_[5] << 8),
                static_cast<std::uint16_t>(blockBytes_[6] | blockBytes_[7] << 8)};
    blocks_.push_back(block);
    switch (block.command) {
        case 0x05:
            if (block.argumentA > 0xFF || block.argumentB != 0) Fault("bad chunk number block");
            if (block.argumentA != expectedChunkNumber_)
                Fault("chunk number " + Hex(block.argumentA) + ", expected " + Hex(expectedChunkNumber_));
            if (chunkNumberPending_) Fault("chunk number block without data");
            chunkNumberPending_ = true;
            pendingChunkNumber_ = static_cast<std::uint8_t>(block.argumentA);
            // The cast wraps the count, so chunk 255 is followed by chunk 0.
            expectedChunkNumber_ = static_cast<std::uint8_t>(expectedChunkNumber_ + 1);
            return;
        case 0x00:
            if (!chunkNumberPending_) Fault("data header without chunk number");
            if (block.argumentA != 0x8000) Fault("data header address " + Hex(block.argumentA));
            if (block.argumentB == 0 || block.argumentB > 8192) {
                Fault("data size " + Hex(block.argumentB));
                // State stays at Block and the chunk number stays pending, so no data bytes are
                // expected after a refused size.
                return;
            }
            chunkNumberPending_ = false;
            chunks_.push_back({pendingChunkNumber_, block.argumentB});
            dataLeft_ = block.argumentB;
            dataCheck_ = kCheckSeed;
            state_ = State::Data;
            return;
        case 0x06:
            if (block.argumentA != 1 || block.argumentB != 0) Fault("bad closing block");
            if (chunkNumberPending_) Fault("closing block after a chunk number without data");
            closed_ = true;
            state_ = State::Finished;
            return;
        default:
            Fault("unknown command " + Hex(block.command));
            return;
    }
}

}  // namespace koble
