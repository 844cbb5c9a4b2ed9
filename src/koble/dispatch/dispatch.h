// Statement dispatch: hands a statement to the encoder of its OpcodeClass or
// to the directive dispatch.
#pragma once

#include "core/context.h"

namespace koble {

// Dispatches by ctx.source.MnemonicIndex; the result is the handler's code,
// or labelCode when the handler returns 0 or no handler runs.
int DispatchStatement(Context& ctx, const Statement& stmt, int labelCode);

}  // namespace koble
