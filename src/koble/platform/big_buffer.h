// An allocator for large tables (the prepared sources, the remembered
// results): blocks of a megabyte or more are mapped in huge pages where the
// system offers them, which spares the run tens of thousands of page faults
// on large sources.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace koble {

template <typename T>
struct BigBufferAllocator {
    using value_type = T;
    static constexpr std::size_t kBigBytes = std::size_t{1} << 20;
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;

    BigBufferAllocator() = default;
    template <typename U>
    BigBufferAllocator(const BigBufferAllocator<U>&) {}  // NOLINT: rebinding

    static std::size_t MappedBytes(std::size_t n) { return (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage; }

    // A block of n items mapped in small pages, with the size allocate gives
    // it, so that deallocate gives it back like the others.
    static T* AllocateInSmallPages(std::size_t n) {
        void* p = ::mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        if (n * sizeof(T) < kBigBytes) return std::allocator<T>().allocate(n);
        void* p = ::mmap(nullptr, MappedBytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(p, MappedBytes(n), MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kBigBytes) {
            std::allocator<T>().deallocate(p, n);
            return;
        }
        ::munmap(p, MappedBytes(n));
    }
    template <typename U>
    bool operator==(const BigBufferAllocator<U>&) const {
        return true;
    }
};

}  // namespace koble
