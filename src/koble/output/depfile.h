// The make rule of --depfile and -MD: every output of the run as a target,
// the main source and every INCSRC and INCBIN file read as prerequisites,
// with the names escaped as make reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koble {

// A file name as make reads it in a rule: blanks, "#" and ":" behind a
// backslash, "$" doubled; in a target "%" behind a backslash too (else make
// reads a pattern rule), in a prerequisite "|" (else the start of the
// order-only ones). Make reads each of these forms back as the name.
std::string MakeEscaped(std::string_view name, bool target = false);

// The first character of name that make cannot read in a rule whatever the
// escape: ";" (the start of a recipe), "=" (an assignment), a newline, and
// in a target a tab. 0 when there is none.
char UnwritableInMake(std::string_view name, bool target);

// "target target: prerequisite \" and one prerequisite a line after it;
// with phonyPrerequisites (-MP), then an empty rule for every prerequisite
// but the first (the source), so that make goes on when one is removed.
// Targets are escaped unless escapeTargets is false (-MT names them as make
// reads them already).
std::string MakeRule(const std::vector<std::string>& targets, const std::vector<std::string>& prerequisites,
                     bool phonyPrerequisites = false, bool escapeTargets = true);

}  // namespace koble
