// Directives: the directive dispatch and the handlers it calls, the
// interrupt-table line handler and the BASE-end check.
#pragma once

#include "core/context.h"

namespace koble {

// The directive dispatch for a statement whose row has OpcodeClass 255.
int DispatchDirective(Context& ctx, const Statement& stmt);
// Every statement while InterruptTableMode is on.
int InterruptTableLine(Context& ctx, const Statement& stmt);
// Every accepted statement while a BASE block is open: 1 when it was the END
// that closed a block, else 0.
int BaseEndCheck(Context& ctx, const Statement& stmt);

}  // namespace koble
