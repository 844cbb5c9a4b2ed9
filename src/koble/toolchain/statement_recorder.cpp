#include "toolchain/statement_recorder.h"

#include "core/directive_words.h"
#include "core/mnemonic_table.h"
#include "source/include_lookup.h"
#include "symbols/symbol_table.h"
#include "toolchain/source_lines.h"

namespace koble {

namespace {

constexpr std::int32_t kMaxStatementBytes = 256;

PlacedKind KindOf(const Context& ctx, std::uint32_t size) {
    const std::int16_t row = ctx.source.MnemonicIndex;
    if (row >= 0 && row < kMnemonicRowCount) {
        const MnemonicRow& r = MnemonicTable[static_cast<std::size_t>(row)];
        if (r.opcodeClass != kDirectiveClass) return size > 0 ? PlacedKind::Code : PlacedKind::Nothing;
        const DirectiveKind kind = DirectiveKindOf(r.word);
        if (kind == DirectiveKind::Origin || kind == DirectiveKind::Pad)
            return size > 0 ? PlacedKind::Fill : PlacedKind::Nothing;
    }
    return size > 0 ? PlacedKind::Data : PlacedKind::Nothing;
}

bool IsInstruction(const Context& ctx) {
    const std::int16_t row = ctx.source.MnemonicIndex;
    return row >= 0 && row < kMnemonicRowCount &&
           MnemonicTable[static_cast<std::size_t>(row)].opcodeClass != kDirectiveClass;
}

SymbolFacts& FactsOf(StatementFacts& facts, std::int32_t record) {
    const auto at = static_cast<std::size_t>(record);
    if (facts.symbols.size() <= at) facts.symbols.resize(at + 1);
    return facts.symbols[at];
}

}  // namespace

std::string_view LineComment(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            std::string_view comment = line.substr(i + 1);
            while (!comment.empty() && (comment.front() == ' ' || comment.front() == '\t')) comment.remove_prefix(1);
            while (!comment.empty() && (comment.back() == ' ' || comment.back() == '\t' || comment.back() == '\r'))
                comment.remove_suffix(1);
            return comment;
        }
    }
    return {};
}

void RecordLine(Context& ctx, ToolchainState& tc) {
    StatementFacts& facts = *tc.facts;
    const std::uint32_t file = facts.FileNumber(std::string(SourcePathAt(ctx, tc.place.depth)));
    if (facts.lastLines[file] < tc.place.line) facts.lastLines[file] = tc.place.line;
}

void RecordStatementBegins(Context& ctx, ToolchainState& tc) {
    tc.statementOffset = tc.facts->objectBytes;
    tc.statementAddress = ctx.location.LocationCounter;
}

void RecordStatementDone(Context& ctx, ToolchainState& tc) {
    StatementFacts& facts = *tc.facts;
    const StatementOutput& out = ctx.output;
    PlacedStatement fact;
    const std::string opened(SourcePathAt(ctx, tc.place.depth));
    fact.file = facts.FileNumber(opened);
    fact.line = tc.place.line;
    fact.address = tc.statementAddress;
    fact.offset = tc.statementOffset;
    if (out.DirectOutput) {
        fact.size = static_cast<std::uint32_t>(facts.objectBytes - tc.statementOffset);
    } else {
        std::int32_t count = out.byteCount;
        if (count < 0) count = 0;
        if (count > kMaxStatementBytes) count = kMaxStatementBytes;
        fact.size = static_cast<std::uint32_t>(count);
    }
    fact.kind = KindOf(ctx, fact.size);
    const auto number = static_cast<std::uint32_t>(facts.statements.size());
    facts.statements.push_back(fact);

    const Statement& st = ctx.source.statement;
    const std::string_view label = st.label.view();
    std::int32_t record = 0;
    if (!label.empty() && label.front() != '-' && label.front() != '+' && IsValidSymbolName(label) &&
        FindSymbol(ctx, label, record)) {
        SymbolFacts& symbol = FactsOf(facts, record);
        if (symbol.definedAt < 0) {
            symbol.definedAt = number;
            if (facts.wantComments)
                if (const ToolchainState::CachedLines* lines = SourceLines(ctx, tc, opened))
                    symbol.comment = std::string(LineComment(FullLine(*lines, fact.line)));
        }
    }
    ForEachSymbolWord(st.operand.view(), IsInstruction(ctx), [&](std::string_view word) {
        std::int32_t used = 0;
        if (!FindSymbol(ctx, word, used)) return;
        std::vector<std::uint32_t>& at = FactsOf(facts, used).usedAt;
        if (at.empty() || at.back() != number) at.push_back(number);
    });
}

}  // namespace koble
