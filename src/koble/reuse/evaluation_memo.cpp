#include "reuse/evaluation_memo.h"

#include <cstring>

namespace koble {

// An entry in words: the next link, the text length, read count and code,
// the value, the reads (record and value), then the text's characters.
namespace {
constexpr std::size_t kHeaderWords = 3;
}

EvaluationMemo::Entry EvaluationMemo::At(Ref ref) const {
    std::uint32_t* w = words_.Word(ref);
    const std::size_t textLength = w[1] & 0xFFu;
    const std::size_t readCount = (w[1] >> 8) & 0xFFu;
    const std::uint32_t* reads = w + kHeaderWords;
    const auto* text = reinterpret_cast<const char*>(w + kHeaderWords + 2 * readCount);
    return {w,
            std::string_view(text, textLength),
            static_cast<std::int32_t>(w[2]),
            static_cast<int>(w[1] >> 16),
            reads,
            readCount};
}

EvaluationMemo::Ref EvaluationMemo::Add(std::string_view text, std::int32_t value, int code, const SymbolReads& reads,
                                        Ref next) {
    if (!reads.usable || text.size() > 255 || reads.count > SymbolReads::kMaxReads || code < 0 || code > 0xFFFF)
        return 0;
    // Blocks start zeroed and entries are never rewritten: the padding after a text is defined.
    const Ref ref = words_.Allocate(kHeaderWords + 2 * reads.count + (text.size() + 3) / 4);
    if (ref == 0) return 0;
    std::uint32_t* w = words_.Word(ref);
    w[0] = next;
    w[1] = static_cast<std::uint32_t>(text.size()) | static_cast<std::uint32_t>(reads.count) << 8 |
           static_cast<std::uint32_t>(code) << 16;
    w[2] = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < reads.count; ++i) {
        w[kHeaderWords + 2 * i] = static_cast<std::uint32_t>(reads.keys[i]);
        w[kHeaderWords + 2 * i + 1] = static_cast<std::uint32_t>(reads.values[i]);
    }
    if (!text.empty()) std::memcpy(w + kHeaderWords + 2 * reads.count, text.data(), text.size());
    return ref;
}

}  // namespace koble
