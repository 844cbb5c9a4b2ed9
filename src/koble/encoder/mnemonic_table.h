// The instruction set and the directive words as one constant table, and the
// lookup that turns a mnemonic field into a row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace koble {

constexpr std::uint8_t DirectiveClass = 255;

struct MnemonicRow {
    std::string_view word;
    std::uint8_t opcodeClass;  // OpcodeClass: 0 to 19, or 255 for directives
    std::uint8_t baseOpcode;
};

constexpr int MnemonicRowCount = 131;
extern const std::array<MnemonicRow, MnemonicRowCount> MnemonicTable;

struct LookupResult {
    std::int16_t row;          // 0 to 130 or MnemonicNotFound
    bool faultySuffix;
};

// Looks a word up; a size suffix (a "." in the fourth position and the
// character after it) is removed from the working copy first. The whole words
// COUNTRY, VERSION and INTERRUPTS give the rows of COUNTR, VERSIO and INTERR.
LookupResult MnemonicLookup(std::string_view word);
// True for the three long directive words the splitter also tries.
bool IsLongDirectiveWord(std::string_view word);

}  // namespace koble
