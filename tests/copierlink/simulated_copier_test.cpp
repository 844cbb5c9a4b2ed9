// The simulated copier must notice a faulty sender, or the transfer tests
// would prove nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "koble_test_support.h"
#include "simulated_copier.h"

namespace {

using koble::SimulatedCopier;
using koble_test::Bytes;

void Strobe(SimulatedCopier& copier, std::uint8_t value) {
    copier.ReadStatus();
    copier.WriteData(value);
    copier.WriteControl(copier.ReadControl() ^ 0x01);
}

void StrobeAll(SimulatedCopier& copier, const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes) Strobe(copier, b);
}

TEST(SimulatedCopier, DecodesAWellFormedTransfer) {
    SimulatedCopier copier;
    ASSERT_EQ(copier.Open(), 0);
    // One chunk of 2 bytes (11 22, check 81^11^22 = B2), then the closing block.
    StrobeAll(copier, Bytes("D5 AA 96 05 00 00 00 00 84 D5 AA 96 00 00 80 02 00 03 11 22 B2"
                            " D5 AA 96 06 01 00 00 00 86"));
    EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
    EXPECT_EQ(copier.image(), Bytes("11 22"));
    ASSERT_EQ(copier.chunks().size(), 1u);
    EXPECT_EQ(copier.chunks()[0].size, 2);
    EXPECT_TRUE(copier.closingBlockSeen());
}

TEST(SimulatedCopier, FindsProtocolFaults) {
    const char* cases[] = {
        "D5 AB 96 05 00 00 00 00 84",                                   // sync
        "D5 AA 96 05 00 00 00 00 85",                                   // block check
        "D5 AA 96 05 01 00 00 00 85",                                   // chunk number should be 0
        "D5 AA 96 00 00 80 01 00 00 11 90",                             // data header without chunk number
        "D5 AA 96 05 00 00 00 00 84 D5 AA 96 00 00 80 01 00 00 11 91",  // data check
        "D5 AA 96 05 00 00 00 00 84 D5 AA 96 00 00 80 01 20 20",        // 8193 data bytes
        "D5 AA 96 06 01 00 00 00 86 00",                                // byte after closing
    };
    for (const char* bytes : cases) {
        SimulatedCopier copier;
        ASSERT_EQ(copier.Open(), 0);
        StrobeAll(copier, Bytes(bytes));
        EXPECT_FALSE(copier.faults().empty()) << bytes;
    }
}

TEST(SimulatedCopier, FindsHandshakeFaults) {
    {
        SimulatedCopier copier;  // data written without a status read first
        ASSERT_EQ(copier.Open(), 0);
        copier.WriteData(0xD5);
        copier.WriteControl(copier.ReadControl() ^ 0x01);
        EXPECT_FALSE(copier.faults().empty());
    }
    {
        SimulatedCopier copier;  // strobe edge without new data, then more bytes
        ASSERT_EQ(copier.Open(), 0);
        Strobe(copier, 0xD5);
        copier.ReadStatus();
        copier.WriteControl(copier.ReadControl() ^ 0x01);
        Strobe(copier, 0xAA);
        EXPECT_FALSE(copier.faults().empty());
        EXPECT_EQ(copier.receivedBytes(), Bytes("D5 AA"));
    }
    {
        SimulatedCopier copier;  // other control lines changed
        ASSERT_EQ(copier.Open(), 0);
        copier.ReadStatus();
        copier.WriteData(0xD5);
        copier.WriteControl(copier.ReadControl() ^ 0x03);
        EXPECT_FALSE(copier.faults().empty());
    }
}

// An edge without a new byte as the last thing before the port is closed
// puts the port back to rest: no byte, no fault.
TEST(SimulatedCopier, PortPutBackToRestAtTheEnd) {
    SimulatedCopier copier;
    ASSERT_EQ(copier.Open(), 0);
    StrobeAll(copier, Bytes("D5 AA 96 06 01 00 00 00 86"));
    EXPECT_EQ(copier.control(), SimulatedCopier::kInitialControl ^ 0x01);
    copier.WriteControl(SimulatedCopier::kInitialControl);
    copier.Close();
    EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
    EXPECT_TRUE(copier.restEdgeSeen());
    EXPECT_EQ(copier.receivedBytes().size(), 9u);
    EXPECT_TRUE(copier.closingBlockSeen());
}

// Its clock is its status reads.
TEST(SimulatedCopier, TimeIsTheStatusReads) {
    SimulatedCopier copier;
    ASSERT_EQ(copier.Open(), 0);
    EXPECT_EQ(copier.Now(), std::chrono::nanoseconds(0));
    for (int i = 0; i < 3; ++i) copier.ReadStatus();
    copier.WriteData(1);
    EXPECT_EQ(copier.Now(), 3 * SimulatedCopier::kStatusReadTime);
}

}  // namespace
