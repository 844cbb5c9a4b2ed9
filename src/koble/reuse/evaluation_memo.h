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
#include <string_view>

#include "core/reuse_observer.h"
#include "reuse/word_arena.h"

namespace koble {

class EvaluationMemo {
public:
    // The whole memo stays below this size; beyond it nothing more is kept.
    static constexpr std::size_t kArenaBytes = 24u << 20;

    // A reference to a result: 0 is none.
    using Ref = WordArena::Ref;

    struct Entry {
        Ref* next;  // the link to the statement's next result
        std::string_view text;
        std::int32_t value;
        int code;
        const std::uint32_t* reads;  // record and value, readCount times
        std::size_t readCount;
    };

    // The result ref points to (not 0).
    Entry At(Ref ref) const;
    // Stores a result of usable reads; 0 when the memo is full or the text too long.
    Ref Add(std::string_view text, std::int32_t value, int code, const SymbolReads& reads, Ref next);

    std::size_t Bytes() const { return words_.Bytes(); }
    void Clear() { words_.Clear(); }

private:
    WordArena words_{kArenaBytes};
};

}  // namespace koble
