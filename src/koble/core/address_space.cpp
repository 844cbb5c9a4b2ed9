/*
 * Follows a statement's end address outward through the open BASE blocks to see that each step
 * stays in the address space, and cancels the statement's output when one does not.
 */
#include "core/address_space.h"

#include <cstddef>

#include "core/messages.h"

namespace koble {

bool AdvanceFits(const Context& ctx, std::int64_t advance) {
    if (advance == 0) return true;
    const DirectiveState& dir = ctx.directives;
    std::int64_t at = static_cast<std::int64_t>(ctx.location.LocationCounter) + advance;
    // $00FFFF plus 1 is $010000, which becomes $018000; $FFFFFF plus 1 becomes $1008000 and is
    // refused.
    if (dir.BaseDepth == 0 && (at & 0x8000) == 0) at |= 0x8000;  // the bank rule
    if (at < 0 || at > kHighestAddress) return false;
    // Where END would take each enclosing block of this pass, innermost first.
    for (int i = dir.BaseDepth - 1; i >= dir.carriedBaseDepth; --i) {
        const BaseEntry& entry = dir.BaseStack[static_cast<std::size_t>(i)];
        // With base $7E0000 and resume address $018000, $7E0010 becomes $018010.
        at = entry.resumeAddress + (at - entry.baseAddress);
        if (at < 0 || at > kHighestAddress) return false;
    }
    return true;
}

int KeepWithinAddressSpace(Context& ctx, int code) {
    if (AdvanceFits(ctx, ctx.output.byteCount)) return code;
    ctx.output.byteCount = 0;
    return ErrorCode::OperandOutOfRange;
}

}  // namespace koble
