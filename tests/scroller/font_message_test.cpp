// The stand-in ROM font and the scroll text.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "font.h"
#include "scroll_message.h"

namespace scroller {
namespace {

// Checks the font bytes and the scroll text as fixed data, with nothing drawn. The font is one
// flat table in which a character code owns kGlyphRows bytes in a row, so row j of a code lies at
// code * kGlyphRows + j. Copying those bytes into an array lets whole shapes be compared and kept
// in a set.
std::array<std::uint8_t, kGlyphRows> Glyph(std::size_t code) {
    std::array<std::uint8_t, kGlyphRows> rows{};
    for (std::size_t j = 0; j < kGlyphRows; ++j) {
        rows[j] = RomFontBytes()[code * kGlyphRows + j];
    }
    return rows;
}

TEST(RomFont, PrintableCodesHaveDistinctShapesAndTheRestIsBlank) {
    const std::array<std::uint8_t, kGlyphRows> blank{};
    std::set<std::array<std::uint8_t, kGlyphRows>> shapes;
    for (std::size_t code = 0; code < kFontTableGlyphs; ++code) {
        // The space, code 32, falls on the blank side.
        const bool drawn = code >= 33 && code <= 126;
        if (drawn) {
            EXPECT_NE(Glyph(code), blank) << "code " << code;
            // insert reports false for a shape already in the set, so of two equal glyphs the
            // later code fails.
            EXPECT_TRUE(shapes.insert(Glyph(code)).second) << "code " << code << " looks like another";
        } else {
            EXPECT_EQ(Glyph(code), blank) << "code " << code;
        }
    }
}

TEST(RomFont, RowBytesHaveTheLeftmostPixelInBit7) {
    // '.' is two pixels wide in columns 3 and 4 of rows 5 and 6; '_' fills the bottom row;
    // '/' runs from the top right to the bottom left.
    EXPECT_EQ(Glyph('.'), (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0x18, 0x18, 0}));
    EXPECT_EQ(Glyph('_'), (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0, 0xFF}));
    EXPECT_EQ(Glyph('/'), (std::array<std::uint8_t, 8>{0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0}));
}

TEST(ScrollMessage, Is228PrintableCharactersFromThreeFullStopsToSevenSpaces) {
    // An ASSERT, because the fixed positions up to 221 below need a text this long.
    ASSERT_EQ(kScrollMessage.size(), 228u);
    EXPECT_EQ(kScrollMessage.substr(0, 3), "...");
    EXPECT_NE(kScrollMessage[3], '.');
    EXPECT_EQ(kScrollMessage.substr(221), "       ");
    // Together with the line above, this pins the run of spaces at exactly seven.
    EXPECT_NE(kScrollMessage[220], ' ');
    for (char c : kScrollMessage) {
        EXPECT_TRUE(c >= 32 && c <= 126) << static_cast<int>(c);
    }
}

}  // namespace
}  // namespace scroller
