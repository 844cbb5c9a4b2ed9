/*
 * Measures how much memory the process can still obtain and steers how freed memory goes back to
 * the system. The measure starts from the kernel's own estimate in /proc, or from the count of
 * free pages when that cannot be read, and is then lowered to the room left under the
 * address-space limit. The other two functions stand apart from it: one drops the whole pages of a
 * range, the other sets the allocator's thresholds for the whole process.
 */
#include "platform/system_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>

namespace koble {

namespace {

// Reads the kB figure of "key:" from a /proc file such as /proc/meminfo.
bool ReadProcKilobytes(const char* path, std::string_view key, std::uint64_t& kilobytes) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view v(line);
        // The size test comes first because v[key.size()] is read after it. The colon must follow
        // at once, so that a longer key with the same beginning does not match.
        if (v.size() <= key.size() || v.substr(0, key.size()) != key || v[key.size()] != ':') continue;
        v.remove_prefix(key.size() + 1);
        std::uint64_t n = 0;
        bool digits = false;
        for (char c : v) {
            if (c >= '0' && c <= '9') {
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
                digits = true;
            } else if (digits) {
                break;
            }
        }
        if (!digits) return false;
        kilobytes = n;
        return true;
    }
    return false;
}

}  // namespace

std::uint64_t AvailableMemory() {
    std::uint64_t available = 0;
    std::uint64_t kb = 0;
    if (ReadProcKilobytes("/proc/meminfo", "MemAvailable", kb)) {
        available = kb * 1024;
    } else {
        long pages = sysconf(_SC_AVPHYS_PAGES);
        long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::uint64_t used = 0;
        if (ReadProcKilobytes("/proc/self/status", "VmSize", kb)) used = kb * 1024;
        std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
        // The comparison keeps the unsigned subtraction from wrapping when the limit was lowered
        // below what is in use. With a limit of 4 GiB, 1 GiB used and 8 GiB available, the answer
        // is 3 GiB. If VmSize cannot be read, the whole limit counts as room.
        std::uint64_t room = cap > used ? cap - used : 0;
        if (room < available) available = room;
    }
    return available;
}

void ReturnWholePages(const void* begin, const void* end) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The masks below need a power of two. A failed sysconf gives -1, which as an unsigned number
    // has all bits set and is turned away here too.
    if (page == 0 || (page & (page - 1)) != 0) return;
    const auto from = reinterpret_cast<std::uintptr_t>(begin);
    const auto to = reinterpret_cast<std::uintptr_t>(end);
    // The start is rounded up and the end down, so neighbours sharing the edge pages keep their
    // data. With 4096-byte pages, 5000 to 13000 becomes 8192 to 12288: one page.
    const std::uintptr_t first = (from + page - 1) & ~(page - 1);
    const std::uintptr_t last = to & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void KeepFreedMemoryForReuse() {
    // Fixed thresholds (a set threshold also stops the library from moving
    // them itself): blocks below 32 MB come from the heap, and freed memory
    // at its top stays there.
    constexpr int kHeapBlocksBelow = 32 << 20;
    // mallopt takes an int, and 1 << 30 is the largest power of two that fits in one.
    constexpr int kTrimAbove = 1 << 30;
    ::mallopt(M_MMAP_THRESHOLD, kHeapBlocksBelow);
    ::mallopt(M_TRIM_THRESHOLD, kTrimAbove);
}

}  // namespace koble
