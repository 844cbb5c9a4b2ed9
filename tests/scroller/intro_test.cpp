// The intro driven frame by frame on the in-memory adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "font.h"
#include "intro.h"
#include "memory_vga.h"
#include "scroll_message.h"

// Counts heap allocations, so a test can show the frame loop makes none.
namespace {
std::atomic<long> allocationCount{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// The replacements take from malloc and give back to free; the compiler
// cannot see that new above is malloc and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace scroller {
namespace {

constexpr DacColour kBlack{0, 0, 0};
constexpr DacColour kYellow{63, 63, 0};

DacColour RampColour(std::size_t row) {
    return DacColour{kBarColourRamp[row * 3], kBarColourRamp[row * 3 + 1], kBarColourRamp[row * 3 + 2]};
}

struct Intro {
    MemoryVga vga;
    IntroState state;
    Intro() { StartUp(vga, state); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            RunFrame(vga, state);
        }
    }
    // Palette indexes written to the DAC index port since the log was cleared.
    std::vector<int> IndexWrites() const {
        std::vector<int> indexes;
        for (const PortWrite& w : vga.PortLog()) {
            if (w.port == kDacWriteIndexPort) {
                indexes.push_back(w.value);
            }
        }
        return indexes;
    }
    std::array<std::uint8_t, kScreenWidth * kTextBandRows> Band() const {
        std::array<std::uint8_t, kScreenWidth * kTextBandRows> band{};
        std::copy_n(vga.Framebuffer().begin() + kTextBandTop * kScreenWidth, band.size(), band.begin());
        return band;
    }
};

TEST(BarPositionTable, FollowsOneSinePeriodBetween1And161) {
    BarPositionTable table{};
    BuildBarPositions(table);
    const std::array<std::pair<std::uint16_t, int>, 9> expected{{
        {1, 84},
        {9, 103},
        {10, 106},
        {20, 128},
        {50, 161},
        {100, 81},
        {150, 1},
        {199, 78},
        {200, 81},
    }};
    for (const auto& [entry, value] : expected) {
        EXPECT_EQ(BarPosition(table, entry), value) << "entry " << entry;
    }
    for (std::int16_t value : table) {
        EXPECT_GE(value, 1);
        EXPECT_LE(value, 161);
    }
    // One period: the curve is symmetric about entry 50 and entry 150.
    for (std::uint16_t i = 1; i < 50; ++i) {
        EXPECT_EQ(BarPosition(table, 50 - i), BarPosition(table, 50 + i)) << i;
        EXPECT_EQ(BarPosition(table, 150 - i), BarPosition(table, 150 + i)) << i;
    }
}

TEST(StartUp, SetsMode13hTheRowsThePaletteAndTheCounters) {
    MemoryVga vga;
    IntroState state;
    state.scrollColumn = 99;
    StartUp(vga, state);

    ASSERT_EQ(vga.ModesSet().size(), 1u);
    EXPECT_EQ(vga.ModesSet()[0], kVideoModeGraphics);
    for (int y = 0; y < kScreenHeight; ++y) {
        const std::uint8_t expected = y < 180 ? static_cast<std::uint8_t>(y + 1) : 0;
        for (int x = 0; x < kScreenWidth; ++x) {
            ASSERT_EQ(vga.Pixel(x, y), expected) << "pixel " << x << "," << y;
        }
    }
    // The mode's default palette has colours in 1 to 180; start-up blacks them all out.
    EXPECT_NE(DefaultModePalette()[1], kBlack);
    EXPECT_EQ(vga.Palette()[0], kBlack);
    for (int i = 1; i <= 180; ++i) {
        EXPECT_EQ(vga.Palette()[static_cast<std::size_t>(i)], kBlack) << "entry " << i;
    }
    EXPECT_EQ(vga.Palette()[181], kYellow);
    EXPECT_EQ(vga.Palette()[182], DefaultModePalette()[182]);

    EXPECT_EQ(state.barPhase, (std::array<std::uint16_t, 4>{10, 20, 30, 40}));
    EXPECT_EQ(state.scrollColumn, 1);
    EXPECT_EQ(state.fontTable, RomFontBytes());
    EXPECT_EQ(BarPosition(state.barPositionTable, 50), 161);
    // Nothing waited for a retrace yet.
    EXPECT_EQ(vga.FramesEnded(), 0u);
}

TEST(UpdateBars, FirstFrameBlacksOutEachOldPlaceThenDrawsTheBarAfterTheRetrace) {
    Intro intro;
    intro.vga.ClearPortLog();
    UpdateBars(intro.vga, intro.state);

    // Entries 9/10, 19/20, 29/30, 39/40 of the table: old place, then new place, bar by bar.
    EXPECT_EQ(intro.IndexWrites(), (std::vector<int>{103, 106, 126, 128, 144, 146, 156, 157}));
    const auto log = intro.vga.PortLog();
    ASSERT_EQ(log.size(), 4u * 2u * 46u);
    for (std::size_t run = 0; run < 8; ++run) {
        for (std::size_t i = 0; i < 45; ++i) {
            const PortWrite& w = log[run * 46 + 1 + i];
            ASSERT_EQ(w.port, kDacDataPort);
            EXPECT_EQ(w.value, run % 2 == 0 ? 0 : kBarColourRamp[i]) << "run " << run << " byte " << i;
        }
    }
    // All of it after the first retrace had ended.
    for (const PortWrite& w : log) {
        EXPECT_EQ(w.frame, 1u);
    }
    EXPECT_EQ(intro.state.barPhase, (std::array<std::uint16_t, 4>{11, 21, 31, 41}));

    // Bar 4's black-out (156 to 170) covers the bottom of bar 3 (146 to 160) from 156 on,
    // and bar 4's colours lie from 157.
    std::array<DacColour, 256> expected{};
    for (std::size_t i = 0; i < 15; ++i) {
        expected[106 + i] = RampColour(i);
        expected[128 + i] = RampColour(i);
        expected[157 + i] = RampColour(i);
    }
    for (std::size_t i = 0; i < 10; ++i) {
        expected[146 + i] = RampColour(i);
    }
    for (std::size_t i = 0; i <= 180; ++i) {
        EXPECT_EQ(intro.vga.Palette()[i], expected[i]) << "entry " << i;
    }
    EXPECT_EQ(intro.vga.Palette()[181], kYellow);
}

TEST(UpdateBars, APhaseAt200MovesTo1AndTheNextBlackOutUsesEntry200) {
    Intro intro;
    intro.Frames(160);
    ASSERT_EQ(intro.state.barPhase[3], 200);

    intro.vga.ClearPortLog();
    intro.Frames(1);
    EXPECT_EQ(intro.state.barPhase, (std::array<std::uint16_t, 4>{171, 181, 191, 1}));
    // Bar 4 blacked out entry 199 and drew at entry 200.
    std::vector<int> writes = intro.IndexWrites();
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[6], 78);
    EXPECT_EQ(writes[7], 81);

    intro.vga.ClearPortLog();
    intro.Frames(1);
    writes = intro.IndexWrites();
    ASSERT_EQ(writes.size(), 8u);
    EXPECT_EQ(writes[6], 81);  // entry 200, the one before entry 1
    EXPECT_EQ(writes[7], 84);  // entry 1
    EXPECT_EQ(intro.state.barPhase[3], 2);
}

TEST(TextBand, TheFirst320FramesShowTheStartOfTheTextAtOnePixelPerFrame) {
    Intro intro;
    intro.Frames(1);
    // Column 1 of '.' is blank, so the band is still all background.
    for (std::uint8_t v : intro.Band()) {
        ASSERT_EQ(v, 0);
    }
    intro.Frames(3);
    // Column 4 of the first '.' (bit 0x10, rows 5 and 6) has just entered at x = 319.
    for (int j = 0; j < kTextBandRows; ++j) {
        EXPECT_EQ(intro.vga.Pixel(319, kTextBandTop + j), j == 5 || j == 6 ? kTextColour : 0) << j;
        EXPECT_EQ(intro.vga.Pixel(318, kTextBandTop + j), 0) << j;
    }
    intro.Frames(1);
    // One frame on it has moved to x = 318 and column 5 (bit 0x08) follows it.
    for (int j = 0; j < kTextBandRows; ++j) {
        EXPECT_EQ(intro.vga.Pixel(319, kTextBandTop + j), j == 5 || j == 6 ? kTextColour : 0) << j;
        EXPECT_EQ(intro.vga.Pixel(318, kTextBandTop + j), j == 5 || j == 6 ? kTextColour : 0) << j;
        EXPECT_EQ(intro.vga.Pixel(317, kTextBandTop + j), 0) << j;
    }

    intro.Frames(315);
    // After 320 frames text column c stands at x = c - 1: the first 40 characters fill the band.
    for (int x = 0; x < kScreenWidth; ++x) {
        const auto code = static_cast<unsigned char>(kScrollMessage[static_cast<std::size_t>(x / 8)]);
        for (int j = 0; j < kTextBandRows; ++j) {
            const bool set = (RomFontBytes()[code * 8u + static_cast<std::size_t>(j)] & (0x80 >> (x % 8))) != 0;
            ASSERT_EQ(intro.vga.Pixel(x, kTextBandTop + j), set ? kTextColour : 0) << x << "," << j;
        }
    }
    // The three full stops at the start, as the font draws them.
    for (int dot = 0; dot < 3; ++dot) {
        EXPECT_EQ(intro.vga.Pixel(dot * 8 + 3, 190), kTextColour);
        EXPECT_EQ(intro.vga.Pixel(dot * 8 + 4, 191), kTextColour);
        EXPECT_EQ(intro.vga.Pixel(dot * 8 + 2, 190), 0);
    }
}

TEST(TextBand, AfterEightTimes228FramesTheCounterIsBackAt1AndTheTextRepeats) {
    Intro intro;
    const std::array<std::uint8_t, kVideoMemorySize> startScreen = intro.vga.Framebuffer();
    intro.Frames(320);
    const auto firstPass = intro.Band();

    intro.Frames(8 * 228 - 320 - 1);
    EXPECT_EQ(intro.state.scrollColumn, 8 * 228);  // the last column of character 228 comes next
    intro.Frames(1);
    EXPECT_EQ(intro.state.scrollColumn, 1);
    for (int frame = 0; frame < 320; ++frame) {
        intro.Frames(1);
        // Only background and text in the band.
        for (std::uint8_t v : intro.Band()) {
            ASSERT_TRUE(v == 0 || v == kTextColour);
        }
    }
    EXPECT_EQ(intro.Band(), firstPass);

    // Outside the band nothing was ever drawn: the bar rows keep their indexes, the rest stays 0.
    for (int y = 0; y < kScreenHeight; ++y) {
        if (y >= kTextBandTop && y < kTextBandTop + kTextBandRows) {
            continue;
        }
        for (int x = 0; x < kScreenWidth; ++x) {
            const auto at = static_cast<std::size_t>(y * kScreenWidth + x);
            ASSERT_EQ(intro.vga.Framebuffer()[at], startScreen[at]) << x << "," << y;
            if (y >= 180) {
                ASSERT_EQ(intro.vga.Framebuffer()[at], 0);
            }
        }
    }
}

TEST(FrameLoop, AllocatesNothing) {
    Intro intro;
    const long before = allocationCount.load();
    intro.Frames(2000);
    EXPECT_EQ(allocationCount.load(), before);
}

TEST(RunIntro, AKeyEndsTheLoopReadsOneCodeAndSetsTextMode) {
    struct Case {
        std::uint64_t keyFrame;
        std::vector<std::uint8_t> codes;
        std::size_t codesLeft;
    };
    const std::vector<Case> cases{
        {5, {'x'}, 0},
        {0, {' '}, 0},         // a key already waiting: no frame at all
        {3, {0x00, 0x3B}, 1},  // a function key: the second code stays in the buffer
    };
    for (const Case& c : cases) {
        MemoryVga vga;
        for (std::uint8_t code : c.codes) {
            ASSERT_TRUE(vga.ScriptKey(c.keyFrame, code));
        }
        EXPECT_EQ(RunIntro(vga), 0);
        EXPECT_EQ(vga.FramesEnded(), c.keyFrame);
        EXPECT_EQ(vga.KeysLeft(), c.codesLeft);
        const std::vector<std::uint8_t> modes(vga.ModesSet().begin(), vga.ModesSet().end());
        EXPECT_EQ(modes, (std::vector<std::uint8_t>{0x13, 0x03}));
    }
}

}  // namespace
}  // namespace scroller
