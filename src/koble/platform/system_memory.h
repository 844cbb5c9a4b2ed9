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

// For a process that runs one assembly after another (the language server):
// the heap keeps what a run freed for the next one, blocks of up to 32 MB
// included, instead of giving it back to the system and taking it again,
// page fault by page fault. What it holds stays bounded by the largest run.
void KeepFreedMemoryForReuse();

}  // namespace koble
