// The options of the emulator outputs: --sfc[=FILE], --debug-symbols=FILE and
// --debug-symbols-all, and the check that no two outputs of a run are one file.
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

// Ends the run with a run-time error, before anything is written, when an
// emulator output would be the source or another output of the same run.
void RefuseSharedOutputNames(const Context& ctx);

// True when the two output names lead to the same file (an existing file
// by its identity, else by the normalised path).
bool SameOutputFile(std::string_view first, std::string_view second);

}  // namespace koble
