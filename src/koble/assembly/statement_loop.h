// The statement loop: one pass over the source, statement by statement,
// with the listing lines, the object bytes and the IncludeStack.
#pragma once

#include "core/context.h"

namespace koble {

class ListingSink;
class RunReuse;

// What a pass hands the loop besides the context: where the listing lines
// go (the writing pass, with -d or -l) and what later passes reuse.
struct PassTools {
    ListingSink* listing = nullptr;
    RunReuse* reuse = nullptr;
};

// One pass over ctx.run.mainSourceName. Returns 0, or 100 after a fatal error.
int AssembleSource(Context& ctx, const PassTools& tools = {});

}  // namespace koble
