// Source files read a second time, line by line, with the DOS text rules of
// the file layer: for the columns of diagnostics and the checks of whole
// lines (length, byte-order mark). Only the opt-in diagnostics use this; the
// assembly reads its sources through the prepared sources alone.
#pragma once

#include <cstdint>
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

}  // namespace koble
