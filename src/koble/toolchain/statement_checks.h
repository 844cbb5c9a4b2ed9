// The checks of each statement for the opt-in warnings: the numbers of its
// operand and the register widths of its immediates.
#pragma once

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// A pass begins (the register widths are unknown again).
void BeginStatementChecks(ToolchainState& tc);
// After a statement was handled and its error reported, before the
// LocationCounter advances: code is its result (0 for none), handled false
// when the splitter's error kept it from its handler.
void CheckStatement(Context& ctx, ToolchainState& tc, int code, bool handled);

}  // namespace koble
