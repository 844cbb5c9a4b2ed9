// The symbol file written with -$.
#pragma once

#include "driver/context.h"

namespace koble {

void WriteSymbolFile(Context& ctx);

}  // namespace koble
