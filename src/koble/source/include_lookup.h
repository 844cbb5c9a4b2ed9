// Where INCSRC and INCBIN find their files. A name is first opened as
// written (the legacy lookup, from the current folder, with the DOS name
// rules); when that fails, it is looked up in the folder of the file that
// holds the statement, then in the main source's folder, then in each -I
// folder in order, each with the same DOS name rules. The first that opens
// wins. The listing, the ErrorListing and the trace keep showing the name as
// written; the name a file was opened with is kept for reopening it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace koble {

// The names to try for name, in lookup order, the name as written first.
std::vector<std::string> IncludeCandidates(const Context& ctx, std::string_view name);

// Calls open with each candidate until it returns true; the candidate that
// opened, or nothing when none did. A name that no candidate opened is not
// looked up again in the run (from a file in the same folder).
std::optional<std::string> OpenIncludedFile(Context& ctx, std::string_view name,
                                            const std::function<bool(const std::string&)>& open);

// The name the source at include depth depth of the chain being read was
// opened with (0: the main source).
std::string_view SourcePathAt(const Context& ctx, int depth);

}  // namespace koble
