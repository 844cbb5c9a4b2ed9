// The expression evaluator: rewrites the operand text until one number is left.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/messages.h"
#include "symbols/rule_input.h"

namespace koble {

constexpr int EvalMalformed = 1;
constexpr int EvalUndefinedSymbol = ErrorCode::SymbolMissing;

// Evaluates an operand: 0, EvalMalformed or 104; value is 0 unless 0 is
// returned. preparedText (optional) receives the PreparedText. It reads the
// run through in only, so whatever it read is recorded.
int EvaluateExpression(RuleInput in, std::string_view operand, std::int32_t& value, SourceText* preparedText = nullptr);
// The same, for a handler that holds the context.
inline int EvaluateExpression(Context& ctx, std::string_view operand, std::int32_t& value,
                              SourceText* preparedText = nullptr) {
    return EvaluateExpression(RuleInput(ctx), operand, value, preparedText);
}

}  // namespace koble
