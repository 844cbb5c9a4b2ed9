// The memory of a VGA adapter in mode 13h: the framebuffer and the colour DAC
// with its write-index logic. Both Vga implementations keep one of these; the
// SDL window only shows what it holds.
#pragma once

#include <array>
#include <cstdint>

#include "vga.h"

namespace scroller {

// One DAC entry: red, green, blue, each 0 to 63.
struct DacColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const DacColour&, const DacColour&) = default;
};

using DacPalette = std::array<DacColour, kDacEntryCount>;

class VgaAdapter {
public:
    VgaAdapter();

    // What a mode set does to the adapter's memory: a black screen, the default
    // palette, the DAC write index at 0.
    void ResetForModeSet();
    // Handles a write to the DAC index or data port; other ports are ignored.
    void WritePort(std::uint16_t port, std::uint8_t value);

    std::array<std::uint8_t, kVideoMemorySize>& Framebuffer() { return framebuffer_; }
    const std::array<std::uint8_t, kVideoMemorySize>& Framebuffer() const { return framebuffer_; }
    const DacPalette& Palette() const { return palette_; }
    // The entry the next three data-port values go to.
    std::uint8_t DacWriteIndex() const { return writeIndex_; }

private:
    std::array<std::uint8_t, kVideoMemorySize> framebuffer_{};
    DacPalette palette_{};
    std::uint8_t writeIndex_ = 0;
    std::uint8_t component_ = 0;             // 0 red, 1 green, 2 blue: which value the data port takes next
    std::array<std::uint8_t, 3> pending_{};  // the values of the entry being written
};

// The palette a mode 13h set loads: the 16 text colours, 16 greys, then a
// colour wheel; the last 8 entries black. Entry 0 is black.
const DacPalette& DefaultModePalette();

// A 6-bit DAC value widened to 8 bits, so that 63 becomes 255.
constexpr std::uint8_t WidenDacValue(std::uint8_t value) {
    return static_cast<std::uint8_t>((value << 2) | (value >> 4));
}

}  // namespace scroller
