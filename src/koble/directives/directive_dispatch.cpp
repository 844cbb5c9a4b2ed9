// The directive dispatch: the mnemonic field, compared whole, picks the
// handler of a directive word.
#include <array>
#include <cstddef>
#include <string_view>

#include "core/messages.h"
#include "directives/directive_handlers.h"
#include "directives/directives.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"

namespace koble {

namespace {

// INT / INTERRUPTS: the following statements are interrupt-table lines.
int StartInterruptTable(Context& ctx, const Statement&) {
    ctx.directives.InterruptTableDefined = true;
    ctx.directives.InterruptTableMode = true;
    return 0;
}

// "=" / "EQU" without a label: the label definition has nothing to define.
int NoEffect(Context&, const Statement&) { return 0; }

struct DirectiveRow {
    std::string_view word;
    DirectiveHandler handler;
};

// Tested in this order; the first exact match wins. The long words COUNTRY,
// VERSION and INTERRUPTS stand with their short forms; the six-letter words
// the lookup table holds for them (COUNTR, VERSIO, INTERR) are not here.
constexpr std::array<DirectiveRow, 35> DirectiveTable{{
    {"PAD", PadToBank},
    {"BIN", IncludeBinary},
    {"INCBIN", IncludeBinary},
    {"SRC", IncludeSource},
    {"INCSRC", IncludeSource},
    {"DCB", DefineBytes},
    {"DC.B", DefineBytes},
    {"DB", DefineBytes},
    {"DCW", DefineWords},
    {"DC.W", DefineWords},
    {"DW", DefineWords},
    {"DCD", DefineLongWords},
    {"DC.D", DefineLongWords},
    {"DD", DefineLongWords},
    {"DSB", ReserveBytes},
    {"DS.B", ReserveBytes},
    {"DSW", ReserveWords},
    {"DS.W", ReserveWords},
    {"DSD", ReserveLongWords},
    {"DS.D", ReserveLongWords},
    {"COU", SetCountry},
    {"COUNTRY", SetCountry},
    {"NAM", SetTitle},
    {"NAME", SetTitle},
    {"TIT", SetTitle},
    {"TITLE", SetTitle},
    {"VER", SetVersion},
    {"VERSION", SetVersion},
    {"BAS", OpenBaseBlock},
    {"BASE", OpenBaseBlock},
    {"INT", StartInterruptTable},
    {"INTERRUPTS", StartInterruptTable},
    {"ORG", SetOrigin},
    {"=", NoEffect},
    {"EQU", NoEffect},
}};


}  // namespace

namespace {

// The table's words as packed integers, searched by integer comparisons.
constexpr std::array<std::uint64_t, DirectiveTable.size()> PackedWords() {
    std::array<std::uint64_t, DirectiveTable.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = DirectiveTable[i].word.size() <= 7 ? PackWord(DirectiveTable[i].word) : 0;
    return keys;
}

constexpr std::array<std::uint64_t, DirectiveTable.size()> kPackedWords = PackedWords();

}  // namespace

int DispatchDirective(Context& ctx, const Statement& stmt) {
    ctx.output.byteCount = 0;
    const std::string_view word = stmt.mnemonic.view();
    if (!word.empty() && word.size() <= 7) {
        const std::uint64_t key = PackWord(word);
        for (std::size_t i = 0; i < kPackedWords.size(); ++i)
            if (kPackedWords[i] == key) return DirectiveTable[i].handler(ctx, stmt);
        return UnknownDirective;
    }
    for (const DirectiveRow& row : DirectiveTable) {
        if (row.word == word) return row.handler(ctx, stmt);
    }
    return UnknownDirective;
}

SourceText UnquotedOperand(std::string_view operand) {
    if (operand.empty() || !QuoteState::IsQuoteCharacter(operand.front())) return SourceText(operand);
    if (operand.size() < 2) return SourceText();
    return SourceText(operand.substr(1, operand.size() - 2));
}

}  // namespace koble
