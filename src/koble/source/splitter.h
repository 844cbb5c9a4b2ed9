// The statement splitter: takes the next statement off a prepared line and
// cuts it into label, mnemonic, operand and comment.
#pragma once

#include <cstdint>

#include "driver/context.h"

namespace koble {

// Splits the first statement off line (which keeps the rest); fills stmt and
// mnemonicIndex. Returns a splitter-class code: 0, 1, 2, 3 or 4.
int SplitStatement(SourceText& line, Statement& stmt, std::int16_t& mnemonicIndex);

}  // namespace koble
