#include "vga_adapter.h"

namespace scroller {
namespace {

constexpr DacPalette BuildDefaultModePalette() {
    DacPalette palette{};
    // The 16 colours of the text modes.
    constexpr std::array<DacColour, 16> kTextColours{{
        {0, 0, 0},
        {0, 0, 42},
        {0, 42, 0},
        {0, 42, 42},
        {42, 0, 0},
        {42, 0, 42},
        {42, 21, 0},
        {42, 42, 42},
        {21, 21, 21},
        {21, 21, 63},
        {21, 63, 21},
        {21, 63, 63},
        {63, 21, 21},
        {63, 21, 63},
        {63, 63, 21},
        {63, 63, 63},
    }};
    constexpr std::array<std::uint8_t, 16> kGreys{0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i) {
        palette[static_cast<std::size_t>(i)] = kTextColours[static_cast<std::size_t>(i)];
        palette[16 + static_cast<std::size_t>(i)] =
            DacColour{kGreys[static_cast<std::size_t>(i)], kGreys[static_cast<std::size_t>(i)],
                      kGreys[static_cast<std::size_t>(i)]};
    }
    // 32 to 247: nine blocks of 24 hues, three brightness levels at three saturations each.
    constexpr std::array<std::uint8_t, 3> kHigh{63, 28, 16};
    constexpr std::array<std::array<std::uint8_t, 3>, 3> kLows{{{0, 16, 31}, {0, 7, 14}, {0, 4, 8}}};
    std::size_t entry = 32;
    for (std::size_t level = 0; level < 3; ++level) {
        for (std::size_t saturation = 0; saturation < 3; ++saturation) {
            const std::uint8_t high = kHigh[level];
            const std::uint8_t low = kLows[level][saturation];
            // Walk round the wheel: blue to magenta to red to yellow to green to cyan and back to blue.
            for (int step = 0; step < 24; ++step) {
                const int sector = step / 4;
                const int within = step % 4;
                const auto ramp = static_cast<std::uint8_t>(low + (high - low) * within / 4);
                const auto fall = static_cast<std::uint8_t>(high - (high - low) * within / 4);
                DacColour colour{};
                switch (sector) {
                    case 0:
                        colour = {ramp, low, high};
                        break;
                    case 1:
                        colour = {high, low, fall};
                        break;
                    case 2:
                        colour = {high, ramp, low};
                        break;
                    case 3:
                        colour = {fall, high, low};
                        break;
                    case 4:
                        colour = {low, high, ramp};
                        break;
                    default:
                        colour = {low, fall, high};
                        break;
                }
                palette[entry++] = colour;
            }
        }
    }
    return palette;
}

constexpr DacPalette kDefaultModePalette = BuildDefaultModePalette();

}  // namespace

const DacPalette& DefaultModePalette() { return kDefaultModePalette; }

VgaAdapter::VgaAdapter() { ResetForModeSet(); }

void VgaAdapter::ResetForModeSet() {
    framebuffer_.fill(0);
    palette_ = kDefaultModePalette;
    writeIndex_ = 0;
    component_ = 0;
}

void VgaAdapter::WritePort(std::uint16_t port, std::uint8_t value) {
    if (port == kDacWriteIndexPort) {
        writeIndex_ = value;
        component_ = 0;
        return;
    }
    if (port != kDacDataPort) {
        return;
    }
    // The DAC keeps only the low 6 bits of each value and sets the entry once all
    // three have come; then it moves on to the next entry by itself (255 wraps to 0).
    pending_[component_] = static_cast<std::uint8_t>(value & kDacMaxValue);
    if (++component_ == 3) {
        palette_[writeIndex_] = DacColour{pending_[0], pending_[1], pending_[2]};
        component_ = 0;
        writeIndex_ = static_cast<std::uint8_t>(writeIndex_ + 1);
    }
}

}  // namespace scroller
