#include "platform/memory_reserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace koble {

namespace {

// Far more than an exception object and the unwinding need.
constexpr std::size_t kReserveBytes = 32u << 10;

// Taken by exchange: threads that run out of memory at once must not both
// free it.
std::atomic<void*> reserve{nullptr};

// Called by operator new when an allocation fails, in whichever thread: the
// reserve goes back to the heap and the allocation fails at once, so that
// the reserve is there for the exception and not taken by the request that
// failed.
void GiveBackReserve() {
    std::free(reserve.exchange(nullptr));
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForErrors() {
    if (reserve.load()) return true;
    void* const block = std::malloc(kReserveBytes);
    if (!block) return false;
    reserve.store(block);
    std::set_new_handler(GiveBackReserve);
    return true;
}

}  // namespace koble
