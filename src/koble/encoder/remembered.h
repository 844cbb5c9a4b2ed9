// Encoding through a statement's remembered encoding (see encoding_memo.h),
// for the instructions and the data lists.
#pragma once

#include "driver/context.h"

namespace koble {

// Runs encode, which fills StatementBytes and byteCount from the statement's
// fields and its operand evaluations alone and returns a code, or replays
// what it gave before while that still holds; then remembers the result. A
// statement without operand costs less to encode than to replay.
template <typename Encode>
int EncodeRemembered(Context& ctx, const Statement& stmt, Encode&& encode) {
    EncodingMemo::Ref* const head = ctx.encoder.memoHead;
    if (head == nullptr || stmt.operand.empty()) return encode();
    int code = 0;
    if (*head != 0 && ctx.encoder.memo.Replay(*head, ctx, code)) return code;
    const std::int32_t locationCounter = ctx.driver.LocationCounter;
    SymbolReads reads;
    ctx.symbols.statementReads = &reads;
    ctx.encoder.readLocation = false;
    // The encoding is remembered whole: its evaluations need not be as well
    // (and a remembered evaluation, not looked up again, would tell no reads).
    EvaluationMemo::Ref* const evaluations = ctx.symbols.memoLink;
    ctx.symbols.memoLink = nullptr;
    code = encode();
    ctx.symbols.memoLink = evaluations;
    ctx.symbols.statementReads = nullptr;
    *head = ctx.encoder.memo.Store(*head, locationCounter, code, ctx, reads);
    return code;
}

}  // namespace koble
