#include "reuse/encoding_memo.h"

#include <cstring>

#include "core/context.h"
#include "core/symbol_record.h"

namespace koble {

// An entry in words: the packed code (bits 0-7), exclusions (8-10), whether
// the LocationCounter was read (11), number of reads (12-16) and byte count
// (17-25); the LocationCounter, only when it was read (most encodings do not
// read it, and a word less each matters at a million statements); the reads
// (key, value); the bytes.
// Most instructions have code 0, at most 3 bytes and 3 reads and do not read
// the LocationCounter: their entry is a short one, with bit 31 set, the bytes
// in bits 0-23, byte count (24-25), number of reads (26-27) and exclusions
// (28-30) in its first word, then the reads.
namespace {

constexpr std::uint32_t kReadLocation = 1u << 11;  // replayed only at the same LocationCounter
constexpr std::uint32_t kShort = 1u << 31;
constexpr std::int32_t kMaxBytes = 256;  // all of StatementBytes

// The size exclusions as three bits. The structured binding names every
// member of SizeExclusions: a member added there stops this from compiling,
// so the packing cannot silently drop it.
constexpr unsigned kExclusionBits = 3;
constexpr std::uint32_t PackExclusions(const SizeExclusions& ex) {
    const auto [noDirectPage, noAbsolute, noLong] = ex;
    return (noDirectPage ? 1u : 0u) | (noAbsolute ? 2u : 0u) | (noLong ? 4u : 0u);
}
constexpr SizeExclusions UnpackExclusions(std::uint32_t bits) {
    return SizeExclusions{(bits & 1u) != 0, (bits & 2u) != 0, (bits & 4u) != 0};
}
static_assert(UnpackExclusions(PackExclusions(SizeExclusions{true, false, true})).NoLong &&
              !UnpackExclusions(PackExclusions(SizeExclusions{true, false, true})).NoAbsolute);

// Where the fields lie; each must end before the next begins.
constexpr unsigned kLongExclusionShift = 8;    // after the code (bits 0-7)
constexpr unsigned kShortExclusionShift = 28;  // after the bytes (0-23), count (24-25), reads (26-27)
static_assert(kLongExclusionShift + kExclusionBits <= 11, "the long entry's exclusions end below kReadLocation");
static_assert(kShortExclusionShift + kExclusionBits <= 31, "the short entry's exclusions end below kShort");
static_assert(SymbolReads::kMaxReads < 32, "a long entry's read count has 5 bits");
static_assert(kMaxBytes < 512, "a long entry's byte count has 9 bits");

std::size_t HeaderWords(std::uint32_t packed) { return (packed & kReadLocation) != 0 ? 2 : 1; }

std::size_t EntryWords(std::size_t headerWords, std::size_t readCount, std::int32_t byteCount) {
    return headerWords + 2 * readCount + (static_cast<std::size_t>(byteCount) + 3) / 4;
}

std::size_t ReadCountOf(std::uint32_t packed) { return (packed >> 12) & 0x1Fu; }
std::int32_t ByteCountOf(std::uint32_t packed) { return static_cast<std::int32_t>((packed >> 17) & 0x1FFu); }
std::size_t ShortReadCountOf(std::uint32_t packed) { return (packed >> 26) & 3u; }

// The words of the entry whose first word is packed.
std::size_t WordsOf(std::uint32_t packed) {
    if ((packed & kShort) != 0) return 1 + 2 * ShortReadCountOf(packed);
    return EntryWords(HeaderWords(packed), ReadCountOf(packed), ByteCountOf(packed));
}

// An inline word: the bytes in bits 0-23, byte count (24-25), exclusions (26-28).
constexpr unsigned kInlineExclusionShift = 26;
static_assert(kInlineExclusionShift + kExclusionBits <= 30, "an inline word lies below kInlineLimit");

}  // namespace

bool EncodingMemo::Inlinable(bool locationRead, int code, const Context& ctx, const SymbolReads& reads) {
    return !locationRead && code == 0 && reads.usable && reads.count == 0 && ctx.output.byteCount >= 0 &&
           ctx.output.byteCount <= 3;
}

std::uint32_t EncodingMemo::InlineWord(const Context& ctx) {
    const auto& bytes = ctx.output.StatementBytes;
    const std::int32_t byteCount = ctx.output.byteCount;
    const std::uint32_t all =
        bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]) << 16;
    return (all & ((1u << (8 * byteCount)) - 1)) | static_cast<std::uint32_t>(byteCount) << 24 |
           PackExclusions(ctx.encoder.exclusions) << kInlineExclusionShift;
}

void EncodingMemo::ReplayInline(std::uint32_t word, Context& ctx) {
    // All three: the bytes past the count are nobody's.
    auto& bytes = ctx.output.StatementBytes;
    bytes[0] = static_cast<std::uint8_t>(word);
    bytes[1] = static_cast<std::uint8_t>(word >> 8);
    bytes[2] = static_cast<std::uint8_t>(word >> 16);
    ctx.output.byteCount = static_cast<std::int32_t>((word >> 24) & 3u);
    ctx.encoder.exclusions = UnpackExclusions((word >> kInlineExclusionShift) & 7u);
}

bool EncodingMemo::Replay(Ref ref, Context& ctx, int& code) const {
    const std::uint32_t* w = words_.Word(ref);
    const std::uint32_t packed = w[0];
    const bool brief = (packed & kShort) != 0;
    if (!brief && (packed & kReadLocation) != 0 && static_cast<std::int32_t>(w[1]) != ctx.location.LocationCounter)
        return false;
    const std::size_t readCount = brief ? ShortReadCountOf(packed) : ReadCountOf(packed);
    const std::uint32_t* reads = w + (brief ? 1 : HeaderWords(packed));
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
    if (brief) {
        // All three: the bytes past the count are nobody's.
        auto& bytes = ctx.output.StatementBytes;
        bytes[0] = static_cast<std::uint8_t>(packed);
        bytes[1] = static_cast<std::uint8_t>(packed >> 8);
        bytes[2] = static_cast<std::uint8_t>(packed >> 16);
        ctx.output.byteCount = static_cast<std::int32_t>((packed >> 24) & 3u);
        ctx.encoder.exclusions = UnpackExclusions(packed >> kShortExclusionShift);
        code = 0;
        return true;
    }
    const std::int32_t byteCount = ByteCountOf(packed);
    if (byteCount > 0)
        std::memcpy(ctx.output.StatementBytes.data(), reads + 2 * readCount, static_cast<std::size_t>(byteCount));
    ctx.output.byteCount = byteCount;
    ctx.encoder.exclusions = UnpackExclusions(packed >> kLongExclusionShift);
    code = static_cast<int>(packed & 0xFFu);
    return true;
}

bool EncodingMemo::ReplayClean(Ref ref, Context& ctx) const {
    const std::uint32_t packed = words_.Word(ref)[0];
    if ((packed & kShort) == 0 && (packed & 0xFFu) != 0) return false;  // a short entry's code is 0
    int code = 0;
    return Replay(ref, ctx, code);
}

EncodingMemo::Ref EncodingMemo::Store(Ref old, std::int32_t locationCounter, bool locationRead, int code,
                                      const Context& ctx, const SymbolReads& reads) {
    const std::int32_t byteCount = ctx.output.byteCount;
    if (!reads.usable || reads.count > SymbolReads::kMaxReads || code < 0 || code > 0xFF || byteCount < 0 ||
        byteCount > kMaxBytes)
        return old;
    const bool brief = !locationRead && code == 0 && byteCount <= 3 && reads.count <= 3;
    const std::size_t header = locationRead ? 2 : 1;
    const std::size_t words = brief ? 1 + 2 * reads.count : EntryWords(header, reads.count, byteCount);
    std::uint32_t* w = nullptr;
    Ref ref = old;
    if (old != 0) {
        // The room of the old entry, when the new one fits in it.
        std::uint32_t* o = words_.Word(old);
        if (WordsOf(o[0]) >= words) w = o;
    }
    if (w == nullptr) {
        ref = words_.Allocate(words);
        if (ref == 0) return old;
        w = words_.Word(ref);
    }
    const SizeExclusions& ex = ctx.encoder.exclusions;
    if (brief) {
        const auto& bytes = ctx.output.StatementBytes;
        const std::uint32_t all =
            bytes[0] | static_cast<std::uint32_t>(bytes[1]) << 8 | static_cast<std::uint32_t>(bytes[2]) << 16;
        w[0] = kShort | (all & ((1u << (8 * byteCount)) - 1)) | static_cast<std::uint32_t>(byteCount) << 24 |
               static_cast<std::uint32_t>(reads.count) << 26 | PackExclusions(ex) << kShortExclusionShift;
        for (std::size_t i = 0; i < reads.count; ++i) {
            w[1 + 2 * i] = static_cast<std::uint32_t>(reads.keys[i]);
            w[2 + 2 * i] = static_cast<std::uint32_t>(reads.values[i]);
        }
        return ref;
    }
    if (locationRead) w[1] = static_cast<std::uint32_t>(locationCounter);
    w[0] = static_cast<std::uint32_t>(code) | PackExclusions(ex) << kLongExclusionShift |
           (locationRead ? kReadLocation : 0u) | static_cast<std::uint32_t>(reads.count) << 12 |
           static_cast<std::uint32_t>(byteCount) << 17;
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
