// The intro: colour bars moved through the palette along a sine curve above a
// one-line text scroller, paced by the vertical retrace, until a key is pressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "font.h"
#include "vga.h"

namespace scroller {

inline constexpr int kBarAreaRows = 180;          // rows 0 to 179 show palette indexes 1 to 180
inline constexpr std::uint8_t kTextColour = 181;  // the palette index of text pixels
inline constexpr int kTextBandTop = 185;          // the text band is rows 185 to 192
inline constexpr int kTextBandRows = 8;
inline constexpr std::size_t kBarCount = 4;
inline constexpr std::size_t kBarHeight = 15;              // palette entries per bar
inline constexpr std::uint16_t kBarPositionEntries = 200;  // one sine period

// The colours of one bar from its top row to its bottom row, as the DAC takes them.
inline constexpr std::array<std::uint8_t, kBarHeight * 3> kBarColourRamp{
    7,  7,  63, 15, 15, 63, 23, 23, 63, 31, 31, 63, 39, 39, 63, 47, 47, 63, 55, 55, 63, 63, 63,
    63, 55, 55, 63, 47, 47, 63, 39, 39, 63, 31, 31, 63, 23, 23, 63, 15, 15, 63, 7,  7,  63,
};

// Palette index of a bar's top row for each phase; entry i (1 to 200) is element i - 1.
using BarPositionTable = std::array<std::int16_t, kBarPositionEntries>;
using FontTable = std::array<std::uint8_t, kFontTableSize>;

// Everything the intro keeps between frames.
struct IntroState {
    BarPositionTable barPositionTable{};
    std::array<std::uint16_t, kBarCount> barPhase{};  // entry numbers 1 to 200; bar k is element k - 1
    FontTable fontTable{};
    std::uint16_t scrollColumn = 1;  // pixel column of the text drawn next, 1 to 8 x its length
};

// Entry `entry` (1 to 200) of the table.
std::int16_t BarPosition(const BarPositionTable& table, std::uint16_t entry);

// Sets one DAC entry through the index and data ports.
void SetPaletteEntry(Vga& vga, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Fills the table with one sine period: entry i = Round(sin(i x pi / 100) x 80) + 81.
void BuildBarPositions(BarPositionTable& table);
// Copies the 2048 bytes from the start of the ROM font into the font table.
void CopyRomFont(FontTable& fontTable);
// Mode 13h, the screen and palette layout, and the initial state.
void StartUp(Vga& vga, IntroState& state);
// Waits for the next vertical retrace to begin and then to end.
void WaitForRetraceEnd(Vga& vga);
// After the retrace: blacks out each bar's old place, draws it at its new one, moves its phase on.
void UpdateBars(Vga& vga, IntroState& state);
// Moves the text band one pixel to the left.
void ScrollTextBand(Vga& vga);
// Draws the text's pixel column `scrollColumn` into the rightmost column of the band.
void DrawTextColumn(Vga& vga, const IntroState& state);
// Moves on to the next pixel column of the text, back to 1 after the last.
void AdvanceScrollColumn(IntroState& state);
// One pass of the frame loop.
void RunFrame(Vga& vga, IntroState& state);
// The whole intro: start-up, frames until a key is waiting, then one key read and text mode.
// Returns the program's exit code.
int RunIntro(Vga& vga);

}  // namespace scroller
