// The encoders of OpcodeClass 0 to 19 (implied, data group and control group).
#pragma once

#include "core/context.h"
#include "core/mnemonic_table.h"

namespace koble {

// An encoder: the statement's own copy of the fields and its row in; writes
// ctx.output.StatementBytes and byteCount; returns a handler-class code.
using EncoderFunction = int (*)(Context& ctx, const Statement& stmt, const MnemonicRow& row);

int EncodeImplied(Context& ctx, const Statement& stmt, const MnemonicRow& row);  // 0

int EncodeAccumulatorGroup(Context& ctx, const Statement& stmt, const MnemonicRow& row);  // 1
int EncodeStoreIndex(Context& ctx, const Statement& stmt, const MnemonicRow& row);        // 2
int EncodeShiftRotate(Context& ctx, const Statement& stmt, const MnemonicRow& row);       // 3
int EncodeIncDec(Context& ctx, const Statement& stmt, const MnemonicRow& row);            // 4
int EncodeCompareIndex(Context& ctx, const Statement& stmt, const MnemonicRow& row);      // 5
int EncodeLoadIndex(Context& ctx, const Statement& stmt, const MnemonicRow& row);         // 6
int EncodeJmp(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 7
int EncodeJml(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 8
int EncodeJsr(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 9
int EncodeJsl(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 10
int EncodeBit(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 11
int EncodeBranch(Context& ctx, const Statement& stmt, const MnemonicRow& row);            // 12
int EncodeBranchLong(Context& ctx, const Statement& stmt, const MnemonicRow& row);        // 13
int EncodeBlockMove(Context& ctx, const Statement& stmt, const MnemonicRow& row);         // 14
int EncodePea(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 15
int EncodePei(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 16
int EncodeImmediateOnly(Context& ctx, const Statement& stmt, const MnemonicRow& row);     // 17
int EncodeStz(Context& ctx, const Statement& stmt, const MnemonicRow& row);               // 18
int EncodeTestBits(Context& ctx, const Statement& stmt, const MnemonicRow& row);          // 19

}  // namespace koble
