/*
 * Routes a statement by its mnemonic row: directives go to DispatchDirective, classes 0 to 19 go
 * through kEncoders wrapped in EncodeRemembered, and other classes run nothing. A nonzero code
 * from the handler takes the place of the label's code.
 */
#include "encoder/dispatch.h"

#include "directives/directives.h"
#include "encoder/encoders.h"
#include "encoder/remembered.h"

namespace koble {

namespace {

// The encoder of each OpcodeClass 0 to 19, in class order.
constexpr EncoderFunction kEncoders[20] = {
    EncodeImplied,       EncodeAccumulatorGroup, EncodeStoreIndex, EncodeShiftRotate, EncodeIncDec,
    EncodeCompareIndex,  EncodeLoadIndex,        EncodeJmp,        EncodeJml,         EncodeJsr,
    EncodeJsl,           EncodeBit,              EncodeBranch,     EncodeBranchLong,  EncodeBlockMove,
    EncodePea,           EncodePei,              EncodeImmediateOnly, EncodeStz,      EncodeTestBits,
};

// An instruction, through the statement's remembered encoding.
int Encode(Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    // The class indexes the array unchecked here; DispatchStatement has already limited it to
    // below 20.
    return EncodeRemembered(ctx, stmt, [&] { return kEncoders[row.opcodeClass](ctx, stmt, row); });
}

}  // namespace

int DispatchStatement(Context& ctx, const Statement& stmt, int labelCode) {
    // Reset for each statement, because the form encoders set the exclusions only once a form is
    // found.
    ctx.encoder.exclusions = SizeExclusions{};
    std::int16_t index = ctx.source.MnemonicIndex;
    // A negative index or one past the last row runs no handler, so labelCode stands.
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
