// Running one statement: the handler it calls, its error report, its
// listing line and object bytes, and the bank rule.
#pragma once

#include <cstdint>

#include "assembly/statement_loop.h"
#include "core/context.h"
#include "source/prepared_source.h"

namespace koble {

// Statement k of a line of file, as split. Returns the fatal code 100
// when the run must stop, else 0.
int RunStatement(Context& ctx, const PassTools& tools, const PreparedSource& file, const PreparedSource::Line& line,
                 std::uint32_t k, bool withComment);

// The handler for ordinary statements: label definition, then dispatch.
int HandleOrdinaryStatement(Context& ctx);

}  // namespace koble
