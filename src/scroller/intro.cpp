#include "intro.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "scroll_message.h"

namespace scroller {
namespace {

constexpr std::size_t kMessageColumns = kScrollMessageLength * 8;
static_assert(kMessageColumns <= 0xFFFF, "the column counter is 16 bits");

// Writes `count` bytes to the DAC starting at entry `index`; the DAC steps through the entries itself.
void WriteDacRun(Vga& vga, std::uint8_t index, const std::uint8_t* values, std::size_t count) {
    vga.WritePort(kDacWriteIndexPort, index);
    for (std::size_t i = 0; i < count; ++i) {
        vga.WritePort(kDacDataPort, values[i]);
    }
}

constexpr std::array<std::uint8_t, kBarHeight * 3> kBlackRun{};

std::uint8_t* Row(std::span<std::uint8_t, kVideoMemorySize> screen, int y) {
    return screen.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
}

}  // namespace

std::int16_t BarPosition(const BarPositionTable& table, std::uint16_t entry) {
    // Counters are kept in 1 to 200; the wrap only guards the table against a stray value.
    return table[(static_cast<std::size_t>(entry) + kBarPositionEntries - 1) % kBarPositionEntries];
}

void SetPaletteEntry(Vga& vga, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    vga.WritePort(kDacWriteIndexPort, index);
    vga.WritePort(kDacDataPort, red);
    vga.WritePort(kDacDataPort, green);
    vga.WritePort(kDacDataPort, blue);
}

void BuildBarPositions(BarPositionTable& table) {
    // Extended precision for the step, so the values come out as they always have.
    constexpr long double kStep = std::numbers::pi_v<long double> / 100.0L;
    for (std::uint16_t i = 1; i <= kBarPositionEntries; ++i) {
        const long double height = std::sin(static_cast<long double>(i) * kStep) * 80.0L;
        table[i - 1u] = static_cast<std::int16_t>(std::lround(height) + 81);
    }
}

void CopyRomFont(FontTable& fontTable) { fontTable = RomFontBytes(); }

void StartUp(Vga& vga, IntroState& state) {
    vga.SetVideoMode(kVideoModeGraphics);
    for (int i = 1; i <= kBarAreaRows; ++i) {
        SetPaletteEntry(vga, static_cast<std::uint8_t>(i), 0, 0, 0);
    }
    const auto screen = vga.VideoMemory();
    for (int y = 0; y < kBarAreaRows; ++y) {
        std::fill_n(Row(screen, y), kScreenWidth, static_cast<std::uint8_t>(y + 1));
    }
    SetPaletteEntry(vga, kTextColour, 63, 63, 0);
    BuildBarPositions(state.barPositionTable);
    state.barPhase = {10, 20, 30, 40};
    CopyRomFont(state.fontTable);
    state.scrollColumn = 1;
}

void WaitForRetraceEnd(Vga& vga) {
    while ((vga.ReadPort(kInputStatusPort) & kVerticalRetraceBit) == 0) {}
    while ((vga.ReadPort(kInputStatusPort) & kVerticalRetraceBit) != 0) {}
}

void UpdateBars(Vga& vga, IntroState& state) {
    WaitForRetraceEnd(vga);
    // One bar after the other: a later bar's black-out may cover part of an earlier bar.
    for (std::uint16_t& phase : state.barPhase) {
        const std::uint16_t previous = phase == 1 ? kBarPositionEntries : static_cast<std::uint16_t>(phase - 1);
        const auto oldTop = static_cast<std::uint8_t>(BarPosition(state.barPositionTable, previous));
        const auto newTop = static_cast<std::uint8_t>(BarPosition(state.barPositionTable, phase));
        WriteDacRun(vga, oldTop, kBlackRun.data(), kBlackRun.size());
        WriteDacRun(vga, newTop, kBarColourRamp.data(), kBarColourRamp.size());
        phase = phase >= kBarPositionEntries ? 1 : static_cast<std::uint16_t>(phase + 1);
    }
}

void ScrollTextBand(Vga& vga) {
    const auto screen = vga.VideoMemory();
    for (int y = kTextBandTop; y < kTextBandTop + kTextBandRows; ++y) {
        std::uint8_t* row = Row(screen, y);
        std::copy(row + 1, row + kScreenWidth, row);
    }
}

void DrawTextColumn(Vga& vga, const IntroState& state) {
    // Column c is column (c - 1) mod 8 of character (c - 1) div 8 + 1; the modulo keeps a
    // stray counter inside the text.
    const std::size_t column = (static_cast<std::size_t>(state.scrollColumn) + kMessageColumns - 1) % kMessageColumns;
    const auto code = static_cast<unsigned char>(kScrollMessage[column / 8]);
    const auto mask = static_cast<std::uint8_t>(0x80u >> (column % 8));
    const std::uint8_t* glyph = state.fontTable.data() + static_cast<std::size_t>(code) * kGlyphRows;
    const auto screen = vga.VideoMemory();
    for (int j = 0; j < kTextBandRows; ++j) {
        Row(screen, kTextBandTop + j)[kScreenWidth - 1] = (glyph[j] & mask) != 0 ? kTextColour : 0;
    }
}

void AdvanceScrollColumn(IntroState& state) {
    state.scrollColumn = state.scrollColumn >= kMessageColumns ? 1 : static_cast<std::uint16_t>(state.scrollColumn + 1);
}

void RunFrame(Vga& vga, IntroState& state) {
    UpdateBars(vga, state);
    ScrollTextBand(vga);
    DrawTextColumn(vga, state);
    AdvanceScrollColumn(state);
}

int RunIntro(Vga& vga) {
    IntroState state;
    StartUp(vga, state);
    while (!vga.KeyWaiting()) {
        RunFrame(vga, state);
    }
    // A key with two codes (a function key) leaves its second code behind; only one is read.
    vga.ReadKey();
    vga.SetVideoMode(kVideoModeText);
    return 0;
}

}  // namespace scroller
