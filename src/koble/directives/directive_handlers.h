// The directive handlers behind DispatchDirective, shared inside the
// directives folder only. Each one follows the statement handler contract:
// the statement's fields in; ctx.output.StatementBytes, byteCount and
// DirectOutput out; a handler-class code as result.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/messages.h"
#include "core/source_text.h"

namespace koble {

using DirectiveHandler = int (*)(Context& ctx, const Statement& stmt);

// DCB, DCW, DCD: a list of expressions and texts widened to 1, 2 or 4 bytes.
int DefineBytes(Context& ctx, const Statement& stmt);
int DefineWords(Context& ctx, const Statement& stmt);
int DefineLongWords(Context& ctx, const Statement& stmt);
// DSB, DSW, DSD: a counted run of zero bytes, words or long words.
int ReserveBytes(Context& ctx, const Statement& stmt);
int ReserveWords(Context& ctx, const Statement& stmt);
int ReserveLongWords(Context& ctx, const Statement& stmt);

// ORG, PAD, BASE.
int SetOrigin(Context& ctx, const Statement& stmt);
int PadToBank(Context& ctx, const Statement& stmt);
int OpenBaseBlock(Context& ctx, const Statement& stmt);

// INCBIN, INCSRC.
int IncludeBinary(Context& ctx, const Statement& stmt);
int IncludeSource(Context& ctx, const Statement& stmt);

// NAME, VERSION, COUNTRY.
int SetTitle(Context& ctx, const Statement& stmt);
int SetVersion(Context& ctx, const Statement& stmt);
int SetCountry(Context& ctx, const Statement& stmt);

// The text inside a quoted operand: when it begins with a quote character,
// its first and last characters go, whatever the last one is.
SourceText UnquotedOperand(std::string_view operand);

}  // namespace koble
