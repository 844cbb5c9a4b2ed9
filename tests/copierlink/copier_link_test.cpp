// The -s step driven in process against the simulated copier: bytes on the
// port, framing, time-outs and console messages.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "copierlink/copier_link.h"
#include "core/context.h"
#include "koble_test_support.h"
#include "platform/dos_files.h"
#include "platform/port_layer.h"
#include "simulated_copier.h"

namespace {

using koble::CopierReadiness;
using koble::SimulatedCopier;
using koble_test::Bytes;
using koble_test::TempDir;

// A header that must never reach the port, then varied data so that a
// shifted or repeated byte changes the check bytes.
std::vector<std::uint8_t> MakeSmc(std::size_t sizeAfterHeader) {
    std::vector<std::uint8_t> smc(512, 0xEE);
    for (std::size_t i = 0; i < sizeAfterHeader; ++i) smc.push_back(static_cast<std::uint8_t>(i * 7 + i / 251 + 3));
    return smc;
}

// The bytes the copier is expected to hold after a full transfer. smc must have at least 512
// bytes, or the range would start past its end.
std::vector<std::uint8_t> AfterHeader(const std::vector<std::uint8_t>& smc) {
    return std::vector<std::uint8_t>(smc.begin() + 512, smc.end());
}

// The count takes in ".", ".." and the descriptor that opendir itself holds, so it means something
// only when compared with the result of another call. If the folder cannot be opened the result is
// 0.
int OpenFileCount() {
    int count = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++count;
        ::closedir(d);
    }
    return count;
}

// One -s step on a fresh context with the image written into a scratch folder.
struct CopierRun {
    // The image goes to disk because the step reads the file named in the context, not the vector.
    // Tests adjust ctx, copier or port after construction and before Run.
    explicit CopierRun(std::size_t sizeAfterHeader, CopierReadiness readiness = CopierReadiness::AlwaysReady())
        : smc(MakeSmc(sizeAfterHeader)), copier(readiness), ctx(console, errors) {
        dir.WriteBytes("game.smc", smc);
        ctx.run.options.sendFile = true;
        ctx.run.romFileName = dir.PathOf("game.smc");
        port = &copier;
    }
    // port is looked up at the call, so a test can point it at another copier and run again on the
    // same context.
    void Run() { koble::SendToCopier(ctx, port); }

    TempDir dir;
    std::vector<std::uint8_t> smc;
    SimulatedCopier copier;
    // Members are built in the order declared, so both streams must stand before ctx, which is
    // constructed from them.
    std::ostringstream console, errors;
    koble::Context ctx;
    koble::PortLayer* port = nullptr;
};

void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The check byte that follows a chunk's data: 0x81 XORed with each data byte, so bytes 11 22 give
// 81 ^ 11 ^ 22 = B2. The range from + count must lie within data; the command blocks carry a check
// of their own.
std::uint8_t DataCheck(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t count) {
    std::uint8_t check = 0x81;
    for (std::size_t i = from; i < from + count; ++i) check ^= data[i];
    return check;
}

TEST(CommandBlock, BytesAsSent) {
    struct Case {
        std::uint8_t command;
        std::uint16_t a, b;
        const char* bytes;
    };
    const Case cases[] = {
        {0x05, 0x00, 0, "D5 AA 96 05 00 00 00 00 84"},     {0x05, 0x01, 0, "D5 AA 96 05 01 00 00 00 85"},
        {0x05, 0xFF, 0, "D5 AA 96 05 FF 00 00 00 7B"},     {0x00, 0x8000, 8192, "D5 AA 96 00 00 80 00 20 21"},
        {0x00, 0x8000, 100, "D5 AA 96 00 00 80 64 00 65"}, {0x00, 0x8000, 0x1234, "D5 AA 96 00 00 80 34 12 27"},
        {0x06, 0x01, 0, "D5 AA 96 06 01 00 00 00 86"},
    };
    for (const Case& c : cases) {
        koble::CommandBlock block = koble::MakeCommandBlock(c.command, c.a, c.b);
        EXPECT_EQ(std::vector<std::uint8_t>(block.begin(), block.end()), Bytes(c.bytes)) << c.bytes;
    }
}

// The simulated copier's clock advances by kStatusReadTime per status read.
// The first read that shows it busy ends at 1 read; the limit has passed
// for a read that starts limit / kStatusReadTime reads later, and the wait
// gives up when that read shows busy too: limit / kStatusReadTime + 2 reads.
std::uint64_t ReadsUntilGivingUp(std::chrono::nanoseconds limit) {
    return static_cast<std::uint64_t>(limit / SimulatedCopier::kStatusReadTime) + 2;
}

TEST(SendCopierByte, WaitsUpToTheTimeLimitThenTogglesStrobeOnce) {
    const std::uint64_t lastRead = ReadsUntilGivingUp(koble::kByteReadyTimeLimit);
    ASSERT_EQ(lastRead, 100002u);  // 100 ms of 1 microsecond reads
    struct Case {
        int busyReads;
        bool sent;
    };
    const Case cases[] = {
        {0, true},
        {1, true},
        {255, true},
        {256, true},
        {5000, true},
        {static_cast<int>(lastRead) - 1, true},
        {static_cast<int>(lastRead), false},
        {static_cast<int>(lastRead) + 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyReads);
        SimulatedCopier copier(CopierReadiness::BusyBeforeEachByte(c.busyReads));
        ASSERT_EQ(copier.Open(), 0);
        EXPECT_EQ(koble::SendCopierByte(copier, 0xD5), c.sent ? 0 : 1);
        if (c.sent) {
            EXPECT_EQ(copier.statusReads(), static_cast<std::uint64_t>(c.busyReads) + 1);
            ASSERT_EQ(copier.writes().size(), 2u);
            EXPECT_EQ(copier.writes()[0].access, SimulatedCopier::Access::Data);
            EXPECT_EQ(copier.writes()[0].value, 0xD5);
            EXPECT_EQ(copier.writes()[1].access, SimulatedCopier::Access::Control);
            EXPECT_EQ(copier.writes()[1].value, SimulatedCopier::kInitialControl ^ 0x01);
            EXPECT_EQ(copier.receivedBytes(), Bytes("D5"));
        } else {
            // Neither the data nor the control register is touched.
            EXPECT_EQ(copier.statusReads(), lastRead);
            EXPECT_TRUE(copier.writes().empty());
        }
        // A first sync byte: the copier finds no fault in it.
        EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
    }
}

TEST(SendCommandBlock, StopsAtTheFirstByteThatFails) {
    SimulatedCopier copier(CopierReadiness::ReadyForFirstBytes(4));
    ASSERT_EQ(copier.Open(), 0);
    EXPECT_EQ(koble::SendCommandBlock(copier, koble::MakeCommandBlock(0x06, 1, 0)), 1);
    EXPECT_EQ(copier.receivedBytes(), Bytes("D5 AA 96 06"));
    // The fifth byte times out, nothing more is tried.
    EXPECT_EQ(copier.statusReads(), 4u + ReadsUntilGivingUp(koble::kByteReadyTimeLimit));
}

TEST(SendToCopier, SixteenKilobytesByteForByte) {
    CopierRun run(16384);
    run.Run();
    const std::vector<std::uint8_t> data = AfterHeader(run.smc);

    std::vector<std::uint8_t> expected;
    Append(expected, Bytes("D5 AA 96 05 00 00 00 00 84"));
    Append(expected, Bytes("D5 AA 96 00 00 80 00 20 21"));
    expected.insert(expected.end(), data.begin(), data.begin() + 8192);
    expected.push_back(DataCheck(data, 0, 8192));
    Append(expected, Bytes("D5 AA 96 05 01 00 00 00 85"));
    Append(expected, Bytes("D5 AA 96 00 00 80 00 20 21"));
    expected.insert(expected.end(), data.begin() + 8192, data.end());
    expected.push_back(DataCheck(data, 8192, 8192));
    Append(expected, Bytes("D5 AA 96 06 01 00 00 00 86"));

    // Every byte is one data write followed by one strobe edge, the other
    // control bits untouched; then one write puts the control register back
    // as it was found. 16431 bytes, an odd count: that write moves the
    // strobe back.
    const auto& writes = run.copier.writes();
    ASSERT_EQ(expected.size(), 16431u);
    ASSERT_EQ(writes.size(), expected.size() * 2 + 1);
    std::uint8_t control = SimulatedCopier::kInitialControl;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        control ^= 0x01;
        ASSERT_EQ(writes[2 * i].access, SimulatedCopier::Access::Data) << i;
        ASSERT_EQ(writes[2 * i].value, expected[i]) << i;
        ASSERT_EQ(writes[2 * i + 1].access, SimulatedCopier::Access::Control) << i;
        ASSERT_EQ(writes[2 * i + 1].value, control) << i;
    }
    EXPECT_EQ(control, 0x0D);
    EXPECT_EQ(writes.back().access, SimulatedCopier::Access::Control);
    EXPECT_EQ(writes.back().value, 0x0C);
    EXPECT_EQ(run.copier.receivedBytes(), expected);  // the last edge is no byte
    // Readiness test (one read when ready at once), then one read per byte.
    EXPECT_EQ(run.copier.statusReads(), 1 + expected.size());
    EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
    EXPECT_EQ(run.console.str(), "Sending file to console..\nFile sent.\n");
    EXPECT_EQ(run.copier.opens(), 1);
    EXPECT_FALSE(run.copier.isOpen());
    EXPECT_EQ(run.copier.accessesWhileClosed(), 0u);
}

TEST(SendToCopier, ImageSizesAndChunking) {
    struct Case {
        std::size_t size;
        std::vector<std::uint16_t> chunkSizes;
        const char* console;
    };
    const Case cases[] = {
        {0, {}, "Sending file to console\nFile sent.\n"},
        {1, {1}, "Sending file to console.\nFile sent.\n"},
        {100, {100}, "Sending file to console.\nFile sent.\n"},
        {8191, {8191}, "Sending file to console.\nFile sent.\n"},
        {8192, {8192}, "Sending file to console.\nFile sent.\n"},
        {8193, {8192, 1}, "Sending file to console..\nFile sent.\n"},
        {65536, {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192}, "Sending file to console........\nFile sent.\n"},
        {65536 + 4000,
         {8192, 8192, 8192, 8192, 8192, 8192, 8192, 8192, 4000},
         "Sending file to console.........\nFile sent.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        CopierRun run(c.size);
        run.Run();
        EXPECT_EQ(run.console.str(), c.console);
        EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
        ASSERT_EQ(run.copier.chunks().size(), c.chunkSizes.size());
        for (std::size_t i = 0; i < c.chunkSizes.size(); ++i) {
            EXPECT_EQ(run.copier.chunks()[i].number, i);
            EXPECT_EQ(run.copier.chunks()[i].size, c.chunkSizes[i]);
        }
        EXPECT_TRUE(run.copier.closingBlockSeen());
        EXPECT_EQ(run.copier.image(), AfterHeader(run.smc));
        // Blocks: two per chunk and the closing one.
        const std::size_t bytes = 18 * c.chunkSizes.size() + c.size + c.chunkSizes.size() + 9;
        EXPECT_EQ(run.copier.receivedBytes().size(), bytes);
        // Two writes a byte and the one that puts the control register back.
        ASSERT_EQ(run.copier.writes().size(), 2 * bytes + 1);
        EXPECT_EQ(run.copier.writes().back().access, SimulatedCopier::Access::Control);
        EXPECT_EQ(run.copier.writes().back().value, SimulatedCopier::kInitialControl);
        EXPECT_EQ(run.copier.control(), SimulatedCopier::kInitialControl);
        EXPECT_EQ(run.ctx.copier.chunkCounter, 0);
        EXPECT_EQ(run.errors.str(), "");
    }
}

// A short chunk is sent at its own length and not padded to 8192: the size field reads 64 00, and
// the check byte follows the hundredth data byte.
TEST(SendToCopier, OneHundredBytesAfterTheHeader) {
    CopierRun run(100);
    run.Run();
    const auto data = AfterHeader(run.smc);
    std::vector<std::uint8_t> expected = Bytes("D5 AA 96 05 00 00 00 00 84 D5 AA 96 00 00 80 64 00 65");
    Append(expected, data);
    expected.push_back(DataCheck(data, 0, 100));
    Append(expected, Bytes("D5 AA 96 06 01 00 00 00 86"));
    EXPECT_EQ(run.copier.receivedBytes(), expected);
}

// The chunk number is a single byte, so 257 chunks are the fewest that show it going from 255 back
// to 0. The copier must accept this and still put the data together in order.
TEST(SendToCopier, ChunkNumberWrapsAfter255) {
    CopierRun run(257 * 8192);
    run.Run();
    EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
    ASSERT_EQ(run.copier.chunks().size(), 257u);
    EXPECT_EQ(run.copier.chunks()[255].number, 255);
    EXPECT_EQ(run.copier.chunks()[256].number, 0);
    // The 257th chunk number block as it went over the port.
    const std::size_t chunkBytes = 9 + 9 + 8192 + 1;
    const auto& received = run.copier.receivedBytes();
    EXPECT_EQ(std::vector<std::uint8_t>(received.begin() + 256 * chunkBytes, received.begin() + 256 * chunkBytes + 9),
              Bytes("D5 AA 96 05 00 00 00 00 84"));
    EXPECT_EQ(run.copier.image(), AfterHeader(run.smc));
    EXPECT_EQ(run.console.str(), "Sending file to console" + std::string(257, '.') + "\nFile sent.\n");
    EXPECT_EQ(run.ctx.copier.chunkCounter, 0);
}

TEST(SendToCopier, ErrorsInPassThreeMeanNoPortAccess) {
    CopierRun run(100);
    // A single error is enough, and the test comes before the port is opened: the copier sees
    // neither an open nor a status read.
    run.ctx.source.ErrorCount = 1;
    run.Run();
    EXPECT_EQ(run.console.str(), "Ignoring parallel port send due to errors.\n");
    EXPECT_EQ(run.copier.opens(), 0);
    EXPECT_EQ(run.copier.statusReads(), 0u);
    EXPECT_TRUE(run.copier.writes().empty());
}

TEST(SendToCopier, WithoutSendFileNothingHappens) {
    CopierRun run(100);
    // The constructor switched the option on. With it off the step ends without even a console
    // message.
    run.ctx.run.options.sendFile = false;
    run.Run();
    EXPECT_EQ(run.console.str(), "");
    EXPECT_EQ(run.copier.opens(), 0);
    EXPECT_EQ(run.copier.statusReads(), 0u);
}

TEST(SendToCopier, ReadinessTestWaitsUpToItsTimeLimit) {
    const std::uint64_t lastRead = ReadsUntilGivingUp(koble::kConsoleReadyTimeLimit);
    ASSERT_EQ(lastRead, 1000002u);  // 1 s of 1 microsecond reads
    {
        CopierRun run(100, CopierReadiness::NeverReady());
        run.Run();
        EXPECT_EQ(run.console.str(), "Console not ready.\n");
        EXPECT_EQ(run.copier.statusReads(), lastRead);
        EXPECT_TRUE(run.copier.writes().empty());
        EXPECT_EQ(run.copier.opens(), 1);
        EXPECT_FALSE(run.copier.isOpen());
    }
    {
        CopierRun run(100, CopierReadiness::BusyAtStart(static_cast<int>(lastRead)));
        run.Run();
        EXPECT_EQ(run.console.str(), "Console not ready.\n");
        EXPECT_EQ(run.copier.statusReads(), lastRead);
        EXPECT_TRUE(run.copier.writes().empty());
    }
    // Busy for the 1024 reads that were once the limit, and to the last read.
    for (int busy : {1024, static_cast<int>(lastRead) - 1}) {
        SCOPED_TRACE(busy);
        CopierRun run(100, CopierReadiness::BusyAtStart(busy));
        run.Run();
        EXPECT_EQ(run.console.str(), "Sending file to console.\nFile sent.\n");
        EXPECT_EQ(run.copier.image(), AfterHeader(run.smc));
        EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
    }
}

// Busy before every byte for 256 reads (what the link once took for a dead
// copier), 5000 reads (5 ms), and to just under the limit.
TEST(SendToCopier, SlowCopierWithinTheByteTimeLimit) {
    struct Case {
        int busyReads;
        std::size_t size;
        const char* console;
    };
    const Case cases[] = {
        {255, 9000, "Sending file to console..\nFile sent.\n"},
        {256, 9000, "Sending file to console..\nFile sent.\n"},
        {5000, 100, "Sending file to console.\nFile sent.\n"},
        {static_cast<int>(ReadsUntilGivingUp(koble::kByteReadyTimeLimit)) - 1, 0,
         "Sending file to console\nFile sent.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyReads);
        CopierRun run(c.size, CopierReadiness::BusyBeforeEachByte(c.busyReads));
        run.Run();
        EXPECT_EQ(run.console.str(), c.console);
        EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
        EXPECT_EQ(run.copier.image(), AfterHeader(run.smc));
        EXPECT_TRUE(run.copier.closingBlockSeen());
    }
}

// Busy past the limit before each byte: the transfer breaks off as before,
// with nothing more sent. The first byte goes out on the ready that ended
// the (longer) readiness test; the second times out.
TEST(SendToCopier, CopierBusyPastTheTimeLimit) {
    const int busy = static_cast<int>(ReadsUntilGivingUp(koble::kByteReadyTimeLimit));
    CopierRun run(100, CopierReadiness::BusyBeforeEachByte(busy));
    run.Run();
    EXPECT_EQ(run.console.str(), "Sending file to console\nError sending file.\n");
    EXPECT_EQ(run.copier.receivedBytes(), Bytes("D5"));
    // The readiness test to its ready, one read for the first byte, then
    // the second byte's wait to its end.
    const auto reads = static_cast<std::uint64_t>(busy);
    EXPECT_EQ(run.copier.statusReads(), (reads + 1) + 1 + reads);
    EXPECT_EQ(run.ctx.copier.chunkCounter, 0);
    EXPECT_FALSE(run.copier.isOpen());
    EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
}

TEST(SendToCopier, TransferBreaksOffWhenTheCopierStops) {
    const std::size_t fullChunk = 9 + 9 + 8192 + 1;
    struct Case {
        const char* what;
        std::size_t size;
        std::uint64_t readyBytes;
        const char* console;
    };
    const Case cases[] = {
        {"slow from the first byte after ready", 20000, 1, "Sending file to console\nError sending file.\n"},
        {"in the first chunk's data", 20000, 18 + 4000, "Sending file to console\nError sending file.\n"},
        {"in the second chunk's data", 20000, fullChunk + 18 + 100, "Sending file to console.\nError sending file.\n"},
        {"in the second chunk number block", 20000, fullChunk + 4, "Sending file to console.\nError sending file.\n"},
        {"before the second data check byte", 20000, 2 * fullChunk - 1,
         "Sending file to console.\nError sending file.\n"},
        {"in the closing block", 100, 18 + 100 + 1 + 5, "Sending file to console.\nError sending file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopierRun run(c.size, CopierReadiness::ReadyForFirstBytes(c.readyBytes));
        const int filesBefore = OpenFileCount();
        run.Run();
        EXPECT_EQ(run.console.str(), c.console);
        EXPECT_EQ(run.copier.receivedBytes().size(), c.readyBytes);
        EXPECT_FALSE(run.copier.closingBlockSeen());
        EXPECT_EQ(run.ctx.copier.chunkCounter, 0);
        EXPECT_EQ(OpenFileCount(), filesBefore);  // the image file was closed
        EXPECT_FALSE(run.copier.isOpen());
        EXPECT_TRUE(run.copier.faults().empty()) << run.copier.faults().front();
        // Two writes for each byte taken, then the control register as found.
        ASSERT_EQ(run.copier.writes().size(), 2 * c.readyBytes + 1);
        EXPECT_EQ(run.copier.writes().back().access, SimulatedCopier::Access::Control);
        EXPECT_EQ(run.copier.writes().back().value, SimulatedCopier::kInitialControl);
    }
}

// However the transfer ends, the control register is left as it was found,
// strobe included, with one write after the last byte; without a transfer
// it is not written at all.
TEST(SendToCopier, ControlRegisterEndsAsFound) {
    struct Case {
        const char* what;
        std::size_t size;
        CopierReadiness readiness;
        std::size_t bytesTaken;  // before the copier stopped
        bool written;            // the control register is written at all
    };
    // 18 block bytes, 100 data bytes, their check and 9 closing bytes.
    const std::size_t all = 18 + 100 + 1 + 9;
    const Case cases[] = {
        {"sent, an even number of bytes", 100, CopierReadiness::AlwaysReady(), all, true},
        {"sent, an odd number of bytes", 101, CopierReadiness::AlwaysReady(), all + 1, true},
        {"stops after an odd number", 100, CopierReadiness::ReadyForFirstBytes(21), 21, true},
        {"stops after an even number", 100, CopierReadiness::ReadyForFirstBytes(22), 22, true},
        {"stops in the closing block", 100, CopierReadiness::ReadyForFirstBytes(all - 1), all - 1, true},
        {"never ready", 100, CopierReadiness::NeverReady(), 0, false},
    };
    for (std::uint8_t found : {std::uint8_t{0x0C}, std::uint8_t{0x0D}, std::uint8_t{0x04}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", found " + std::to_string(found));
            CopierRun run(c.size);
            SimulatedCopier copier(c.readiness, found);
            run.port = &copier;
            run.Run();
            EXPECT_EQ(copier.receivedBytes().size(), c.bytesTaken);
            EXPECT_EQ(copier.control(), found);
            EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
            if (!c.written) {
                EXPECT_TRUE(copier.writes().empty());
                continue;
            }
            ASSERT_EQ(copier.writes().size(), 2 * c.bytesTaken + 1);
            EXPECT_EQ(copier.writes().back().access, SimulatedCopier::Access::Control);
            EXPECT_EQ(copier.writes().back().value, found);
            // Only an odd count leaves the strobe moved, to be moved back.
            EXPECT_EQ(copier.restEdgeSeen(), c.bytesTaken % 2 == 1);
        }
    }
}

// 20000 bytes make three chunks, so a counter left over in the shared context would start the
// second run at 3. A fresh copier is needed because the simulation reports bytes after a closing
// block as a fault.
TEST(SendToCopier, SecondTransferStartsAtChunkZero) {
    CopierRun run(20000, CopierReadiness::AlwaysReady());
    run.Run();
    SimulatedCopier second;
    run.port = &second;
    run.Run();
    EXPECT_TRUE(second.faults().empty()) << second.faults().front();
    ASSERT_EQ(second.chunks().size(), 3u);
    EXPECT_EQ(second.chunks()[0].number, 0);
}

// The error number from Open is turned into the system's text after the port's name, and the run
// then ends as with a silent copier. No register may be touched after the failed open.
TEST(SendToCopier, PortThatCannotBeOpenedCountsAsNoCopier) {
    CopierRun run(100);
    run.copier.FailOpenWith(EACCES);
    run.Run();
    EXPECT_EQ(run.console.str(),
              std::string("Parallel port simulated copier: ") + std::strerror(EACCES) + "\nConsole not ready.\n");
    EXPECT_EQ(run.copier.statusReads(), 0u);
    EXPECT_TRUE(run.copier.writes().empty());
    EXPECT_EQ(run.copier.accessesWhileClosed(), 0u);
}

TEST(SendToCopier, MissingRomImageIsARunTimeError) {
    CopierRun run(100);
    run.ctx.run.romFileName = run.dir.PathOf("absent.smc");
    EXPECT_THROW(run.Run(), koble::RuntimeIoError);
    EXPECT_EQ(run.console.str(), "Sending file to console\n");
    // No byte, and the control register written back as it was.
    ASSERT_EQ(run.copier.writes().size(), 1u);
    EXPECT_EQ(run.copier.writes()[0].access, SimulatedCopier::Access::Control);
    EXPECT_EQ(run.copier.writes()[0].value, SimulatedCopier::kInitialControl);
    EXPECT_FALSE(run.copier.isOpen());
    EXPECT_EQ(run.ctx.copier.chunkCounter, 0);
}

TEST(SendToCopier, DosNameOfTheRomImage) {
    CopierRun run(100);
    // The fixture wrote game.smc in lower case, so the step has to find the file without regard to
    // case.
    run.ctx.run.romFileName = run.dir.PathOf("GAME.SMC");
    run.Run();
    EXPECT_EQ(run.console.str(), "Sending file to console.\nFile sent.\n");
    EXPECT_EQ(run.copier.image(), AfterHeader(run.smc));
}

}  // namespace
