/*
 * Encodes an instruction without operand as its opcode alone; a superfluous operand still yields
 * that byte, along with NoOperandNeeded.
 */
#include "core/messages.h"
#include "encoder/encoders.h"

namespace koble {

int EncodeImplied(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    in.Output().StatementBytes[0] = row.baseOpcode;
    in.Output().byteCount = 1;
    return stmt.operand.empty() ? 0 : ErrorCode::NoOperandNeeded;
}

}  // namespace koble
