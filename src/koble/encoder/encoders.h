// The encoders of OpcodeClass 0 to 19 (implied, data group and control group).
#pragma once

#include "core/mnemonic_table.h"
#include "core/statement.h"
#include "symbols/rule_input.h"

namespace koble {

// An encoder: the statement's own copy of the fields and its row in, and what
// it may read of the run; writes the output's StatementBytes and byteCount;
// returns a handler-class code.
using EncoderFunction = int (*)(RuleInput in, const Statement& stmt, const MnemonicRow& row);

int EncodeImplied(RuleInput in, const Statement& stmt, const MnemonicRow& row);  // 0

int EncodeAccumulatorGroup(RuleInput in, const Statement& stmt, const MnemonicRow& row);  // 1
int EncodeStoreIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row);        // 2
int EncodeShiftRotate(RuleInput in, const Statement& stmt, const MnemonicRow& row);       // 3
int EncodeIncDec(RuleInput in, const Statement& stmt, const MnemonicRow& row);            // 4
int EncodeCompareIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row);      // 5
int EncodeLoadIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row);         // 6
int EncodeJmp(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 7
int EncodeJml(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 8
int EncodeJsr(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 9
int EncodeJsl(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 10
int EncodeBit(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 11
int EncodeBranch(RuleInput in, const Statement& stmt, const MnemonicRow& row);            // 12
int EncodeBranchLong(RuleInput in, const Statement& stmt, const MnemonicRow& row);        // 13
int EncodeBlockMove(RuleInput in, const Statement& stmt, const MnemonicRow& row);         // 14
int EncodePea(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 15
int EncodePei(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 16
int EncodeImmediateOnly(RuleInput in, const Statement& stmt, const MnemonicRow& row);     // 17
int EncodeStz(RuleInput in, const Statement& stmt, const MnemonicRow& row);               // 18
int EncodeTestBits(RuleInput in, const Statement& stmt, const MnemonicRow& row);          // 19

}  // namespace koble
