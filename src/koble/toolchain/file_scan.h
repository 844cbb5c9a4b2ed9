// The checks of a whole source file for the opt-in warnings: a byte-order
// mark at its start and lines cut at 255 characters. Each file is scanned
// once per run, when it is first read in the final pass.
#pragma once

#include <string_view>

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// Scans the source file opened as name, if a warning that needs it is on.
void ScanSourceFile(Context& ctx, ToolchainState& tc, std::string_view name);

}  // namespace koble
