// The 8 x 8 character font that stands in for the one in the PC BIOS ROM.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace scroller {

inline constexpr std::size_t kGlyphRows = 8;  // one byte per row, bit 7 the leftmost pixel
inline constexpr std::size_t kFontTableGlyphs = 256;
inline constexpr std::size_t kRomFontGlyphs = 128;                            // codes 0 to 127 have shapes
inline constexpr std::size_t kFontTableSize = kFontTableGlyphs * kGlyphRows;  // 2048

// The 2048 bytes from the start of the ROM font: the glyphs of codes 0 to 127
// (32 to 126 drawn, the others blank), then what follows them in the ROM, here zeros.
const std::array<std::uint8_t, kFontTableSize>& RomFontBytes();

}  // namespace scroller
