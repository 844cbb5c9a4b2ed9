// The reference evaluator: the text-rewriting evaluator in its plain form,
// for differential tests of the working one (symbols/expression.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/source_text.h"

namespace koble::reference {

// Same contract as koble::EvaluateExpression.
int EvaluateExpression(Context& ctx, std::string_view operand, std::int32_t& value, SourceText* preparedText = nullptr);

}  // namespace koble::reference
