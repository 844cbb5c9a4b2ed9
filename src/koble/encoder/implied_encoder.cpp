/*
 * Encodes an instruction that takes no operand; the opcode byte is written even when an operand is
 * present.
 */
#include "core/messages.h"
#include "encoder/encoders.h"

namespace koble {

int EncodeImplied(Context& ctx, const Statement& stmt, const MnemonicRow& row) {
    ctx.output.StatementBytes[0] = row.baseOpcode;
    ctx.output.byteCount = 1;
    return stmt.operand.empty() ? 0 : ErrorCode::NoOperandNeeded;
}

}  // namespace koble
