#include "encoder/dispatch.h"

#include "directives/directives.h"
#include "encoder/encoders.h"

namespace koble {

namespace {

// The encoder of each OpcodeClass 0 to 19, in class order.
constexpr EncoderFunction kEncoders[20] = {
    EncodeImplied,       EncodeAccumulatorGroup, EncodeStoreIndex, EncodeShiftRotate, EncodeIncDec,
    EncodeCompareIndex,  EncodeLoadIndex,        EncodeJmp,        EncodeJml,         EncodeJsr,
    EncodeJsl,           EncodeBit,              EncodeBranch,     EncodeBranchLong,  EncodeBlockMove,
    EncodePea,           EncodePei,              EncodeImmediateOnly, EncodeStz,      EncodeTestBits,
};

// An instruction: replayed from the statement's remembered encoding while
// that still holds, else encoded. Encodings are remembered from pass 2 on:
// in pass 1 forward references still move the sizes and addresses. An
// instruction without operand costs less to encode than to replay.
int Encode(Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    const EncoderFunction encoder = kEncoders[row.opcodeClass];
    EncodingMemo::Ref* const head = ctx.encoder.memoHead;
    if (head == nullptr || stmt.operand.empty()) return encoder(ctx, stmt, row);
    int code = 0;
    if (*head != 0 && ctx.encoder.memo.Replay(*head, ctx, code)) return code;
    if (ctx.driver.PassNumber < 2) return encoder(ctx, stmt, row);
    const std::int32_t locationCounter = ctx.driver.LocationCounter;
    StatementReads reads;
    ctx.symbols.statementReads = &reads;
    code = encoder(ctx, stmt, row);
    ctx.symbols.statementReads = nullptr;
    *head = ctx.encoder.memo.Store(*head, locationCounter, code, ctx, reads);
    return code;
}

}  // namespace

int DispatchStatement(Context& ctx, const Statement& stmt, int labelCode) {
    ctx.encoder.exclusions = SizeExclusions{};
    std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= MnemonicRowCount) return labelCode;
    const MnemonicRow& row = MnemonicTable[static_cast<std::size_t>(index)];
    int code = 0;
    if (row.opcodeClass == DirectiveClass)
        code = DispatchDirective(ctx, stmt);
    else if (row.opcodeClass < 20)
        code = Encode(ctx, stmt, row);
    return code != 0 ? code : labelCode;
}

int EncodeImplied(Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    ctx.source.StatementBytes[0] = row.baseOpcode;
    ctx.source.byteCount = 1;
    return stmt.operand.empty() ? 0 : 105;
}

}  // namespace koble
