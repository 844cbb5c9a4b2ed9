// The evaluator's parts shared by the rewriting evaluator and the operand
// fast path (inside the symbols folder only).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text_helpers.h"
#include "symbols/rule_input.h"

namespace koble::evaluator {

// Applied in this order; the order is the whole precedence rule.
enum OperatorKind { OpMultiply, OpDivide, OpModulo, OpAnd, OpShiftLeft, OpShiftRight, OpAdd, OpOr, OpXor };

constexpr std::string_view OperatorTable[] = {"*", "/", ".MOD.", "&", "<<", ">>", "+", "|", ".XOR."};
static_assert(sizeof OperatorTable / sizeof OperatorTable[0] == OpXor + 1);

constexpr std::string_view OperandDelimiters = "&*+./|~";

// Character classes, looked up once per character by the scans below.
enum CharClass : std::uint8_t {
    ClassDelimiter = 1,  // one of the OperandDelimiters
    ClassPlain = 2,      // may stand in a plain operand: a number or a name
    ClassAngle = 4,      // "<" or ">", of the shift operators and prefixes
    ClassLower = 8,      // a to z, for UpperCaseOutsideQuotes
    ClassSpace = 16,     // a blank, for RewriteKeywordOperators and RemoveSpaces
    ClassMinus = 32,     // "-", for RewriteSubtraction
    ClassParen = 64,     // "(" or ")"
};

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (char c : OperandDelimiters) classes[static_cast<unsigned char>(c)] |= ClassDelimiter;
    for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] |= ClassPlain;
    for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] |= ClassPlain;
    for (char c : std::string_view("_$%")) classes[static_cast<unsigned char>(c)] |= ClassPlain;
    for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] |= ClassLower;
    classes[static_cast<unsigned char>('<')] |= ClassAngle;
    classes[static_cast<unsigned char>('>')] |= ClassAngle;
    classes[static_cast<unsigned char>(' ')] |= ClassSpace;
    classes[static_cast<unsigned char>('-')] |= ClassMinus;
    classes[static_cast<unsigned char>('(')] |= ClassParen;
    classes[static_cast<unsigned char>(')')] |= ClassParen;
    return classes;
}
constexpr std::array<std::uint8_t, 256> CharClasses = MakeCharClasses();

inline std::uint8_t ClassOf(char c) { return CharClasses[static_cast<unsigned char>(c)]; }

inline bool IsOperandDelimiter(char c) { return (ClassOf(c) & ClassDelimiter) != 0; }
inline bool IsSymbolStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsQuote(char c) { return QuoteState::IsQuoteCharacter(c); }

inline std::int32_t AsSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }
inline std::uint32_t AsUnsigned(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// A value written as decimal text and read back by the decimal reader: the
// same value, except that -2147483648 is beyond the reader and gives 0.
std::int32_t ThroughDecimalText(std::int32_t v);
// An operand next to an operator (and, for the prefixed and quoted forms,
// the lone operand). Sets code to 104 for an undefined symbol.
std::int32_t ReadOperandValue(RuleInput in, std::string_view x, int& code);
// One operation of the OperatorTable. A zero divisor gives 0 and sets zeroDivisor.
std::int32_t Compute(int kind, std::int32_t a, std::int32_t b, bool& zeroDivisor);
// The decimal text of v in buf (at least 11 characters), as DecimalText writes it.
std::string_view DecimalChars(std::int32_t v, char* buf);
// The length of the decimal text of v.
std::size_t DecimalLength(std::int32_t v);
// The lone operand left when every operator has been applied.
int LoneOperand(RuleInput in, std::string_view t, std::int32_t& value);

// The flat evaluation followed on a list of operands, without rewriting;
// false, having written nothing, for the shapes it does not follow.
bool EvaluateFlatByOperands(RuleInput in, std::string_view t, std::int32_t& value, int& result);

}  // namespace koble::evaluator
