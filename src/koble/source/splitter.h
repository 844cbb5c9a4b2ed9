// The statement splitter: takes the next statement off a prepared line and
// cuts it into label, mnemonic, operand and comment.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"

namespace koble {

// The four fields of a statement as views into the line being split.
struct StatementFields {
    std::string_view label, mnemonic, operand, comment;
};

// As SplitStatement, on a view: line keeps what is left, the fields point into it.
int SplitStatementFields(std::string_view& line, StatementFields& fields, std::int16_t& mnemonicIndex);

// Splits the first statement off line (which keeps the rest); fills stmt and
// mnemonicIndex. Returns a splitter-class code: 0, 1, 2, 3 or 4.
int SplitStatement(SourceText& line, Statement& stmt, std::int16_t& mnemonicIndex);

}  // namespace koble
