// Operand analysis shared by the instruction encoders: the addressing mode of
// an operand field, the removal of its mode text, the size suffix of the
// mnemonic field, and the three size rules that write the operand bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/messages.h"
#include "core/statement.h"
#include "symbols/rule_input.h"

namespace koble {

// The codes are fixed: the tens digit groups plain (1x), parenthesised (2x)
// and bracketed (3x) forms.
enum AddressingMode : std::uint8_t {
    ModeIllegal = 0,
    ModeImmediate = 1,
    ModeAddress = 10,
    ModeAddressX = 11,
    ModeAddressY = 12,
    ModeStackRelative = 13,
    ModeIndirect = 20,
    ModeIndirectX = 21,
    ModeIndirectY = 22,
    ModeStackIndirectY = 23,
    ModeIndirectLong = 30,
    ModeIndirectLongY = 32,
};

// The text of the mnemonic field after its first three characters, when it is
// one of the meaningful ones; any other remainder is SuffixNone.
enum class SizeSuffix : std::uint8_t { SuffixNone, SuffixB, SuffixW, SuffixL, SuffixV };

// Tells the addressing mode from the operand text (tests anywhere in it).
AddressingMode ClassifyOperand(std::string_view operand);
// Removes the brackets and index text of mode from the copy, leaving the bare expression.
void StripModeText(SourceText& operand, AddressingMode mode);
// The same as StripModeText, without a copy where the removed texts stand at
// the ends of the operand; scratch holds the result otherwise.
std::string_view StripModeView(std::string_view operand, AddressingMode mode, SourceText& scratch);

// ClassifyOperand and StripModeView at once, for keeping with the operand.
OperandForm AnalyzeOperand(std::string_view operand);
// The mode and bare expression of stmt's operand: from its OperandForm when
// it has one, else worked out now (scratch may hold the expression).
AddressingMode ModeOf(const Statement& stmt);
std::string_view ExpressionOf(const Statement& stmt, AddressingMode mode, SourceText& scratch);
// Reads the size suffix from the mnemonic field.
SizeSuffix ReadSizeSuffix(std::string_view mnemonic);

// Immediate operand (still beginning with "#"): one or two bytes by value, two
// under ".W", ".L" or ".V". Byte 0 already holds the opcode.
int EncodeImmediate(RuleInput in, std::string_view mnemonic, std::string_view operand);
// Address of 1, 2 or 3 bytes; byte 0 holds the absolute opcode, from which the
// direct-page (minus 08) and long (plus 02) opcodes are derived. Reads
// the form's exclusions and the LocationCounter.
int EncodeSizedAddress(RuleInput in, std::string_view mnemonic, std::string_view expression);
// Address inside the brackets of an indirect form: 1 or 2 bytes; byte 0 is
// never changed. The mnemonic is not read.
int EncodeIndirectAddress(RuleInput in, std::string_view mnemonic, std::string_view expression);

}  // namespace koble
