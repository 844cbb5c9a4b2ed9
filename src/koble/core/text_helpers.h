// Text helpers shared by every scan of source text: the quote rule, number
// formatting, upper-casing, space removal and tab expansion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/source_text.h"

namespace koble {

// The exclusive-or of every quote character met so far; 0 means outside quotes.
struct QuoteState {
    std::uint8_t value = 0;
    // Combines c into the state when it is a quote character.
    void Combine(char c) {
        if (IsQuoteCharacter(c)) value = static_cast<std::uint8_t>(value ^ static_cast<std::uint8_t>(c));
    }
    bool Outside() const { return value == 0; }
    static bool IsQuoteCharacter(char c) { return c == '"' || c == '\''; }
};

// text with each control character (below 32, and 127) written as a C
// escape (\n, \t, \x1B), so that a message never carries it to a terminal.
std::string WithControlsEscaped(std::string_view text);

// Decimal text with a leading "-" for negative values, no padding.
SourceText DecimalText(std::int32_t value);
// Exactly width (1 to 8) upper-case hexadecimal digits of the low 4*width bits.
SourceText HexText(std::uint32_t value, int width);
// Appends HexText(value, width) to text (cut at 255 characters).
void AppendHexText(SourceText& text, std::uint32_t value, int width);
// Removes every space outside quotes.
SourceText RemoveSpaces(std::string_view text);
// Capitalises a to z outside quotes.
SourceText UpperCaseOutsideQuotes(std::string_view text);
// Replaces every tab by eight spaces, cutting at 255 characters.
SourceText ExpandTabs(std::string_view text);
// The first position at or after from of a character that is a, b or c;
// text.size() when there is none. 16 characters at a time where it can.
std::size_t FindFirstOf3(std::string_view text, std::size_t from, char a, char b, char c);
// As FindFirstOf3, for four characters.
std::size_t FindFirstOf4(std::string_view text, std::size_t from, char a, char b, char c, char d);
// Line preparation: UpperCaseOutsideQuotes, then ExpandTabs (empty lines unchanged).
SourceText PrepareLine(std::string_view line);

}  // namespace koble
