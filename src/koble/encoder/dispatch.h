// Statement dispatch: hands a statement to the encoder of its OpcodeClass or
// to the directive dispatch.
#pragma once

#include "driver/context.h"
#include "encoder/mnemonic_table.h"

namespace koble {

// An encoder: the statement's own copy of the fields and its row in; writes
// ctx.source.StatementBytes and byteCount; returns a handler-class code.
using EncoderFunction = int (*)(Context& ctx, const Statement& stmt, const MnemonicRow& row);

// Dispatches by ctx.source.MnemonicIndex; the result is the handler's code,
// or labelCode when the handler returns 0 or no handler runs.
int DispatchStatement(Context& ctx, const Statement& stmt, int labelCode);

// Class 0.
int EncodeImplied(Context& ctx, const Statement& stmt, const MnemonicRow& row);

}  // namespace koble
