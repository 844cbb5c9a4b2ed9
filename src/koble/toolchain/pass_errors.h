// The errors of the passes before the final one, for the modern channels.
// The legacy console writes an error in every pass that meets it; standard
// error and --strict's status take each once: an error the final pass meets
// again at the same statement is reported by that pass, one that only an
// earlier pass met (a symbol defined twice is found in pass 1 only) is
// reported when the final pass reaches its statement, or at its end. A
// pass-1 message that a forward reference explains is no error here.
#pragma once

#include <string_view>

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// ReportError wrote text (empty: none) for code of errorClass.
void NotePassError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text);
// The statement was handled (every pass): its label's first definition is
// kept for the note of a later one; in the final pass the held errors of its
// place that it did not repeat are given.
void PassErrorsAtStatementDone(Context& ctx, ToolchainState& tc);
// A pass begins; the final pass has ended (the held errors of places it did
// not reach are given).
void PassErrorsAtPassBegins(ToolchainState& tc);
void PassErrorsAtFinalPassEnd(Context& ctx, ToolchainState& tc);

}  // namespace koble
