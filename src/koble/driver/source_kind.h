// Whether the file named as the source is text at all: a ROM image or an
// archive named by mistake (koble -o game.sfc game.asm with an old koble
// took game.sfc as the source) would otherwise be assembled as lines of
// garbage without a word.
#pragma once

#include <string>
#include <string_view>

#include "core/file_system.h"

namespace koble {

// Why the file's first block shows it is no source text ("it holds a NUL
// byte at offset 16", "it begins like a PNG image"), or empty when it may
// be text or cannot be read (which set-up reports on its own).
std::string NotSourceTextReason(std::string_view name, FileSystem& fs);

}  // namespace koble
