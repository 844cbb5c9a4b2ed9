// Source files read a second time, line by line, with the DOS text rules of
// the file layer: for the columns of diagnostics and the checks of whole
// lines (length, byte-order mark). Only the opt-in diagnostics use this; the
// assembly reads its sources through the prepared sources alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// The lines of the file opened as name, read once per run; nullptr when it
// cannot be read any more.
const ToolchainState::CachedLines* SourceLines(const Context& ctx, ToolchainState& tc, std::string_view name);

// Line number (1-based) in full, without its line end; empty past the end.
std::string_view FullLine(const ToolchainState::CachedLines& lines, std::int32_t number);

// The 1-based column, in the line as read (a tab counts as one), of the
// first character of statement number index (0-based, empty statements
// included) of the line; 1 when the line holds no such statement.
std::int32_t StatementColumn(std::string_view lineAsRead, std::uint32_t index);

// Where statement number index of a line stands, as offsets in the line as
// prepared (upper case outside quotes, each tab eight blanks): its first
// character and its label, mnemonic, operand and comment fields as the
// splitter cut them (npos: the field is empty; the comment field holds the
// rest of the statement when it has too many fields). found is false when the line holds no such statement.
struct LineStatement {
    struct Field {
        std::size_t at = std::string_view::npos;
        std::size_t size = 0;
    };
    bool found = false;
    std::size_t start = 0;
    Field label, mnemonic, operand, comment;
    std::string prepared;

    std::string_view Text(const Field& f) const {
        return f.at == std::string_view::npos ? std::string_view() : std::string_view(prepared).substr(f.at, f.size);
    }
};
LineStatement LayOutStatement(std::string_view lineAsRead, std::uint32_t index);

// The 1-based byte column, in the line as read, of the character at
// preparedOffset of the prepared line (a tab's eight blanks are the tab).
std::int32_t ReadColumn(std::string_view lineAsRead, std::size_t preparedOffset);

}  // namespace koble
