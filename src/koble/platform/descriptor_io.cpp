/*
 * Each function returns after one completed system call, even a short one, so moving a whole block
 * needs a loop in the caller.
 */
#include "platform/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace koble {

long ReadDescriptor(int descriptor, void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(descriptor, data, size);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long WriteDescriptor(int descriptor, const void* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::write(descriptor, data, size);
        // EINTR means nothing was written, so the same bytes can go again.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

}  // namespace koble
