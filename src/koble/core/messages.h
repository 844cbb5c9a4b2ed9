// The message catalogue and the one report path: every code a statement can
// end with, its text, and the routines that write a line to the console and
// the ErrorListing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "core/context.h"

namespace koble {

// The message catalogue. Each row: the name, the code, the legacy text (the
// console and the ErrorListing, byte for byte as ever), then for the
// reports of --diagnostics= the rule's name, its modern text without the
// particulars of one statement, and its help. The modern texts with the
// particulars (the value and the range, the name, the file and the paths
// tried) are the forms of KOBLE_MESSAGE_FORMS below, each belonging to one
// of these rows.

// The codes of the splitter class.
#define KOBLE_SPLITTER_MESSAGES(X)                                                                       \
    X(MissingQuotationMark, 1, "Missing quotation mark", "missing-quote", "a quoted text is not closed", \
      "Close the quote on the same line, and do not put the other quotation mark inside a quoted text.") \
    X(TooManyFields, 2, "Too many fields in statement", "too-many-fields",                               \
      "more fields than label, mnemonic, operand and comment",                                           \
      "A blank ends the operand: remove the blanks from it (use << >> & | .MOD. .XOR. for the keyword "  \
      "operators) and begin a comment with ';'.")                                                        \
    X(IllegalForcedType, 3, "Illegal forced type", "size-suffix", "unknown size suffix on a mnemonic",   \
      "A mnemonic may end in .B, .W, .L or .V only.")                                                    \
    X(NotValidOperator, 4, "Not a valid operator", "unknown-mnemonic", "unknown mnemonic or directive",  \
      "Correct the mnemonic; COP and WDM are not assembled, write them as DB bytes.")

// The codes of the handler class. 100, 104 and 106 get more words when
// written (see ErrorMessageText); 100 is the only fatal code.
#define KOBLE_HANDLER_MESSAGES(X)                                                                                   \
    X(SymbolOverflow, 100, "Overflow in symbols, maximum symbols=", "symbol-overflow",                              \
      "too many symbols: the table holds 8192",                                                                     \
      "The assembly stops here. Use fewer symbols, for example anonymous labels for local loops.")                  \
    X(SymbolExists, 101, "Symbol already exists, overwriting", "symbol-redefined", "a symbol is defined again",     \
      "The later definition wins from there on. Rename one of the two.")                                            \
    X(BadOperand, 102, "Bad operand", "bad-operand", "the operand cannot be evaluated",                             \
      "ORG, PAD and BASE need a value known in the first pass; a constant's expression must name defined "          \
      "symbols only.")                                                                                              \
    X(InvalidSymbolName, 103, "Invalid symbol name", "invalid-symbol-name",                                         \
      "a label with a character other than A-Z, 0-9 and _",                                                         \
      "Rename the label; the label is dropped and an = or EQU defines nothing.")                                    \
    X(SymbolMissing, 104, "Symbol does not exist", "undefined-symbol", "a symbol is not defined",                   \
      "Define the symbol or correct its spelling (only the first 18 characters count).")                            \
    X(NoOperandNeeded, 105, "No operand needed", "unexpected-operand", "an instruction without operand has one",    \
      "Remove the operand; a comment begins with ';'.")                                                             \
    X(BranchOutOfRange, 106, "Branch out of range", "branch-out-of-range", "a branch target is too far away",       \
      "A branch reaches 128 bytes back and 127 forward from the next instruction (BRL: 32768 and 32767). Use "      \
      "BRL, or a JMP around the inverted branch.")                                                                  \
    X(NoOperand, 107, "No operand in statment", "missing-operand", "an instruction or directive has no operand",    \
      "Add the operand.")                                                                                           \
    X(OperandOutOfRange, 108, "Operand out of range", "value-out-of-range", "a value does not fit",                 \
      "Check the value against the range the form allows: write #$FFFF rather than #-1, split long data lists, "    \
      "keep code and data within $000000 to $FFFFFF.")                                                              \
    X(IllegalAddressingMode, 109, "Illegal addressing mode", "addressing-mode",                                     \
      "the instruction has no such addressing mode",                                                                \
      "See the form tables of the language reference for the forms each instruction has.")                          \
    X(InvalidCharacter, 150, "Invalid character in statement", "invalid-character",                                 \
      "an invalid character in the statement", "Remove the character.")                                             \
    X(InterruptTableError, 175, "Error in interrupt definition table", "interrupt-table",                           \
      "a line of the interrupt table is not KEYWORD = value or END",                                                \
      "Close the table with END, and put comments behind table lines, not on lines of their own.")                  \
    X(UnableToAppendBinary, 200, "Unable to append binary file", "incbin-open", "the INCBIN file cannot be opened", \
      "Check the name, which is used as written; add the file's folder with -I.")                                   \
    X(UnableToAppendSource, 210, "Unable to append source file", "incsrc-open", "the INCSRC file cannot be opened", \
      "Check the name and the nesting (8 files at most, one inside the other); add the file's folder with -I.")

// The modern texts of the legacy codes 1 and 4 of the handler class, which
// have no legacy text of their own and print "Unknown error #" and the code.
#define KOBLE_UNNAMED_MESSAGES(X)                                                                               \
    X(MalformedExpression, 1, "", "malformed-expression", "the expression is malformed",                        \
      "Balance the parentheses, begin a group with a value (write (0-3) for (-3)) and define the symbols used " \
      "inside parentheses before they are used.")                                                               \
    X(UnusedDirective, 4, "", "directive-out-of-place", "a directive word that does nothing here",              \
      "Remove a stray END, and write a directive in full and without a size suffix.")                           \
    X(UnknownCode, 0, "", "unknown-error", "an error without a message of its own",                             \
      "This points to a fault in koble: please report it.")

// The other lines the reports of --diagnostics= give: the evaluator's
// warning and the run-time error (a failed file operation), whose legacy
// form is the line "koble: runtime error: ..." on standard error.
#define KOBLE_OTHER_MESSAGES(X)                                                                                     \
    X(DivisionByZero, true, "Division by zero", "division-by-zero", "division by zero",                             \
      "The right operand of / or .MOD. is 0; that operation gives 0 and the rest of the expression is worked out.") \
    X(RuntimeError, false, "koble: runtime error: ", "runtime-error", "a file operation failed",                    \
      "The run stops at once and keeps the earlier outputs; the message names the operation, the file and the "     \
      "system's reason.")

// The modern texts with the particulars of one statement. {} stands for the
// next particular, in order. Each form belongs to the rule of its row.
#define KOBLE_MESSAGE_FORMS(X)                                                                                 \
    X(QuoteNotClosed, "missing-quote", "missing terminating {} character")                                     \
    X(FieldsBlank, "too-many-fields", "unexpected '{}' after the operand: a blank ends the operand field")     \
    X(SuffixUnknown, "size-suffix", "unknown size suffix '{}' on '{}': .B, .W, .L or .V")                      \
    X(MnemonicUnknown, "unknown-mnemonic", "unknown mnemonic or directive '{}'")                               \
    X(SymbolsFull, "symbol-overflow", "too many symbols: '{}' would be symbol 8193, the table holds 8192")     \
    X(SymbolAgain, "symbol-redefined", "'{}' is defined again: the new value replaces the old one")            \
    X(OperandNotKnown, "bad-operand", "the operand of {} cannot be evaluated: {}")                             \
    X(OperandBad, "bad-operand", "the operand '{}' cannot be evaluated")                                       \
    X(LabelInvalid, "invalid-symbol-name", "invalid symbol name '{}': '{}' is not one of A-Z, 0-9 and _")      \
    X(SymbolUndefined, "undefined-symbol", "'{}' is not defined")                                              \
    X(OperandNotTaken, "unexpected-operand", "'{}' takes no operand, but '{}' is given")                       \
    X(BranchTooFar, "branch-out-of-range",                                                                     \
      "branch to {} is out of range: {} bytes from the next instruction, "                                     \
      "{} bytes too far (range {} to +{})")                                                                    \
    X(BranchLimit, "branch-out-of-range", "branch target out of range: {}")                                    \
    X(OperandMissing, "missing-operand", "'{}' needs an operand")                                              \
    X(ValueRange, "value-out-of-range", "{} {} is out of range for {} ({} to {})")                             \
    X(ValueNoWidth, "value-out-of-range", "{} {} fits none of the sizes of this form ({} to {})")              \
    X(ListTooLong, "value-out-of-range", "the data list makes more than the 256 bytes one statement may hold") \
    X(AddressSpaceEnd, "value-out-of-range", "the statement would carry the address past $FFFFFF")             \
    X(OrgBackwards, "value-out-of-range", "ORG {} lies behind the current address {}")                         \
    X(OrgLowerHalf, "value-out-of-range", "ORG {} lies in the lower half of a bank ($0000 to $7FFF)")          \
    X(PadBehind, "value-out-of-range", "PAD {} lies behind the current address {}")                            \
    X(PadLastBank, "value-out-of-range", "PAD without operand in bank $FF: there is no next bank")             \
    X(ModeUnknown, "addressing-mode", "'{}' has no addressing mode '{}'")                                      \
    X(TableLine, "interrupt-table", "'{}' in the interrupt table is neither KEYWORD = value nor END")          \
    X(BinaryNotOpened, "incbin-open", "cannot open binary file '{}': {}")                                      \
    X(SourceNotOpened, "incsrc-open", "cannot open include file '{}': {}")                                     \
    X(PathTried, "incsrc-open", "looked for it as '{}': {}")                                                   \
    X(IncludeTooDeep, "incsrc-open", "cannot include '{}': 8 files are open inside each other already")        \
    X(ParenthesisMissing, "malformed-expression", "missing '{}' in the expression '{}'")                       \
    X(ParenthesisStray, "malformed-expression", "unbalanced '{}' in the expression '{}'")                      \
    X(OperatorFirst, "malformed-expression", "the expression '{}' begins with the operator '{}'")              \
    X(GroupMinus, "malformed-expression", "a group may not begin with '-': write (0-{}) for (-{})")            \
    X(UndefinedInGroup, "malformed-expression", "'{}' is not defined (it stands inside parentheses)")          \
    X(ExpressionMalformed, "malformed-expression", "the expression '{}' is malformed")                         \
    X(DirectiveHere, "directive-out-of-place", "'{}' does nothing here")                                       \
    X(CodeUnknown, "unknown-error", "internal error code {}")

namespace SplitterCode {
#define KOBLE_CODE(name, code, legacy, rule, modern, help) inline constexpr int name = code;
KOBLE_SPLITTER_MESSAGES(KOBLE_CODE)
#undef KOBLE_CODE
}  // namespace SplitterCode

namespace ErrorCode {
#define KOBLE_CODE(name, code, legacy, rule, modern, help) inline constexpr int name = code;
KOBLE_HANDLER_MESSAGES(KOBLE_CODE)
#undef KOBLE_CODE
}  // namespace ErrorCode

// The directive dispatch's answer to a class-255 word it does not know (END
// outside its blocks, DCB.W): the splitter's code 4 given as a handler
// code, which has no message of its own.
inline constexpr int UnknownDirective = SplitterCode::NotValidOperator;

enum ErrorClass { SplitterClass = 1, HandlerClass = 2 };

// One rule of the catalogue: a legacy code's row as the reports of
// --diagnostics= name and explain it.
struct MessageRule {
    int code;                 // 0: none
    int errorClass;           // SplitterClass, HandlerClass (0: none)
    std::string_view legacy;  // empty: "Unknown error #" and the code
    std::string_view rule;
    std::string_view modern;
    std::string_view help;
    bool warning = false;  // reported as a warning, not as an error
};
// Every rule: the splitter rows, the handler rows, the unnamed ones (unknown-error last of them), the other lines.
std::span<const MessageRule> MessageRules();
// The rule a code of a class is reported under (the last rule, unknown-error, for a code without one).
const MessageRule& RuleOf(int code, int errorClass);
// The rule of the evaluator's "Division by zero".
const MessageRule& DivisionByZeroRule();
// The rule of a run-time error.
const MessageRule& RuntimeErrorRule();

enum class MessageForm : std::uint8_t {
#define KOBLE_FORM(name, rule, text) name,
    KOBLE_MESSAGE_FORMS(KOBLE_FORM)
#undef KOBLE_FORM
};
struct MessageFormRow {
    std::string_view rule;
    std::string_view text;
};
const MessageFormRow& FormRow(MessageForm form);
// The form's text with each {} replaced by the next of the particulars.
std::string FormatMessage(MessageForm form, std::initializer_list<std::string_view> particulars);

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
