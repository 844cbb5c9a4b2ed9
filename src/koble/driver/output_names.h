// Output names that could not be written as asked. The 255-character limit of
// names would cut a derived name (game.bi instead of game.bin), which would
// write another file than the one asked for or even the source itself; and a
// name longer than its folder's file system takes cannot be made at all. The
// run refuses either before it writes anything, naming the output as it
// would have been.
#pragma once

#include <string_view>

#include "core/context.h"

namespace koble {

// For each output the run writes (.err, .bin, .smc, then .lst with -l, .sym
// with -$, and the emulator outputs): when base name and extension do not
// fit in a name, or the name does not fit its folder, the run-time error
// "create" on the whole name, "File name too long".
void RefuseCutOutputNames(const Context& ctx, std::string_view baseName);

}  // namespace koble
