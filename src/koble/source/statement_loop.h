// The statement loop: one pass over the source, with the listing lines, the
// object bytes and the IncludeStack.
#pragma once

#include "driver/context.h"

namespace koble {

// One pass over ctx.driver.mainSourceName. Returns 0, or 100 after a fatal error.
int AssembleSource(Context& ctx);

// The INCSRC push: 210 when the file cannot be opened, else 0 and the next
// line read comes from the named file (used by the INCSRC handler).
int IncludeSourceFile(Context& ctx, std::string_view fileName);

// The handler for ordinary statements: label definition, then dispatch.
int HandleOrdinaryStatement(Context& ctx);

}  // namespace koble
