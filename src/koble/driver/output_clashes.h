// The one check that no output of a run replaces another output of the
// same run, the source or a file the run read.
#pragma once

#include <string_view>

#include "driver/run.h"

namespace koble {

// Ends the run with a run-time error (status 2) when an output would be the
// source, another output of the run or, once the passes have read them
// (afterPasses), a file the run opened (INCSRC, INCBIN). Called before
// anything is written, and again before the first output takes its final
// name. With only given, only that output is checked (a fatal stop keeps
// the ErrorListing alone). A character device is written, not replaced, and
// is never refused.
void RefuseOutputClashes(const Run& run, bool afterPasses, std::string_view only = {});

// True when the two output names lead to the same file (an existing file
// by its identity, else by the normalised path).
bool SameOutputFile(std::string_view first, std::string_view second);

}  // namespace koble
