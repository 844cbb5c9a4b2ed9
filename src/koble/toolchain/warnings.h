// Giving the opt-in warnings of --warnings: always on standard error, in the
// form "FILE:LINE:COLUMN: warning: TEXT [-Wname]" ("koble: warning: ..." for
// the command line), never on the console or in the ErrorListing. The same
// warning at the same place is given once per run.
#pragma once

#include <string_view>
#include <vector>

#include "core/context.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// True when --warnings is on and w is not switched off.
inline bool WarningOn(const ToolchainState& tc, Warning w) {
    return tc.options.warnings && tc.options.enabledWarnings.test(WarningIndex(w));
}

// Gives w at locus (empty file: the command line) unless it was given there
// before; true when given (its notes may follow).
bool Warn(Context& ctx, ToolchainState& tc, Warning w, const SourceLocus& locus, std::string_view text,
          std::vector<Diagnostic> notes = {});
// Gives w at the statement being handled.
bool WarnAtStatement(Context& ctx, ToolchainState& tc, Warning w, std::string_view text);

}  // namespace koble
