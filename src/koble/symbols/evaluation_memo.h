// Remembered results of compound operands. An operand's value is a function
// of its text and of the values of the symbols it reads (a name found once is
// found in the same record for the rest of the run), so a result recorded in
// one pass holds in a later one while those records keep their values. Each
// statement keeps a chain of the results of its evaluations, in the order
// they ran; a result is used only when the text is the same, character for
// character, and every symbol it read still has the value it had then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "source/big_buffer.h"

namespace koble {

// What every evaluation of one statement read: the symbols found (record,
// value) and the anonymous label levels (AnonymousKey, value). A statement
// whose evaluations missed a name or wrote a message is not usable.
struct StatementReads {
    static constexpr std::size_t MaxReads = 16;
    // The key of an anonymous level: below every record number.
    static constexpr std::int32_t AnonymousKey(bool plus, std::size_t level) {
        return -1 - static_cast<std::int32_t>(level) - (plus ? 17 : 0);
    }
    std::int32_t keys[MaxReads];
    std::int32_t values[MaxReads];
    std::size_t count = 0;
    bool usable = true;
    void Read(std::int32_t key, std::int32_t value) {
        if (count < MaxReads) {
            keys[count] = key;
            values[count] = value;
            ++count;
        } else {
            usable = false;
        }
    }
};

class EvaluationMemo {
public:
    // At most this many symbol reads are remembered for one result.
    static constexpr std::size_t MaxReads = 8;
    // The whole memo stays below this size; beyond it nothing more is kept.
    static constexpr std::size_t MaxBytes = 24u << 20;

    struct SymbolRead {
        std::int32_t record;
        std::int32_t value;
    };

    // What one evaluation read, gathered while it runs.
    struct Recording {
        SymbolRead reads[MaxReads];
        std::size_t count = 0;
        bool usable = true;  // false: a name was not found, or too many reads, or a message was written
        void Read(std::int32_t record, std::int32_t value) {
            if (count < MaxReads)
                reads[count++] = {record, value};
            else
                usable = false;
        }
    };

    // A reference to a result: 0 is none.
    using Ref = std::uint32_t;

    struct Entry {
        Ref* next;                   // the link to the statement's next result
        std::string_view text;
        std::int32_t value;
        int code;
        const std::uint32_t* reads;  // record and value, readCount times
        std::size_t readCount;
    };

    // The result ref points to (not 0).
    Entry At(Ref ref) const;
    // Stores a result; 0 when the memo is full or the text too long.
    Ref Add(std::string_view text, std::int32_t value, int code, const Recording& recording, Ref next);

    std::size_t Bytes() const { return chunks_.size() * kChunkWords * sizeof(std::uint32_t); }
    void Clear();

private:
    static constexpr std::size_t kChunkShift = WordBlocks::kShift;
    static constexpr std::size_t kChunkWords = WordBlocks::kWords;
    std::uint32_t* Word(Ref ref) const { return chunks_[(ref - 1) >> kChunkShift] + ((ref - 1) & (kChunkWords - 1)); }
    WordBlocks chunks_;
    std::size_t used_ = kChunkWords;  // words used in the last chunk
};

}  // namespace koble
