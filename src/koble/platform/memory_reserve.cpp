#include "platform/memory_reserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace koble {

namespace {

// Far more than an exception object and the unwinding need.
constexpr std::size_t kReserveBytes = 32u << 10;

void* reserve = nullptr;

// Called by operator new when an allocation fails: the reserve goes back to
// the heap and the allocation fails at once, so that the reserve is there
// for the exception and not taken by the request that failed.
void GiveBackReserve() {
    std::free(reserve);
    reserve = nullptr;
    std::set_new_handler(nullptr);
    throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForErrors() {
    if (reserve) return true;
    reserve = std::malloc(kReserveBytes);
    if (!reserve) return false;
    std::set_new_handler(GiveBackReserve);
    return true;
}

}  // namespace koble
