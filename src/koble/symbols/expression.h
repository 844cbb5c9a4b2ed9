// The expression evaluator: rewrites the operand text until one number is left.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/messages.h"

namespace koble {

constexpr int EvalMalformed = 1;
constexpr int EvalUndefinedSymbol = ErrorCode::SymbolMissing;

// Evaluates an operand: 0, EvalMalformed or 104; value is 0 unless 0 is
// returned. preparedText (optional) receives the PreparedText.
int EvaluateExpression(Context& ctx, std::string_view operand, std::int32_t& value, SourceText* preparedText = nullptr);

}  // namespace koble
