// Where the statements and fields of a source line stand in the line as the
// editor shows it: the line is prepared and split by the assembler's own
// splitter, and each field's place mapped back to bytes of the raw line
// (a tab widened to eight blanks there is one byte here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace koble {

struct FieldSpan {
    std::size_t begin = 0, end = 0;  // bytes of the raw line; begin == end: no field
    bool Empty() const { return begin == end; }
};

struct StatementLayout {
    std::size_t begin = 0;  // its first non-blank character
    std::size_t end = 0;    // the end of its last field before the comment
    FieldSpan label, mnemonic, operand, comment;
    std::int16_t mnemonicIndex = -1;
    int code = 0;  // the splitter's code
};

// The statements of line, in the order the statement loop takes them.
std::vector<StatementLayout> LayOutLine(std::string_view line);

}  // namespace koble
