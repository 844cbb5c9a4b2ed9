#include "toolchain/message_detail.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"
#include "encoder/operand.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

constexpr std::uint8_t ClassBranchLong = 13;
constexpr std::uint8_t ClassBlockMove = 14;
constexpr std::uint8_t ClassImmediateOnly = 17;  // PER, REP, SEP

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The keyword operators, written between blanks or dots.
constexpr std::array<std::string_view, 6> KeywordOperators = {"SHL", "SHR", "AND", "MOD", "OR", "XOR"};

const MnemonicRow* RowOf(const Context& ctx) {
    const std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= MnemonicRowCount) return nullptr;
    return &MnemonicTable[static_cast<std::size_t>(index)];
}

// The word the statement has in the place of a mnemonic. A statement that
// does not begin its line and has no operand field was most likely meant as
// a mnemonic and an operand ("LDAA #1" indented); so was one whose second
// field does not begin like a word.
std::string UnknownMnemonic(const Statement& stmt, bool indented) {
    const std::string_view label = stmt.label.view();
    const std::string_view mnemonic = stmt.mnemonic.view();
    if (label.empty()) return std::string(mnemonic);
    if (mnemonic.empty()) return std::string(label);
    const bool secondIsWord = IsNameStart(mnemonic.front());
    if (!secondIsWord || (indented && stmt.operand.empty())) return std::string(label);
    return std::string(mnemonic);
}

// As INCSRC and INCBIN take the name: a leading quote and the last character go.
std::string FileNameOf(std::string_view operand) {
    if (operand.empty() || !QuoteState::IsQuoteCharacter(operand.front())) return std::string(operand);
    if (operand.size() < 2) return std::string();
    return std::string(operand.substr(1, operand.size() - 2));
}

bool WordIs(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

std::string DirectiveLimit(std::string_view word) {
    if (WordIs(word, {"DCB", "DC.B", "DB"})) return "limit 0 to 255 ($FF) for each value, 256 bytes for one statement";
    if (WordIs(word, {"DCW", "DC.W", "DW"}))
        return "limit 0 to 65535 ($FFFF) for the last value, 256 bytes for one statement";
    if (WordIs(word, {"DCD", "DC.D", "DD"})) return "limit 256 bytes for one statement";
    if (WordIs(word, {"DSB", "DS.B", "DSW", "DS.W", "DSD", "DS.D"})) return "limit 0 to 32768 for the count";
    if (word == "ORG")
        return "limit: forward from the current address, at most $FFFFFF, into the upper half ($8000 to $FFFF) of "
               "a bank";
    if (word == "PAD") return "limit $8000 to $FFFF, not behind the current address";
    if (WordIs(word, {"BAS", "BASE"})) return "limit $000000 to $FFFFFF";
    return std::string();
}

std::string InstructionLimit(const Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    if (row.opcodeClass == ClassBlockMove) return "limit $00 to $FF for each bank";
    if (row.opcodeClass == ClassImmediateOnly)
        return row.word == "PER" ? "limit $0000 to $FFFF" : "limit $00 to $FF";
    const AddressingMode mode = ClassifyOperand(stmt.operand.view());
    if (mode == ModeImmediate) return "limit $0000 to $FFFF for an immediate";
    switch (ReadSizeSuffix(stmt.mnemonic.view())) {
        case SizeSuffix::SuffixB: return "limit $00 to $FF under .B";
        case SizeSuffix::SuffixW: return "limit $0000 to $FFFF under .W";
        case SizeSuffix::SuffixL: return "limit $000000 to $FFFFFF under .L";
        default: break;
    }
    const SizeExclusions& ex = ctx.encoder.exclusions;
    const bool indirect = mode >= ModeIndirect;
    if (!ex.NoLong && !indirect) return "limit $000000 to $FFFFFF";
    if (!ex.NoAbsolute) return "limit $0000 to $FFFF for this form";
    return "limit $00 to $FF for this form";
}

std::string OutOfRangeLimit(const Context& ctx) {
    const MnemonicRow* row = RowOf(ctx);
    if (row == nullptr) return std::string();
    const Statement& stmt = ctx.source.statement;
    if (row->opcodeClass == DirectiveClass) return DirectiveLimit(stmt.mnemonic.view());
    return InstructionLimit(ctx, stmt, *row);
}

std::string BranchLimit(const Context& ctx) {
    const MnemonicRow* row = RowOf(ctx);
    if (row != nullptr && row->opcodeClass == ClassBranchLong)
        return "limit -32768 to +32767 bytes from the next instruction";
    return "limit -128 to +127 bytes from the next instruction";
}

}  // namespace

std::vector<NameInOperand> SymbolNamesIn(std::string_view operand) {
    std::vector<NameInOperand> names;
    std::size_t i = 0;
    auto nameEnd = [&](std::size_t from) {
        while (from < operand.size() && IsNameCharacter(operand[from])) ++from;
        return from;
    };
    while (i < operand.size()) {
        const char c = operand[i];
        if (QuoteState::IsQuoteCharacter(c)) {
            const std::size_t close = operand.find(c, i + 1);
            i = close == std::string_view::npos ? operand.size() : close + 1;
            continue;
        }
        if (!IsNameStart(c)) {
            // A number ("12", "$1F", "%01") is one run, letters included.
            i = (IsNameCharacter(c) || c == '$' || c == '%') ? nameEnd(i + 1) : i + 1;
            continue;
        }
        const std::size_t end = nameEnd(i);
        const std::string_view name = operand.substr(i, end - i);
        const char before = i > 0 ? operand[i - 1] : '\0';
        const char after = end < operand.size() ? operand[end] : '\0';
        const std::size_t at = i;
        i = end;
        const bool keyword = (before == ' ' || before == '.') && (after == ' ' || after == '.');
        if (keyword && std::find(KeywordOperators.begin(), KeywordOperators.end(), name) != KeywordOperators.end())
            continue;
        // The index of an address (",X"), not a symbol.
        const bool index = before == ',' && name.size() == 1 && (name[0] == 'X' || name[0] == 'Y' || name[0] == 'S');
        if (index) continue;
        names.push_back({at, name.size()});
    }
    return names;
}

std::string UndefinedSymbolIn(const Context& ctx, std::string_view operand) {
    for (const NameInOperand& n : SymbolNamesIn(operand)) {
        const std::string_view name = operand.substr(n.offset, n.length);
        std::int32_t record = 0;
        if (!FindSymbol(ctx, name, record)) return std::string(name);
    }
    return std::string();
}

std::string MessageDetail(const Context& ctx, int code, int errorClass, bool indented) {
    const Statement& stmt = ctx.source.statement;
    if (errorClass == SplitterClass)
        return code == SplitterCode::NotValidOperator ? UnknownMnemonic(stmt, indented) : std::string();
    switch (code) {
        case ErrorCode::SymbolMissing: return UndefinedSymbolIn(ctx, stmt.operand.view());
        case ErrorCode::BranchOutOfRange: return BranchLimit(ctx);
        case ErrorCode::OperandOutOfRange: return OutOfRangeLimit(ctx);
        case ErrorCode::UnableToAppendBinary:
        case ErrorCode::UnableToAppendSource: return FileNameOf(stmt.operand.view());
        default: return std::string();
    }
}

}  // namespace koble
