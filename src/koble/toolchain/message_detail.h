// The detail that makes a reported error actionable, shown after the legacy
// message text under --diagnostics=gnu: the symbol's name for "Symbol does
// not exist", the file's name when an INCSRC or INCBIN file is missing, the
// mnemonic for "Not a valid operator", the limit for "Branch out of range"
// and "Operand out of range". Worked out from the statement when the error is
// reported, so that no handler needs to say more than its code.
#pragma once

#include <string>

#include "core/context.h"

namespace koble {

// The detail for code in errorClass of the statement being handled; empty
// when there is none. indented: the statement does not begin the line.
std::string MessageDetail(const Context& ctx, int code, int errorClass, bool indented);

// The first name in an operand that is not a defined symbol; empty if none.
std::string UndefinedSymbolIn(const Context& ctx, std::string_view operand);

}  // namespace koble
