// One statement as the splitter gives it to the handlers.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/source_text.h"

namespace koble {

// The addressing mode of an operand and where its bare expression stands
// in it, worked out once when a prepared source is split. mode -1: not
// worked out; inPlace false: the expression is not a part of the operand.
struct OperandForm {
    std::int8_t mode = -1;
    bool inPlace = false;
    std::uint8_t start = 0;
    std::uint8_t length = 0;
};

// One statement's four fields, as written (upper-cased outside quotes).
struct Statement {
    SourceText label;
    SourceText mnemonic;
    SourceText operand;
    SourceText comment;
    OperandForm operandForm;  // of operand; reset whenever operand changes
};

// Works out an operand's form ahead of the encoders (given by the encoder to
// the source preparation, which stays below it).
using OperandAnalysis = OperandForm (*)(std::string_view operand);

constexpr std::int16_t MnemonicNotFound = -1;
constexpr std::int16_t MnemonicNone = 32767;

}  // namespace koble
