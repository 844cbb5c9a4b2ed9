// A cartridge copier played in software behind the port layer, for tests and
// fuzzers: it answers status reads from a readiness script, latches the data
// lines at every strobe edge, decodes the command blocks and chunks, checks
// every sync sequence and check byte, and reassembles the image it was sent.
// It keeps time of its own, advanced by every status read, so that the waits
// for it take no real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/port_layer.h"

namespace koble {

// When the simulated copier shows ready.
struct CopierReadiness {
    // Bytes the copier takes before it stops signalling ready for good.
    std::uint64_t readyBytes = std::numeric_limits<std::uint64_t>::max();
    // Busy status reads before it shows ready for each byte (the readiness
    // test before the first byte included).
    int busyReadsBeforeByte = 0;
    // Extra busy status reads when the port is first read.
    int busyReadsAtStart = 0;

    static CopierReadiness AlwaysReady() { return {}; }
    static CopierReadiness NeverReady() { return {0, 0, 0}; }
    static CopierReadiness ReadyForFirstBytes(std::uint64_t n) { return {n, 0, 0}; }
    static CopierReadiness BusyBeforeEachByte(int k) { return {std::numeric_limits<std::uint64_t>::max(), k, 0}; }
    static CopierReadiness BusyAtStart(int k) { return {std::numeric_limits<std::uint64_t>::max(), 0, k}; }
};

class SimulatedCopier : public PortLayer {
public:
    enum class Access { Data, Control };
    struct PortWrite {
        Access access;
        std::uint8_t value;
    };
    struct Block {
        std::uint8_t command;
        std::uint16_t argumentA;
        std::uint16_t argumentB;
    };
    struct Chunk {
        std::uint8_t number;  // from the chunk number block before it
        std::uint16_t size;
    };

    static constexpr std::uint8_t kReadyStatus = 0x87;  // other status lines set too
    static constexpr std::uint8_t kBusyStatus = 0x7F;
    static constexpr std::uint8_t kInitialControl = 0x0C;
    // What one status read takes on its clock: about an ISA bus cycle.
    static constexpr std::chrono::nanoseconds kStatusReadTime{1000};

    // initialControl: the control register as the program finds it.
    explicit SimulatedCopier(CopierReadiness readiness = CopierReadiness::AlwaysReady(),
                             std::uint8_t initialControl = kInitialControl);

    // Makes Open fail with this error number (0: opens normally).
    void FailOpenWith(int errorNumber) { openError_ = errorNumber; }

    int Open() override;
    void Close() override;
    std::string DeviceName() const override { return "simulated copier"; }
    std::uint8_t ReadStatus() override;
    void WriteData(std::uint8_t value) override;
    std::uint8_t ReadControl() override;
    void WriteControl(std::uint8_t value) override;
    // The time its status reads have taken since it was made.
    std::chrono::nanoseconds Now() override { return static_cast<std::int64_t>(statusReads_) * kStatusReadTime; }

    // What the program did to the port.
    int opens() const { return opens_; }
    int closes() const { return closes_; }
    bool isOpen() const { return open_; }
    std::uint64_t statusReads() const { return statusReads_; }
    const std::vector<PortWrite>& writes() const { return writes_; }
    // The control register now.
    std::uint8_t control() const { return control_; }
    // Every register access made while the port was not open.
    std::uint64_t accessesWhileClosed() const { return closedAccesses_; }

    // What the copier received: the bytes latched at the strobe edges.
    const std::vector<std::uint8_t>& receivedBytes() const { return received_; }
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    const std::vector<std::uint8_t>& image() const { return image_; }
    bool closingBlockSeen() const { return closed_; }
    // Protocol faults (bad sync, wrong check, bytes without ready, ...). A
    // strobe edge without a new data byte is the port put back to rest when
    // nothing but closing the port follows it; it is no byte then, else a
    // fault.
    const std::vector<std::string>& faults() const { return faults_; }
    // The port was put back to rest with such an edge.
    bool restEdgeSeen() const { return restEdges_ > 0; }
    // True when the last byte ended a block or chunk: nothing half sent.
    bool atBoundary() const { return state_ == State::Block && blockFill_ == 0; }

private:
    enum class State { Block, Data, DataCheck, Finished };

    void Fault(const std::string& what);
    // A register access: an edge without data before it was no rest edge.
    void Access();
    void Receive(std::uint8_t value);
    void DecodeBlock();
    bool ReadyNow() const;

    CopierReadiness readiness_;
    int openError_ = 0;
    bool open_ = false;
    int opens_ = 0;
    int closes_ = 0;
    std::uint64_t statusReads_ = 0;
    std::uint64_t closedAccesses_ = 0;
    std::vector<PortWrite> writes_;

    std::uint8_t dataLines_ = 0;
    bool dataWrittenSinceStrobe_ = false;
    bool readyShown_ = false;  // the last status read showed ready
    std::uint8_t control_ = kInitialControl;
    bool restEdgePending_ = false;  // an edge without new data, nothing after it yet
    int restEdges_ = 0;
    int busyLeft_ = 0;

    std::vector<std::uint8_t> received_;
    State state_ = State::Block;
    std::uint8_t blockBytes_[9] = {};
    int blockFill_ = 0;
    bool chunkNumberPending_ = false;
    std::uint8_t pendingChunkNumber_ = 0;
    std::uint8_t expectedChunkNumber_ = 0;
    std::size_t dataLeft_ = 0;
    std::uint8_t dataCheck_ = 0;
    bool closed_ = false;

    std::vector<Block> blocks_;
    std::vector<Chunk> chunks_;
    std::vector<std::uint8_t> image_;
    std::vector<std::string> faults_;
};

}  // namespace koble
