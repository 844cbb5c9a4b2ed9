// The checks of each statement for the opt-in warnings: the numbers of its
// operand, its names, the header area, and its instruction for the checks
// of the whole program (program_checks.h).
#pragma once

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// A pass begins (the final pass records its program anew).
void BeginStatementChecks(Context& ctx, ToolchainState& tc);
// A statement begins (where the ObjectFile stands).
void StatementBeginsChecks(Context& ctx, ToolchainState& tc);
// After a statement was handled and its error reported, before the
// LocationCounter advances: code is its result (0 for none), handled false
// when the splitter's error kept it from its handler.
void CheckStatement(Context& ctx, ToolchainState& tc, int code, bool handled);

}  // namespace koble
