// Label definition: the first half of the handler for ordinary statements.
#pragma once

#include "core/context.h"

namespace koble {

// Defines what the label field of stmt names. stmt is the handler's own copy:
// an invalid label is cleared and a lone "*" operand of "="/"EQU" replaced.
// May set ctx.source.MnemonicIndex to MnemonicNone. Sets endStatement when
// no handler is to run. Returns the LabelCode.
int ProcessLabelField(Context& ctx, Statement& stmt, bool& endStatement);

}  // namespace koble
