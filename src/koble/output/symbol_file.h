// The symbol file written with -$.
#pragma once

#include "core/context.h"

namespace koble {

void WriteSymbolFile(Context& ctx);

}  // namespace koble
