// Encoding through the statement's observer: an instruction or a data list
// whose encoding follows from its fields and what its evaluations read.
#pragma once

#include "core/context.h"
#include "core/reuse_observer.h"

namespace koble {

// Runs encode, which fills StatementBytes and byteCount from the statement's
// fields and its operand evaluations alone and returns a code, or lets the
// observer replay what it gave before while that still holds. A statement
// without operand is remembered too: then a later pass replays it without
// its handler.
template <typename Encode>
int EncodeObserved(Context& ctx, const Statement& /*stmt*/, Encode&& encode) {
    ReuseObserver* const observer = ctx.observer;
    if (observer == nullptr) return encode();
    int code = 0;
    if (observer->ReplayOrBeginEncoding(ctx, code)) return code;
    code = encode();
    observer->EndEncoding(ctx, code);
    return code;
}

}  // namespace koble
