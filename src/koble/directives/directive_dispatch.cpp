// The directive dispatch: the mnemonic field, compared whole, picks the
// handler of a directive word.
#include <array>
#include <cstddef>
#include <string_view>

#include "core/directive_words.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"
#include "directives/directive_handlers.h"
#include "directives/directives.h"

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

// The handler of each directive class (core/directive_words.h holds the words).
constexpr std::array<DirectiveHandler, kDirectiveKindCount> HandlerTable() {
    std::array<DirectiveHandler, kDirectiveKindCount> h{};
    h[static_cast<std::size_t>(DirectiveKind::Pad)] = PadToBank;
    h[static_cast<std::size_t>(DirectiveKind::IncludeBinary)] = IncludeBinary;
    h[static_cast<std::size_t>(DirectiveKind::IncludeSource)] = IncludeSource;
    h[static_cast<std::size_t>(DirectiveKind::DefineBytes)] = DefineBytes;
    h[static_cast<std::size_t>(DirectiveKind::DefineWords)] = DefineWords;
    h[static_cast<std::size_t>(DirectiveKind::DefineLongWords)] = DefineLongWords;
    h[static_cast<std::size_t>(DirectiveKind::ReserveBytes)] = ReserveBytes;
    h[static_cast<std::size_t>(DirectiveKind::ReserveWords)] = ReserveWords;
    h[static_cast<std::size_t>(DirectiveKind::ReserveLongWords)] = ReserveLongWords;
    h[static_cast<std::size_t>(DirectiveKind::Country)] = SetCountry;
    h[static_cast<std::size_t>(DirectiveKind::Title)] = SetTitle;
    h[static_cast<std::size_t>(DirectiveKind::Version)] = SetVersion;
    h[static_cast<std::size_t>(DirectiveKind::Base)] = OpenBaseBlock;
    h[static_cast<std::size_t>(DirectiveKind::Interrupts)] = StartInterruptTable;
    h[static_cast<std::size_t>(DirectiveKind::Origin)] = SetOrigin;
    h[static_cast<std::size_t>(DirectiveKind::Assignment)] = NoEffect;
    // None and End: no handler, the word is an unknown directive here.
    return h;
}
constexpr std::array<DirectiveHandler, kDirectiveKindCount> kHandlers = HandlerTable();

}  // namespace

int DispatchDirective(Context& ctx, const Statement& stmt) {
    ctx.output.byteCount = 0;
    const DirectiveHandler handler = kHandlers[static_cast<std::size_t>(DirectiveKindOf(stmt.mnemonic.view()))];
    return handler != nullptr ? handler(ctx, stmt) : UnknownDirective;
}

SourceText UnquotedOperand(std::string_view operand) {
    if (operand.empty() || !QuoteState::IsQuoteCharacter(operand.front())) return SourceText(operand);
    if (operand.size() < 2) return SourceText();
    return SourceText(operand.substr(1, operand.size() - 2));
}

}  // namespace koble
