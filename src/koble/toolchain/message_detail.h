// What makes a reported error actionable, for the reports of --diagnostics=:
// the modern text of the message with its particulars (the value and the
// range allowed in the source's notation, the branch distance and how far
// it is too far, the symbol's name, the file name as written with the
// system's reason and the paths tried) and the token at fault. Worked out
// from the statement when the error is reported, so that no handler needs
// to say more than its code; the texts are the catalogue's forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "toolchain/source_lines.h"

namespace koble {

struct MessageFacts {
    std::string message;
    // The token at fault, in the prepared line of the layout (npos: none
    // known; the statement's first character stands for it).
    std::size_t tokenAt = std::string_view::npos;
    std::size_t tokenSize = 0;
    // Notes at the same place (the paths tried).
    std::vector<std::string> notes;
};

// The facts for code in errorClass of the statement being handled, laid out
// in its line as read.
MessageFacts DescribeError(Context& ctx, int code, int errorClass, const LineStatement& layout,
                           std::string_view lineAsRead);

// Where a name stands in an operand.
struct NameInOperand {
    std::size_t offset = 0;
    std::size_t length = 0;
};
// The names in an operand that the evaluator would look up as symbols, in
// order: not numbers, quoted texts, keyword operators or index registers.
std::vector<NameInOperand> SymbolNamesIn(std::string_view operand);

// The first name in an operand that is not a defined symbol; empty if none.
// at (optional) receives its offset in the operand.
std::string UndefinedSymbolIn(const Context& ctx, std::string_view operand, std::size_t* at = nullptr);

}  // namespace koble
