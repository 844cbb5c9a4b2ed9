// Memory kept aside from the very start of the program and given back the
// moment the heap runs out, so that the out-of-memory error can still be
// thrown and reported. (The run time's own emergency room for exceptions is
// itself taken from the heap at start-up, and is missing when memory was
// tight from the start: a throw would then abort the program.)
#pragma once

namespace koble {

// Sets the reserve aside; false when not even that much memory is to be
// had, and the program should end at once with the out-of-memory error.
bool ReserveMemoryForErrors();

}  // namespace koble
