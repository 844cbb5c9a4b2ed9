// The scroller program: the intro on the SDL window.
#pragma once

#include <ostream>

namespace scroller {

// Opens the display and runs the intro. Returns the exit status: 0 after a key,
// 1 (with one line on `errors`) when no display can be opened.
int RunScrollerProgram(std::ostream& errors);

}  // namespace scroller
