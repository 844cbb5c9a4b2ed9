// The ROM image builder: the copier file made from the ObjectFile.
#pragma once

#include "core/context.h"

namespace koble {

// Builds the RomImage from the closed ObjectFile (called after pass 3).
void BuildRomImage(Context& ctx);

}  // namespace koble
