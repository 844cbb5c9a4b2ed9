// An allocator for the large tables of a prepared source: blocks of a
// megabyte or more are mapped in huge pages where the system offers them,
// which spares the run tens of thousands of page faults on large sources.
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
    bool operator==(const BigBufferAllocator<U>&) const { return true; }
};

// Words in zeroed blocks of 2 MB, in huge pages where offered, for tables
// that grow as a run goes on (the remembered results): few page faults, no
// moves. An entry lies in one block and is named by a ref; 0 is none.
class WordArena {
public:
    using Ref = std::uint32_t;
    static constexpr std::size_t kShift = 19;
    static constexpr std::size_t kWords = std::size_t{1} << kShift;  // a block

    explicit WordArena(std::size_t maxBytes) : maxBytes_(maxBytes) {}
    WordArena(const WordArena&) = delete;
    WordArena& operator=(const WordArena&) = delete;
    ~WordArena() { Clear(); }

    // Room for an entry of words (at most a block), zeroed unless it was
    // written before; 0 when it would take the arena past its size.
    Ref Allocate(std::size_t words) {
        if (words > kWords) return 0;
        if (used_ + words > kWords) {
            if (Bytes() + kWords * sizeof(std::uint32_t) > maxBytes_) return 0;
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(BigBufferAllocator<std::uint32_t>().allocate(kWords));
            used_ = 0;
        }
        const std::size_t at = ((blocks_.size() - 1) << kShift) + used_;
        used_ += words;
        return static_cast<Ref>(at + 1);
    }
    std::uint32_t* Word(Ref ref) const { return blocks_[(ref - 1) >> kShift] + ((ref - 1) & (kWords - 1)); }
    std::size_t Bytes() const { return blocks_.size() * kWords * sizeof(std::uint32_t); }
    void Clear() {
        for (std::uint32_t* block : blocks_) BigBufferAllocator<std::uint32_t>().deallocate(block, kWords);
        blocks_.clear();
        used_ = kWords;
    }

private:
    std::size_t maxBytes_;
    std::vector<std::uint32_t*> blocks_;
    std::size_t used_ = kWords;  // words used in the last block
};

}  // namespace koble
