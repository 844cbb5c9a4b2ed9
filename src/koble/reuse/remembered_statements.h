// What each statement of each prepared source remembers from pass to pass:
// none of it changes a result. Kept per part of a prepared source, in the
// part's statement order, so that the statement loop finds a record without
// a search while it stays in one part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/big_buffer.h"

namespace koble {

struct RememberedStatement {
    // memo marks a remembered encoding: instructions and data lists keep
    // one, other statements a chain of evaluations, so one word holds either.
    static constexpr std::uint32_t kEncoding = 0x80000000u;
    // With kEncoding: the encoding is held in the word itself (EncodingMemo's inline word).
    static constexpr std::uint32_t kInlineEncoding = 0x40000000u;
    std::int16_t hints[2] = {-1, -1};  // the records its label and operand found (-1: none yet)
    // The head of its chain of remembered evaluations, or its remembered
    // encoding | kEncoding, or an inline encoding | kEncoding | kInlineEncoding
    // (0: nothing yet).
    std::uint32_t memo = 0;
};

class RememberedStatements {
public:
    // The record of statement index of a part of the file named by key (the
    // prepared source's address: each lives, unchanged, for the whole run);
    // partSize is the number of statements of that part.
    RememberedStatement& At(const void* key, std::uint32_t part, std::size_t index, std::size_t partSize) {
        if (last_ == nullptr || last_->key != key || last_->part != part) last_ = &Find(key, part, partSize);
        return last_->records[index];
    }
    void Clear() {
        parts_.clear();
        last_ = nullptr;
    }

private:
    struct PartRecords {
        const void* key;
        std::uint32_t part;
        std::vector<RememberedStatement, BigBufferAllocator<RememberedStatement>> records;
    };
    PartRecords& Find(const void* key, std::uint32_t part, std::size_t partSize);

    std::vector<std::unique_ptr<PartRecords>> parts_;
    PartRecords* last_ = nullptr;
};

}  // namespace koble
