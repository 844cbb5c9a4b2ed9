// The detail that makes a reported error actionable, shown after the legacy
// message text under --diagnostics=gnu: the symbol's name for "Symbol does
// not exist", the file's name when an INCSRC or INCBIN file is missing, the
// mnemonic for "Not a valid operator", the limit for "Branch out of range"
// and "Operand out of range". Worked out from the statement when the error is
// reported, so that no handler needs to say more than its code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace koble {

// The detail for code in errorClass of the statement being handled; empty
// when there is none. indented: the statement does not begin the line.
std::string MessageDetail(const Context& ctx, int code, int errorClass, bool indented);

// Where a name stands in an operand.
struct NameInOperand {
    std::size_t offset = 0;
    std::size_t length = 0;
};
// The names in an operand that the evaluator would look up as symbols, in
// order: not numbers, quoted texts, keyword operators or index registers.
std::vector<NameInOperand> SymbolNamesIn(std::string_view operand);

// The first name in an operand that is not a defined symbol; empty if none.
std::string UndefinedSymbolIn(const Context& ctx, std::string_view operand);

}  // namespace koble
