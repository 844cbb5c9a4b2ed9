// The options of the emulator outputs: --sfc[=FILE], --debug-symbols=FILE and
// --debug-symbols-all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "toolchain/toolchain_options.h"

namespace koble {

// Sets the emulator options of ctx.run.options from the command line's
// (--sfc alone names BASE.sfc).
void ReadOutputOptions(Context& ctx, std::string_view baseName, const ToolchainOptions& given);

}  // namespace koble
