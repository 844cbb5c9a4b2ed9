#include "symbols/label_definition.h"

#include "core/directive_words.h"
#include "core/messages.h"
#include "core/reuse_observer.h"
#include "core/text_helpers.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

constexpr int kMaxAnonymousLevel = 16;

bool IsConstantDefinition(std::string_view mnemonic) { return DirectiveKindOf(mnemonic) == DirectiveKind::Assignment; }

int AnonymousLevel(std::string_view label, char sign) {
    int n = 0;
    while (static_cast<std::size_t>(n) < label.size() && label[static_cast<std::size_t>(n)] == sign) ++n;
    return n > kMaxAnonymousLevel ? kMaxAnonymousLevel : n;
}

// The operand of a constant: "*" as the whole operand is the LocationCounter.
int EvaluateConstant(Context& ctx, Statement& stmt, std::int32_t& value) {
    if (stmt.operand == "*") {
        stmt.operand = DecimalText(ctx.location.LocationCounter);
        stmt.operandForm = {};
    }
    return EvaluateExpression(ctx, stmt.operand.view(), value);
}

// The debug-symbol file lists only records last defined by a label field.
void NoteDefinitionKind(SymbolState& symbols, std::int32_t index, bool byLabel) {
    const auto at = static_cast<std::size_t>(index);
    if (symbols.definedByLabel.size() <= at) symbols.definedByLabel.resize(at + 1);
    symbols.definedByLabel[at] = byLabel;
}

}  // namespace

int ProcessLabelField(Context& ctx, Statement& stmt, bool& endStatement) {
    endStatement = false;
    SymbolState& symbols = ctx.symbols;
    const std::int32_t location = ctx.location.LocationCounter;
    const std::string_view label = stmt.label.view();

    // Anonymous labels: the level is the number of leading signs; whatever
    // follows them is ignored.
    if (!label.empty() && label.front() == '-') {
        symbols.MinusLabelTable[static_cast<std::size_t>(AnonymousLevel(label, '-'))] = location;
        return 0;
    }
    if (!label.empty() && label.front() == '+') {
        symbols.PlusLabelTable[static_cast<std::size_t>(AnonymousLevel(label, '+'))] = location;
        return 0;
    }

    const bool labelOnly = stmt.mnemonic.empty() && stmt.operand.empty();
    if (!label.empty() && !IsValidSymbolName(label)) {
        stmt.label.clear();
        if (labelOnly || IsConstantDefinition(stmt.mnemonic.view())) endStatement = true;
        return ErrorCode::InvalidSymbolName;
    }
    if (label.empty()) return 0;

    std::int32_t index = 0;
    const bool found = FindSymbol(ctx, label, index, ctx.observer ? ctx.observer->lookupHint : nullptr);
    // A label alone is L EQU *.
    const bool constant = labelOnly || IsConstantDefinition(stmt.mnemonic.view());

    std::int32_t value = location;
    int evalCode = 0;
    if (constant) {
        ctx.source.MnemonicIndex = MnemonicNone;
        endStatement = true;
        if (!labelOnly) evalCode = EvaluateConstant(ctx, stmt, value);
        if (evalCode != 0) value = 0;
    }

    if (!found) {
        // A failing expression stays silent here: in pass 1 it usually names
        // a symbol defined further down.
        // A full pool is the LabelCode like any other: the statement still
        // goes on to its handler, and the code then stops the run.
        if (DefineSymbol(ctx, label, value) != 0) return ErrorCode::SymbolOverflow;
        NoteDefinitionKind(symbols, symbols.SymbolCount - 1, !IsConstantDefinition(stmt.mnemonic.view()));
        return 0;
    }

    SymbolRecord& record = symbols.SymbolPool[index];
    int code = record.definedInPass == PassNumberOf(ctx.run.pass) ? ErrorCode::SymbolExists : 0;
    record.value = value;
    NoteDefinitionKind(symbols, index, !IsConstantDefinition(stmt.mnemonic.view()));
    if (evalCode != 0) code = ErrorCode::BadOperand;
    return code;
}

}  // namespace koble
