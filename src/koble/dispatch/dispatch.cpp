/*
 * Routes one statement to the code that handles its mnemonic. The index found earlier for the
 * mnemonic picks a row of MnemonicTable, and the row's class picks either the directive dispatch
 * or an entry of kEncoders. Encoders run through EncodeObserved, directives directly.
 */
#include "dispatch/dispatch.h"

#include "core/encode_observed.h"
#include "core/mnemonic_table.h"
#include "directives/directives.h"
#include "encoder/encoders.h"

namespace koble {

namespace {

// The encoder of each OpcodeClass 0 to 19, in class order.
constexpr EncoderFunction kEncoders[20] = {
    EncodeImplied,    EncodeAccumulatorGroup,
    EncodeStoreIndex, EncodeShiftRotate,
    EncodeIncDec,     EncodeCompareIndex,
    EncodeLoadIndex,  EncodeJmp,
    EncodeJml,        EncodeJsr,
    EncodeJsl,        EncodeBit,
    EncodeBranch,     EncodeBranchLong,
    EncodeBlockMove,  EncodePea,
    EncodePei,        EncodeImmediateOnly,
    EncodeStz,        EncodeTestBits,
};

// An instruction, through the statement's observer; the encoder is given
// only what the memo records.
int Encode(Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    // The table index is not checked here: DispatchStatement calls this for classes below 20 only,
    // the size of kEncoders.
    return EncodeObserved(ctx, stmt, [&] { return kEncoders[row.opcodeClass](RuleInput(ctx), stmt, row); });
}

}  // namespace

int DispatchStatement(Context& ctx, const Statement& stmt, int labelCode) {
    // Reset ahead of the early return, so that no statement starts with the exclusions of the one
    // before.
    ctx.encoder.exclusions = SizeExclusions{};
    std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= kMnemonicRowCount) return labelCode;
    const MnemonicRow& row = MnemonicTable[static_cast<std::size_t>(index)];
    int code = 0;
    if (row.opcodeClass == kDirectiveClass)
        code = DispatchDirective(ctx, stmt);
    else if (row.opcodeClass < 20)
        code = Encode(ctx, stmt, row);
    // A handler's code hides the label's code; the label's code shows through when the handler
    // succeeded.
    return code != 0 ? code : labelCode;
}

}  // namespace koble
