// The IncludeStack: INCSRC switches the source being read, and the end of
// an included file returns to the line after the INCSRC.
#pragma once

#include <string_view>

#include "core/context.h"

namespace koble {

// Opens the named source as the one read next: 210 when it cannot be opened
// or the stack is full, else 0 (used by the INCSRC handler).
int IncludeSourceFile(Context& ctx, std::string_view fileName);

// Opens ctx.source.SourcePath from its first line; a file that cannot be
// opened ends the run (FailIo).
void OpenCurrentSource(Context& ctx);
void CloseCurrentSource(Context& ctx);

// At the end of an included file: closes it, writes its line count and
// goes back to the enclosing file. False at the end of the main source.
bool ReturnFromInclude(Context& ctx);

}  // namespace koble
