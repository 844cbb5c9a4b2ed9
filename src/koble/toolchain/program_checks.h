// The checks of the whole program after the final pass: the register widths
// along the flow of control (width_tracker.h), the far calls and the object
// bytes that the ROM header replaces. Their results stay in the state (the
// widths in force at each instruction, tc.widths beside tc.programInfo).
#pragma once

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

void CheckProgram(Context& ctx, ToolchainState& tc);

}  // namespace koble
