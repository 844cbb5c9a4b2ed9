// Remembered encodings of instruction statements. An instruction's bytes,
// byte count, size exclusions and result code follow from its fields (the
// same for a statement in every pass), what its operand evaluations read,
// and the LocationCounter when the encoder read it (a branch, an address
// beyond the first 64 KB). A later pass replays the encoding when every
// symbol and anonymous level read, and the LocationCounter if it was read,
// still hold the values they had; otherwise the instruction is encoded again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/reuse_observer.h"
#include "reuse/word_arena.h"

namespace koble {

struct Context;

class EncodingMemo {
public:
    // The whole memo stays below this size; beyond it nothing more is kept.
    static constexpr std::size_t kArenaBytes = 24u << 20;
    using Ref = WordArena::Ref;  // 0 is none

    // Replays the encoding ref points to when it still holds: sets the
    // statement bytes, byte count and exclusions, and gives the code.
    bool Replay(Ref ref, Context& ctx, int& code) const;
    // The same for an encoding whose code was 0; false (nothing set) for any other.
    bool ReplayClean(Ref ref, Context& ctx) const;
    // Stores the encoding just made in place of old (in its room when it
    // fits there) and gives its ref; old when it cannot be kept.
    // locationRead: the encoder read the LocationCounter (then it replays only at the same one).
    Ref Store(Ref old, std::int32_t locationCounter, bool locationRead, int code, const Context& ctx,
              const SymbolReads& reads);

    // An encoding that read nothing (no symbol, no anonymous level, not the
    // LocationCounter), ended with code 0 and made at most 3 bytes holds in
    // every later pass: it is kept whole in a word below kInlineLimit (the
    // statement's memo word), not in the arena. Most such statements are
    // instructions without operand, a third of a program.
    static constexpr std::uint32_t kInlineLimit = 1u << 30;
    static bool Inlinable(bool locationRead, int code, const Context& ctx, const SymbolReads& reads);
    static std::uint32_t InlineWord(const Context& ctx);
    // Sets the statement bytes, byte count and exclusions of an inline word.
    static void ReplayInline(std::uint32_t word, Context& ctx);

    std::size_t Bytes() const { return words_.Bytes(); }
    void Clear() { words_.Clear(); }

private:
    WordArena words_{kArenaBytes};
};

}  // namespace koble
