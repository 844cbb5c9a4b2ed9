// The instruction set and the directive words as one constant table, and the
// lookup that turns a mnemonic field into a row.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace koble {

constexpr std::uint8_t kDirectiveClass = 255;

struct MnemonicRow {
    std::string_view word;
    std::uint8_t opcodeClass;  // OpcodeClass: 0 to 19, or 255 for directives
    std::uint8_t baseOpcode;
};

constexpr int kMnemonicRowCount = 131;
extern const std::array<MnemonicRow, kMnemonicRowCount> MnemonicTable;

struct LookupResult {
    std::int16_t row;  // 0 to 130 or MnemonicNotFound
    bool faultySuffix;
};

// Looks a word up; a size suffix (a "." in the fourth position and the
// character after it) is removed from the working copy first. The whole words
// COUNTRY, VERSION and INTERRUPTS give the rows of COUNTR, VERSIO and INTERR.
LookupResult MnemonicLookup(std::string_view word);
// A word of up to seven characters as one integer (its length in the top
// byte): equal words give equal keys, so tables of words compare integers.
constexpr std::uint64_t PackWord(std::string_view w) {
    std::uint64_t key = 0;
    for (char c : w) key = (key << 8) | static_cast<unsigned char>(c);
    return key | (static_cast<std::uint64_t>(w.size()) << 56);
}

// True for the three long directive words the splitter also tries.
bool IsLongDirectiveWord(std::string_view word);

}  // namespace koble
