#include "reuse/encoding_memo.h"

#include <cstring>

#include "core/context.h"
#include "symbols/symbol_record.h"

namespace koble {

// An entry in words: the packed code (bits 0-7), exclusions (8-10), whether
// the LocationCounter was read (11), number of reads (12-16) and byte count
// (17-25); the LocationCounter, only when it was read (most encodings do not
// read it, and a word less each matters at a million statements); the reads
// (key, value); the bytes.
namespace {

constexpr std::uint32_t kReadLocation = 1u << 11;  // replayed only at the same LocationCounter
constexpr std::int32_t kMaxBytes = 256;            // all of StatementBytes

std::size_t HeaderWords(std::uint32_t packed) { return (packed & kReadLocation) != 0 ? 2 : 1; }

std::size_t EntryWords(std::size_t headerWords, std::size_t readCount, std::int32_t byteCount) {
    return headerWords + 2 * readCount + (static_cast<std::size_t>(byteCount) + 3) / 4;
}

std::size_t ReadCountOf(std::uint32_t packed) { return (packed >> 12) & 0x1Fu; }
std::int32_t ByteCountOf(std::uint32_t packed) { return static_cast<std::int32_t>((packed >> 17) & 0x1FFu); }

}  // namespace

bool EncodingMemo::Replay(Ref ref, Context& ctx, int& code) const {
    const std::uint32_t* w = words_.Word(ref);
    const std::uint32_t packed = w[0];
    if ((packed & kReadLocation) != 0 && static_cast<std::int32_t>(w[1]) != ctx.location.LocationCounter) return false;
    const std::size_t readCount = ReadCountOf(packed);
    const std::uint32_t* reads = w + HeaderWords(packed);
    const SymbolState& s = ctx.symbols;
    for (std::size_t i = 0; i < readCount; ++i) {
        const auto key = static_cast<std::int32_t>(reads[2 * i]);
        const auto value = static_cast<std::int32_t>(reads[2 * i + 1]);
        std::int32_t now;
        if (key >= 0) {
            now = s.SymbolPool[static_cast<std::size_t>(key)].value;
        } else {
            const std::int32_t level = -1 - key;
            now = level < 17 ? s.MinusLabelTable[static_cast<std::size_t>(level)]
                             : s.PlusLabelTable[static_cast<std::size_t>(level - 17)];
        }
        if (now != value) return false;
    }
    const std::int32_t byteCount = ByteCountOf(packed);
    if (byteCount > 0) std::memcpy(ctx.output.StatementBytes.data(), reads + 2 * readCount, static_cast<std::size_t>(byteCount));
    ctx.output.byteCount = byteCount;
    ctx.encoder.exclusions.NoDirectPage = (packed >> 8) & 1u;
    ctx.encoder.exclusions.NoAbsolute = (packed >> 9) & 1u;
    ctx.encoder.exclusions.NoLong = (packed >> 10) & 1u;
    code = static_cast<int>(packed & 0xFFu);
    return true;
}

bool EncodingMemo::ReplayClean(Ref ref, Context& ctx) const {
    if ((words_.Word(ref)[0] & 0xFFu) != 0) return false;  // the packed code
    int code = 0;
    return Replay(ref, ctx, code);
}

EncodingMemo::Ref EncodingMemo::Store(Ref old, std::int32_t locationCounter, bool locationRead, int code,
                                      const Context& ctx, const SymbolReads& reads) {
    const std::int32_t byteCount = ctx.output.byteCount;
    if (!reads.usable || reads.count > SymbolReads::MaxReads || code < 0 || code > 0xFF || byteCount < 0 ||
        byteCount > kMaxBytes)
        return old;
    const std::size_t header = locationRead ? 2 : 1;
    const std::size_t words = EntryWords(header, reads.count, byteCount);
    std::uint32_t* w = nullptr;
    Ref ref = old;
    if (old != 0) {
        // The room of the old entry, when the new one fits in it.
        std::uint32_t* o = words_.Word(old);
        if (EntryWords(HeaderWords(o[0]), ReadCountOf(o[0]), ByteCountOf(o[0])) >= words) w = o;
    }
    if (w == nullptr) {
        ref = words_.Allocate(words);
        if (ref == 0) return old;
        w = words_.Word(ref);
    }
    const SizeExclusions& ex = ctx.encoder.exclusions;
    if (locationRead) w[1] = static_cast<std::uint32_t>(locationCounter);
    w[0] = static_cast<std::uint32_t>(code) | (ex.NoDirectPage ? 1u : 0u) << 8 | (ex.NoAbsolute ? 1u : 0u) << 9 |
           (ex.NoLong ? 1u : 0u) << 10 | (locationRead ? kReadLocation : 0u) |
           static_cast<std::uint32_t>(reads.count) << 12 | static_cast<std::uint32_t>(byteCount) << 17;
    for (std::size_t i = 0; i < reads.count; ++i) {
        w[header + 2 * i] = static_cast<std::uint32_t>(reads.keys[i]);
        w[header + 2 * i + 1] = static_cast<std::uint32_t>(reads.values[i]);
    }
    if (byteCount > 0) {
        // The last word's spare bytes are zero, not left from an older entry.
        w[words - 1] = 0;
        std::memcpy(w + header + 2 * reads.count, ctx.output.StatementBytes.data(),
                    static_cast<std::size_t>(byteCount));
    }
    return ref;
}

}  // namespace koble
