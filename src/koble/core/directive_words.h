// The directive words and the class each belongs to, in one constant table:
// the directive dispatch picks its handler by the class, and every other
// place that asks "is this an ORG, an INCSRC, an assignment?" asks the table.
// Words are compared whole, as written in the mnemonic field.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/mnemonic_table.h"

namespace koble {

enum class DirectiveKind : std::uint8_t {
    None,  // not a directive word
    Pad,
    IncludeBinary,
    IncludeSource,
    DefineBytes,
    DefineWords,
    DefineLongWords,
    ReserveBytes,
    ReserveWords,
    ReserveLongWords,
    Country,
    Title,
    Version,
    Base,
    Interrupts,
    Origin,
    Assignment,  // = and EQU
    End,         // the end of a BASE block or of the interrupt table
};
constexpr std::size_t kDirectiveKindCount = static_cast<std::size_t>(DirectiveKind::End) + 1;

struct DirectiveWord {
    std::string_view word;
    DirectiveKind kind;
};

// The dispatch tries them in this order; the first exact match wins. The long
// words COUNTRY, VERSION and INTERRUPTS stand with their short forms (the
// six-letter words the mnemonic table holds for them are not here). END is no
// statement of its own: the BASE-end check and the interrupt table read it.
inline constexpr std::array<DirectiveWord, 36> DirectiveWords{{
    {"PAD", DirectiveKind::Pad},
    {"BIN", DirectiveKind::IncludeBinary},
    {"INCBIN", DirectiveKind::IncludeBinary},
    {"SRC", DirectiveKind::IncludeSource},
    {"INCSRC", DirectiveKind::IncludeSource},
    {"DCB", DirectiveKind::DefineBytes},
    {"DC.B", DirectiveKind::DefineBytes},
    {"DB", DirectiveKind::DefineBytes},
    {"DCW", DirectiveKind::DefineWords},
    {"DC.W", DirectiveKind::DefineWords},
    {"DW", DirectiveKind::DefineWords},
    {"DCD", DirectiveKind::DefineLongWords},
    {"DC.D", DirectiveKind::DefineLongWords},
    {"DD", DirectiveKind::DefineLongWords},
    {"DSB", DirectiveKind::ReserveBytes},
    {"DS.B", DirectiveKind::ReserveBytes},
    {"DSW", DirectiveKind::ReserveWords},
    {"DS.W", DirectiveKind::ReserveWords},
    {"DSD", DirectiveKind::ReserveLongWords},
    {"DS.D", DirectiveKind::ReserveLongWords},
    {"COU", DirectiveKind::Country},
    {"COUNTRY", DirectiveKind::Country},
    {"NAM", DirectiveKind::Title},
    {"NAME", DirectiveKind::Title},
    {"TIT", DirectiveKind::Title},
    {"TITLE", DirectiveKind::Title},
    {"VER", DirectiveKind::Version},
    {"VERSION", DirectiveKind::Version},
    {"BAS", DirectiveKind::Base},
    {"BASE", DirectiveKind::Base},
    {"INT", DirectiveKind::Interrupts},
    {"INTERRUPTS", DirectiveKind::Interrupts},
    {"ORG", DirectiveKind::Origin},
    {"=", DirectiveKind::Assignment},
    {"EQU", DirectiveKind::Assignment},
    {"END", DirectiveKind::End},
}};

namespace directive_words_detail {

// Every word fits a packed key (at most seven characters) but INTERRUPTS.
constexpr std::array<std::uint64_t, DirectiveWords.size()> PackedKeys() {
    std::array<std::uint64_t, DirectiveWords.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = DirectiveWords[i].word.size() <= 7 ? PackWord(DirectiveWords[i].word) : 0;
    return keys;
}
inline constexpr std::array<std::uint64_t, DirectiveWords.size()> kPackedKeys = PackedKeys();

// The packed keys in an open-addressing table of kSlots, so that a word is
// found (or not) in a probe or two rather than by a comparison per word:
// every statement's mnemonic field is looked up here.
inline constexpr std::size_t kSlots = 128;
constexpr std::size_t SlotOf(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 57);  // the top 7 bits
}
struct KeySlots {
    std::array<std::int16_t, kSlots> word{};  // the index into DirectiveWords, or -1
};
constexpr KeySlots MakeKeySlots() {
    KeySlots t{};
    for (auto& w : t.word) w = -1;
    for (std::size_t i = 0; i < kPackedKeys.size(); ++i) {
        if (kPackedKeys[i] == 0) continue;
        std::size_t slot = SlotOf(kPackedKeys[i]);
        // The first of two equal words wins, as in the list's order.
        bool known = false;
        while (t.word[slot] >= 0) {
            if (kPackedKeys[static_cast<std::size_t>(t.word[slot])] == kPackedKeys[i]) known = true;
            slot = (slot + 1) % kSlots;
        }
        if (!known) t.word[slot] = static_cast<std::int16_t>(i);
    }
    return t;
}
inline constexpr KeySlots kKeySlots = MakeKeySlots();

}  // namespace directive_words_detail

// The class of a mnemonic field, compared whole (DirectiveKind::None for any
// other word): its packed key looked up in the table of keys.
constexpr DirectiveKind DirectiveKindOf(std::string_view word) {
    if (word.empty()) return DirectiveKind::None;
    if (word.size() <= 7) {
        using namespace directive_words_detail;
        const std::uint64_t key = PackWord(word);
        for (std::size_t slot = SlotOf(key);; slot = (slot + 1) % kSlots) {
            const std::int16_t i = kKeySlots.word[slot];
            if (i < 0) return DirectiveKind::None;
            if (kPackedKeys[static_cast<std::size_t>(i)] == key)
                return DirectiveWords[static_cast<std::size_t>(i)].kind;
        }
    }
    for (const DirectiveWord& w : DirectiveWords)
        if (w.word == word) return w.kind;
    return DirectiveKind::None;
}

// DCB/DCW/DCD in any spelling: a list of data elements.
constexpr bool IsDataList(DirectiveKind k) {
    return k == DirectiveKind::DefineBytes || k == DirectiveKind::DefineWords || k == DirectiveKind::DefineLongWords;
}
// DSB/DSW/DSD: a count of units to reserve.
constexpr bool IsReservation(DirectiveKind k) {
    return k == DirectiveKind::ReserveBytes || k == DirectiveKind::ReserveWords || k == DirectiveKind::ReserveLongWords;
}
// The directives whose operand is one number: reservations, ORG, PAD, BASE, = and EQU.
constexpr bool TakesNumbers(DirectiveKind k) {
    return IsReservation(k) || k == DirectiveKind::Origin || k == DirectiveKind::Pad || k == DirectiveKind::Base ||
           k == DirectiveKind::Assignment;
}

// The table finds every word the list holds, as the list's first match gives it.
constexpr bool EveryWordFound() {
    for (const DirectiveWord& w : DirectiveWords) {
        DirectiveKind first = DirectiveKind::None;
        for (const DirectiveWord& v : DirectiveWords)
            if (v.word == w.word) {
                first = v.kind;
                break;
            }
        if (DirectiveKindOf(w.word) != first) return false;
    }
    return true;
}
static_assert(EveryWordFound());
static_assert(DirectiveKindOf("DC.B") == DirectiveKind::DefineBytes);
static_assert(DirectiveKindOf("INTERRUPTS") == DirectiveKind::Interrupts);
static_assert(DirectiveKindOf("ORGX") == DirectiveKind::None);
static_assert(DirectiveKindOf("LDA") == DirectiveKind::None && DirectiveKindOf("DC.") == DirectiveKind::None &&
              DirectiveKindOf("INCSRCX") == DirectiveKind::None && DirectiveKindOf("D") == DirectiveKind::None);

}  // namespace koble
