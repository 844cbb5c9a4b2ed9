// Storage of the remembered results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/big_buffer.h"

namespace koble {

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
            blocks_.push_back(NewBlock());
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
    // The first block is mapped in small pages: a small program touches only
    // a little of it, and a huge page would be zeroed whole. The mapping has
    // the allocator's size, so the allocator gives it back like the others.
    std::uint32_t* NewBlock() {
        if (!blocks_.empty()) return BigBufferAllocator<std::uint32_t>().allocate(kWords);
        return BigBufferAllocator<std::uint32_t>::AllocateInSmallPages(kWords);
    }

    std::size_t maxBytes_;
    std::vector<std::uint32_t*> blocks_;
    std::size_t used_ = kWords;  // words used in the last block
};

}  // namespace koble
