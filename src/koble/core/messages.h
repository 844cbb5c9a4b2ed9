// The message catalogue and the one report path: every code a statement can
// end with, its text, and the routines that write a line to the console and
// the ErrorListing.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace koble {

// The codes of the splitter class: name, code, text.
#define KOBLE_SPLITTER_MESSAGES(X)                 \
    X(MissingQuotationMark, 1, "Missing quotation mark") \
    X(TooManyFields, 2, "Too many fields in statement")  \
    X(IllegalForcedType, 3, "Illegal forced type")       \
    X(NotValidOperator, 4, "Not a valid operator")

// The codes of the handler class. 100, 104 and 106 get more words when
// written (see ErrorMessageText); 100 is the only fatal code.
#define KOBLE_HANDLER_MESSAGES(X)                                   \
    X(SymbolOverflow, 100, "Overflow in symbols, maximum symbols=")  \
    X(SymbolExists, 101, "Symbol already exists, overwriting")      \
    X(BadOperand, 102, "Bad operand")                               \
    X(InvalidSymbolName, 103, "Invalid symbol name")                \
    X(SymbolMissing, 104, "Symbol does not exist")                  \
    X(NoOperandNeeded, 105, "No operand needed")                    \
    X(BranchOutOfRange, 106, "Branch out of range")                 \
    X(NoOperand, 107, "No operand in statment")                     \
    X(OperandOutOfRange, 108, "Operand out of range")               \
    X(IllegalAddressingMode, 109, "Illegal addressing mode")        \
    X(InvalidCharacter, 150, "Invalid character in statement")      \
    X(InterruptTableError, 175, "Error in interrupt definition table") \
    X(UnableToAppendBinary, 200, "Unable to append binary file")    \
    X(UnableToAppendSource, 210, "Unable to append source file")

namespace SplitterCode {
#define KOBLE_CODE(name, code, text) inline constexpr int name = code;
KOBLE_SPLITTER_MESSAGES(KOBLE_CODE)
#undef KOBLE_CODE
}  // namespace SplitterCode

namespace ErrorCode {
#define KOBLE_CODE(name, code, text) inline constexpr int name = code;
KOBLE_HANDLER_MESSAGES(KOBLE_CODE)
#undef KOBLE_CODE
}  // namespace ErrorCode

// The directive dispatch's answer to a class-255 word it does not know (END
// outside its blocks, DCB.W): the splitter's code 4 given as a handler
// code, which has no message of its own.
inline constexpr int UnknownDirective = SplitterCode::NotValidOperator;

enum ErrorClass { SplitterClass = 1, HandlerClass = 2 };

// Writes text and a line end to the console, then to the ErrorListing (when open).
void WriteMessage(Context& ctx, std::string_view text);
// Writes text and a line end to the console only.
void WriteConsole(Context& ctx, std::string_view text);
// "Error in L.S/N: " for the current statement.
SourceText ErrorPrefix(const Context& ctx);
// The message text of a code in a class; empty when no line is to be written.
SourceText ErrorMessageText(const Context& ctx, int code, int errorClass);
// Writes prefix + message (if any); returns 100 for code 100, else 0.
int ReportError(Context& ctx, std::string_view prefix, int code, int errorClass);

}  // namespace koble
