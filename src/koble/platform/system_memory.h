// What the floors ask the system about memory: how much the process can
// still obtain, and giving back the pages of a buffer no longer read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace koble {

// The bytes the process can still obtain: free memory, bounded by what the
// address-space limit still allows.
std::uint64_t AvailableMemory();

// Gives the system back the memory of the pages lying wholly inside
// [begin, end); their contents read as zeros afterwards. Nothing when no
// whole page lies inside.
void ReturnWholePages(const void* begin, const void* end);

}  // namespace koble
