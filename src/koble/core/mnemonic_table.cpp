#include "core/mnemonic_table.h"

#include "core/context.h"

namespace koble {

// The row order is part of the behaviour: the row number is the MnemonicIndex.
namespace {
constexpr std::array<MnemonicRow, kMnemonicRowCount> kRows = {{
    // OpcodeClass 0: implied
    {"BRK", 0, 0x00},
    {"CLC", 0, 0x18},
    {"CLD", 0, 0xD8},
    {"CLI", 0, 0x58},
    {"CLV", 0, 0xB8},
    {"DEX", 0, 0xCA},
    {"DEY", 0, 0x88},
    {"INX", 0, 0xE8},
    {"INY", 0, 0xC8},
    {"NOP", 0, 0xEA},
    {"PHA", 0, 0x48},
    {"PHB", 0, 0x8B},
    {"PHD", 0, 0x0B},
    {"PHK", 0, 0x4B},
    {"PHP", 0, 0x08},
    {"PHX", 0, 0xDA},
    {"PHY", 0, 0x5A},
    {"PLA", 0, 0x68},
    {"PLB", 0, 0xAB},
    {"PLD", 0, 0x2B},
    {"PLP", 0, 0x28},
    {"PLX", 0, 0xFA},
    {"PLY", 0, 0x7A},
    {"RTI", 0, 0x40},
    {"RTL", 0, 0x6B},
    {"RTS", 0, 0x60},
    {"SEC", 0, 0x38},
    {"SED", 0, 0xF8},
    {"SEI", 0, 0x78},
    {"STP", 0, 0xDB},
    {"SWA", 0, 0xEB},
    {"TAD", 0, 0x5B},
    {"TAS", 0, 0x1B},
    {"TAX", 0, 0xAA},
    {"TAY", 0, 0xA8},
    {"TCD", 0, 0x5B},
    {"TCS", 0, 0x1B},
    {"TDA", 0, 0x7B},
    {"TDC", 0, 0x7B},
    {"TSA", 0, 0x3B},
    {"TSC", 0, 0x3B},
    {"TSX", 0, 0xBA},
    {"TXA", 0, 0x8A},
    {"TXS", 0, 0x9A},
    {"TXY", 0, 0x9B},
    {"TYA", 0, 0x98},
    {"TYX", 0, 0xBB},
    {"WAI", 0, 0xCB},
    {"XBA", 0, 0xEB},
    {"XCE", 0, 0xFB},
    // 1: accumulator group, base = (dp,X)
    {"ADC", 1, 0x61},
    {"AND", 1, 0x21},
    {"CMP", 1, 0xC1},
    {"EOR", 1, 0x41},
    {"LDA", 1, 0xA1},
    {"ORA", 1, 0x01},
    {"SBC", 1, 0xE1},
    {"STA", 1, 0x81},
    // 2 to 19
    {"STX", 2, 0x86},
    {"STY", 2, 0x84},
    {"ASL", 3, 0x06},
    {"LSR", 3, 0x46},
    {"ROL", 3, 0x26},
    {"ROR", 3, 0x66},
    {"DEC", 4, 0xC6},
    {"INC", 4, 0xE6},
    {"CPX", 5, 0xE0},
    {"CPY", 5, 0xC0},
    {"LDX", 6, 0xA2},
    {"LDY", 6, 0xA0},
    {"JMP", 7, 0x4C},
    {"JML", 8, 0xDC},
    {"JSR", 9, 0x20},
    {"JSL", 10, 0x22},
    {"BIT", 11, 0x24},
    {"BCC", 12, 0x90},
    {"BCS", 12, 0xB0},
    {"BEQ", 12, 0xF0},
    {"BMI", 12, 0x30},
    {"BNE", 12, 0xD0},
    {"BPL", 12, 0x10},
    {"BRA", 12, 0x80},
    {"BVC", 12, 0x50},
    {"BVS", 12, 0x70},
    {"BRL", 13, 0x82},
    {"MVN", 14, 0x54},
    {"MVP", 14, 0x44},
    {"PEA", 15, 0xF4},
    {"PEI", 16, 0xD4},
    {"PER", 17, 0x62},
    {"REP", 17, 0xC2},
    {"SEP", 17, 0xE2},
    {"STZ", 18, 0x64},
    {"TRB", 19, 0x14},
    {"TSB", 19, 0x04},
    // 255: directive words
    {"ORG", 255, 0},
    {"INCBIN", 255, 0},
    {"BIN", 255, 0},
    {"=", 255, 0},
    {"EQU", 255, 0},
    {"DCB", 255, 0},
    {"DCW", 255, 0},
    {"DC.B", 255, 0},
    {"DC.W", 255, 0},
    {"DB", 255, 0},
    {"DW", 255, 0},
    {"DSB", 255, 0},
    {"DSW", 255, 0},
    {"DS.B", 255, 0},
    {"DS.W", 255, 0},
    {"NAM", 255, 0},
    {"NAME", 255, 0},
    {"TIT", 255, 0},
    {"TITLE", 255, 0},
    {"COU", 255, 0},
    {"COUNTR", 255, 0},
    {"VER", 255, 0},
    {"VERSIO", 255, 0},
    {"PAD", 255, 0},
    {"INT", 255, 0},
    {"INTERR", 255, 0},
    {"END", 255, 0},
    {"DD", 255, 0},
    {"DCD", 255, 0},
    {"DC.D", 255, 0},
    {"DSD", 255, 0},
    {"DS.D", 255, 0},
    {"BAS", 255, 0},
    {"BASE", 255, 0},
    {"SRC", 255, 0},
    {"INCSRC", 255, 0},
}};

// Anchors of the order: the last row of each group.
static_assert(kRows[49].word == "XCE" && kRows[57].word == "STA" && kRows[94].word == "TSB");
static_assert(kRows[95].word == "ORG" && kRows[98].word == "=" && kRows[130].word == "INCSRC");
}  // namespace

const std::array<MnemonicRow, kMnemonicRowCount> MnemonicTable = kRows;

namespace {

struct LongWord {
    std::string_view word;
    std::string_view row;
};
constexpr LongWord kLongWords[] = {{"COUNTRY", "COUNTR"}, {"VERSION", "VERSIO"}, {"INTERRUPTS", "INTERR"}};

// Words packed into integers, so that a lookup compares one integer instead
// of a text. Sorted, they show at compile time that every word is unique, so
// the row found is the only equal row.

struct PackedRow {
    std::uint64_t key;
    std::int16_t row;
};

constexpr std::array<PackedRow, kMnemonicRowCount> SortedRows() {
    std::array<PackedRow, kMnemonicRowCount> rows{};
    for (int i = 0; i < kMnemonicRowCount; ++i)
        rows[static_cast<std::size_t>(i)] = {PackWord(kRows[static_cast<std::size_t>(i)].word),
                                             static_cast<std::int16_t>(i)};
    // Insertion sort: std::sort is not usable in a constant expression on every library.
    for (std::size_t i = 1; i < rows.size(); ++i)
        for (std::size_t j = i; j > 0 && rows[j - 1].key > rows[j].key; --j) {
            PackedRow t = rows[j - 1];
            rows[j - 1] = rows[j];
            rows[j] = t;
        }
    return rows;
}

constexpr std::array<PackedRow, kMnemonicRowCount> kSortedRows = SortedRows();

constexpr bool KeysUnique() {
    for (std::size_t i = 1; i < kSortedRows.size(); ++i)
        if (kSortedRows[i - 1].key == kSortedRows[i].key) return false;
    return true;
}
static_assert(KeysUnique(), "every word of the table is unique");

// The keys again, in an open-addressed hash table: a lookup is one multiply
// and, nearly always, one comparison instead of a binary search.
constexpr std::size_t kHashBits = 9;
constexpr std::size_t kHashSlots = std::size_t{1} << kHashBits;
static_assert(kHashSlots >= 2 * kMnemonicRowCount, "the table stays at most half full");

constexpr std::size_t HashSlot(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kHashBits));
}

constexpr std::array<PackedRow, kHashSlots> HashRows() {
    std::array<PackedRow, kHashSlots> slots{};
    for (PackedRow& s : slots) s = {0, MnemonicNotFound};
    for (const PackedRow& r : kSortedRows) {
        std::size_t h = HashSlot(r.key);
        while (slots[h].row != MnemonicNotFound) h = (h + 1) & (kHashSlots - 1);
        slots[h] = r;
    }
    return slots;
}

constexpr std::array<PackedRow, kHashSlots> kHashRows = HashRows();

std::int16_t FindRow(std::string_view word) {
    if (word.empty() || word.size() > 6) return MnemonicNotFound;
    const std::uint64_t key = PackWord(word);
    // Key 0 (an empty slot) is never a word's: every key holds its length.
    for (std::size_t h = HashSlot(key);; h = (h + 1) & (kHashSlots - 1)) {
        const PackedRow& slot = kHashRows[h];
        if (slot.key == key) return slot.row;
        if (slot.row == MnemonicNotFound) return MnemonicNotFound;
    }
}

}  // namespace

bool IsLongDirectiveWord(std::string_view word) {
    for (const auto& w : kLongWords)
        if (w.word == word) return true;
    return false;
}

LookupResult MnemonicLookup(std::string_view word) {
    LookupResult result{MnemonicNotFound, false};
    if (word.size() >= 7)
        for (const auto& w : kLongWords)
            if (w.word == word) {
                result.row = FindRow(w.row);
                return result;
            }
    char copy[8];
    // No row is longer than six characters, and removing a suffix shortens a
    // word by at most two, so longer words can never be found.
    if (word.size() > 8) {
        if (word.size() >= 4 && word[3] == '.') {
            char s = word.size() > 4 ? word[4] : '\0';
            result.faultySuffix = !(s == 'B' || s == 'W' || s == 'L' || s == 'V');
        }
        return result;
    }
    std::size_t n = word.size();
    // Most words have no suffix: looked up as they stand.
    if (n < 4 || word[3] != '.') {
        result.row = FindRow(word);
        return result;
    }
    for (std::size_t i = 0; i < n; ++i) copy[i] = word[i];
    if (n >= 4 && copy[3] == '.') {
        if (n == 4) {
            result.faultySuffix = true;
            n = 3;
        } else {
            char s = copy[4];
            result.faultySuffix = !(s == 'B' || s == 'W' || s == 'L' || s == 'V');
            for (std::size_t i = 5; i < n; ++i) copy[i - 2] = copy[i];
            n -= 2;
        }
    }
    result.row = FindRow(std::string_view(copy, n));
    return result;
}

}  // namespace koble
