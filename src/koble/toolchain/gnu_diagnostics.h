// Diagnostics in the GNU form that editors, CI logs and problem matchers
// read: "FILE:LINE:COLUMN: error: TEXT" (and "warning:") on standard error,
// coloured as GCC colours them when standard error is a terminal. The
// legacy console and ErrorListing lines are not touched by any of this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "toolchain/diagnostic_record.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// A file name as diagnostics and the depfile show it: the real name on
// disk after the DOS name rules, relative to the current folder when it
// lies inside it.
std::string DisplayName(const Context& ctx, const ToolchainState& tc, std::string_view openedName);
// DisplayName, worked out once per file of a run.
const std::string& ShownName(const Context& ctx, ToolchainState& tc, std::string_view openedName);
// Where statement number statement (0-based) of a line of the file opened as
// openedName begins, with the line as read.
SourceLocus LocusAt(const Context& ctx, ToolchainState& tc, std::string_view openedName, std::int32_t line,
                    std::uint32_t statement);
// Where the statement being handled begins (with its line as read).
SourceLocus StatementLocus(Context& ctx, ToolchainState& tc);
// The place of the statement being handled, kept for later, and its locus then.
PlaceRef CurrentPlace(const Context& ctx, ToolchainState& tc);
SourceLocus LocusOf(const Context& ctx, ToolchainState& tc, const PlaceRef& place);
// The INCSRC statements that led to the file of the statement being
// handled, innermost first.
std::vector<SourceLocus> IncludeChain(Context& ctx, ToolchainState& tc);

// Gives one diagnostic (see EmitDiagnostic); optionName (a warning's name)
// is its rule and shown as " [-Wname]".
void WriteDiagnostic(Context& ctx, ToolchainState& tc, const SourceLocus& locus, DiagnosticKind kind,
                     std::string_view text, std::string_view optionName = {});

// A note that belongs to a diagnostic: a related place.
Diagnostic NoteAt(const SourceLocus& locus, std::string text);

// The record of the message text that ReportError wrote for code at the
// statement being handled, with its detail.
Diagnostic ReportedError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text);
// After ReportError wrote the legacy line text (empty: none) for a code:
// with --diagnostics=gnu, the same message with its detail (and notes), for
// the final pass and for a fatal stop.
void EchoReportedError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text,
                       std::vector<Diagnostic> notes = {});
// After the evaluator wrote "Division by zero".
void EchoDivisionByZero(Context& ctx, ToolchainState& tc);

}  // namespace koble
