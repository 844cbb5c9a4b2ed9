// The in-memory adapter the intro tests stand on: DAC port logic, the frame
// clock behind the retrace bit, the key script.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "memory_vga.h"

namespace scroller {
namespace {

// Exercises the in-memory adapter through its own interface, without the intro. A palette entry is
// written as one index followed by red, green and blue on the data port. Time has no clock of its
// own here: reads of the status port move the display on, and the frames they end decide when a
// scripted key appears and which frame a logged write carries. The tests therefore step time by
// counting reads.
void WriteEntry(MemoryVga& vga, std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    vga.WritePort(kDacWriteIndexPort, index);
    vga.WritePort(kDacDataPort, r);
    vga.WritePort(kDacDataPort, g);
    vga.WritePort(kDacDataPort, b);
}

TEST(MemoryVgaDac, DataPortStepsToTheNextEntryAfterEachThreeValuesAndWrapsAt255) {
    MemoryVga vga;
    vga.SetVideoMode(kVideoModeGraphics);
    // One index write serves all nine values: they fill entry 254, then 255, then 0 after the
    // wrap.
    vga.WritePort(kDacWriteIndexPort, 254);
    const std::array<std::uint8_t, 9> values{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::uint8_t v : values) {
        vga.WritePort(kDacDataPort, v);
    }
    EXPECT_EQ(vga.Palette()[254], (DacColour{1, 2, 3}));
    EXPECT_EQ(vga.Palette()[255], (DacColour{4, 5, 6}));
    EXPECT_EQ(vga.Palette()[0], (DacColour{7, 8, 9}));
}

TEST(MemoryVgaDac, KeepsSixBitsAndRestartsTheTripleOnAnIndexWrite) {
    MemoryVga vga;
    vga.SetVideoMode(kVideoModeGraphics);
    // Only the low six bits stay: 0xFF becomes 63, 0x40 becomes 0 and 0x3F is unchanged.
    WriteEntry(vga, 40, 0xFF, 0x40, 0x3F);
    EXPECT_EQ(vga.Palette()[40], (DacColour{63, 0, 63}));

    // Two values, then a new index: the half-written entry is dropped, the new one starts with red.
    vga.WritePort(kDacWriteIndexPort, 41);
    vga.WritePort(kDacDataPort, 9);
    vga.WritePort(kDacDataPort, 9);
    // Taken after the two values, so the comparison below shows that the new index and its triple
    // leave entry 41 alone.
    const DacColour before = vga.Palette()[41];
    WriteEntry(vga, 42, 10, 20, 30);
    EXPECT_EQ(vga.Palette()[41], before);
    EXPECT_EQ(vga.Palette()[42], (DacColour{10, 20, 30}));
}

TEST(MemoryVgaMode, ModeSetClearsTheScreenAndLoadsTheDefaultPalette) {
    MemoryVga vga;
    vga.SetVideoMode(kVideoModeGraphics);
    // Spoil a pixel and two entries first, so that the second mode set has something to undo.
    vga.VideoMemory()[1234] = 77;
    WriteEntry(vga, 0, 63, 63, 63);
    WriteEntry(vga, 15, 1, 1, 1);
    vga.SetVideoMode(kVideoModeGraphics);
    EXPECT_EQ(vga.Framebuffer()[1234], 0);
    EXPECT_EQ(vga.Palette()[0], (DacColour{0, 0, 0}));
    EXPECT_EQ(vga.Palette()[15], (DacColour{63, 63, 63}));  // bright white of the text colours
    EXPECT_EQ(vga.Palette()[1], (DacColour{0, 0, 42}));     // blue
    const std::vector<std::uint8_t> modes(vga.ModesSet().begin(), vga.ModesSet().end());
    EXPECT_EQ(modes, (std::vector<std::uint8_t>{0x13, 0x13}));
}

TEST(MemoryVgaRetrace, StatusReadsRunThroughDisplayAndRetraceOncePerFrame) {
    MemoryVga vga;
    std::vector<int> bits;
    std::vector<std::uint64_t> frames;
    // A frame takes four reads, two with the bit clear and two with it set. The frame count rises
    // on the read that finds the bit clear again, so the fifth read gives 1 and the ninth gives 2.
    for (int i = 0; i < 9; ++i) {
        bits.push_back(vga.ReadPort(kInputStatusPort) & kVerticalRetraceBit);
        frames.push_back(vga.FramesEnded());
    }
    EXPECT_EQ(bits, (std::vector<int>{0, 0, 8, 8, 0, 0, 8, 8, 0}));
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, 0, 0, 0, 1, 1, 1, 1, 2}));
    EXPECT_EQ(vga.ReadPort(0x3C8), 0xFF);  // a write-only port reads as nothing
}

TEST(MemoryVgaKeys, ScriptedKeysWaitUntilTheirFrameAndComeOutInArrivalOrder) {
    MemoryVga vga;
    // Scripted out of frame order on purpose: 'a' for frame 1 must overtake 'b', while 'b' and
    // 'c', both for frame 2, keep the order they were scripted in.
    ASSERT_TRUE(vga.ScriptKey(2, 'b'));
    ASSERT_TRUE(vga.ScriptKey(1, 'a'));
    ASSERT_TRUE(vga.ScriptKey(2, 'c'));
    EXPECT_FALSE(vga.KeyWaiting());
    EXPECT_EQ(vga.ReadKey(), 0);  // nothing there yet
    for (int i = 0; i < 5; ++i) {
        vga.ReadPort(kInputStatusPort);  // one frame ends
    }
    ASSERT_EQ(vga.FramesEnded(), 1u);
    ASSERT_TRUE(vga.KeyWaiting());
    EXPECT_EQ(vga.ReadKey(), 'a');
    EXPECT_FALSE(vga.KeyWaiting());
    // Four reads are enough this time, because the fifth read above already was the first one of
    // the new frame.
    for (int i = 0; i < 4; ++i) {
        vga.ReadPort(kInputStatusPort);
    }
    EXPECT_EQ(vga.ReadKey(), 'b');
    EXPECT_EQ(vga.ReadKey(), 'c');
    EXPECT_EQ(vga.KeysLeft(), 0u);

    MemoryVga full;
    for (std::size_t i = 0; i < MemoryVga::kKeyCapacity; ++i) {
        ASSERT_TRUE(full.ScriptKey(0, 'x'));
    }
    EXPECT_FALSE(full.ScriptKey(0, 'y'));
}

TEST(MemoryVgaLog, PortWritesAreLoggedWithTheirFrameUpToTheCapacity) {
    MemoryVga vga;
    vga.WritePort(kDacWriteIndexPort, 5);
    // These reads move the frame on but leave no entry in the log, which holds just the two
    // writes.
    for (int i = 0; i < 5; ++i) {
        vga.ReadPort(kInputStatusPort);
    }
    vga.WritePort(kDacDataPort, 7);
    ASSERT_EQ(vga.PortLog().size(), 2u);
    EXPECT_EQ(vga.PortLog()[0].port, kDacWriteIndexPort);
    EXPECT_EQ(vga.PortLog()[0].frame, 0u);
    EXPECT_EQ(vga.PortLog()[1].value, 7);
    EXPECT_EQ(vga.PortLog()[1].frame, 1u);
    // The log already holds two entries, so these writes run past its capacity and the surplus is
    // dropped.
    for (std::size_t i = 0; i < MemoryVga::kPortLogCapacity + 10; ++i) {
        vga.WritePort(kDacDataPort, 0);
    }
    EXPECT_EQ(vga.PortLog().size(), MemoryVga::kPortLogCapacity);
    vga.ClearPortLog();
    EXPECT_TRUE(vga.PortLog().empty());
}

}  // namespace
}  // namespace scroller
