#include "core/text_helpers.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace koble {

std::string WithControlsEscaped(std::string_view text) {
    static constexpr char kNamed[] = "abtnvfr";  // 7 to 13
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127) {
            out += c;
        } else if (u >= 7 && u <= 13) {
            out += '\\';
            out += kNamed[u - 7];
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

namespace {

#ifdef __SSE2__
// The positions in text[at, at + 16) of a character of the set, as bits.
template <std::size_t N>
unsigned MatchMask(const char* at, const __m128i (&set)[N]) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i hit = _mm_cmpeq_epi8(x, set[0]);
    for (std::size_t k = 1; k < N; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(x, set[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

// The first position at or after from of a character of chars; text.size()
// when there is none. Texts of 16 characters or more are read 16 at a time,
// the last block overlapping the one before so that nothing past the end is read.
template <std::size_t N>
std::size_t FindFirstOfSet(std::string_view text, std::size_t from, const char (&chars)[N]) {
    const std::size_t n = text.size();
    std::size_t i = from;
    if (i >= n) return n;
#ifdef __SSE2__
    if (n >= 16) {
        __m128i set[N];
        for (std::size_t k = 0; k < N; ++k) set[k] = _mm_set1_epi8(chars[k]);
        for (; i + 16 <= n; i += 16) {
            const unsigned mask = MatchMask(text.data() + i, set);
            if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        if (i >= n) return n;
        // The last block ends at the end of text; its bits before i were read already.
        const unsigned mask = MatchMask(text.data() + n - 16, set) >> (16 - (n - i));
        return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
    }
#endif
    for (; i < n; ++i) {
        const char x = text[i];
        for (std::size_t k = 0; k < N; ++k)
            if (x == chars[k]) return i;
    }
    return n;
}

}  // namespace

std::size_t FindFirstOf3(std::string_view text, std::size_t from, char a, char b, char c) {
    const char chars[3] = {a, b, c};
    return FindFirstOfSet(text, from, chars);
}

std::size_t FindFirstOf4(std::string_view text, std::size_t from, char a, char b, char c, char d) {
    const char chars[4] = {a, b, c, d};
    return FindFirstOfSet(text, from, chars);
}

SourceText DecimalText(std::int32_t value) {
    char buf[16];
    char* end = buf + sizeof buf;
    char* p = end;
    // Work in 64 bits so that the most negative value needs no special case.
    std::int64_t v = value;
    bool negative = v < 0;
    if (negative) v = -v;
    do {
        *--p = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) *--p = '-';
    return SourceText(std::string_view(p, static_cast<std::size_t>(end - p)));
}

void AppendHexText(SourceText& text, std::uint32_t value, int width) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (width < 1) width = 1;
    if (width > 8) width = 8;
    char buf[8];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    text.append(std::string_view(buf, static_cast<std::size_t>(width)));
}

SourceText HexText(std::uint32_t value, int width) {
    SourceText text;
    AppendHexText(text, value, width);
    return text;
}

SourceText RemoveSpaces(std::string_view text) {
    SourceText out;
    QuoteState quote;
    for (char c : text) {
        if (c == ' ' && quote.Outside()) continue;
        quote.Combine(c);
        out.push_back(c);
    }
    return out;
}

SourceText UpperCaseOutsideQuotes(std::string_view text) {
    SourceText out(text);
    QuoteState quote;
    for (std::size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (quote.Outside() && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
        quote.Combine(c);
    }
    return out;
}

SourceText ExpandTabs(std::string_view text) {
    // Replacing tabs one after the other and cutting each result at 255 is the
    // same as expanding left to right and stopping at 255 characters.
    SourceText out;
    for (char c : text) {
        if (out.size() >= SourceText::kCapacity) break;
        if (c == '\t')
            out.append(8, ' ');
        else
            out.push_back(c);
    }
    return out;
}

SourceText PrepareLine(std::string_view line) {
    // Both steps in one scan: a tab is neither a letter nor a quote, so
    // expanding it while upper-casing gives what the two steps give in turn.
    const std::size_t n = line.size() < SourceText::kCapacity ? line.size() : SourceText::kCapacity;
    // Room behind the text and the result for whole 16-byte blocks, and for
    // reading the result in 32-byte blocks.
    char in[SourceText::kCapacity + 1 + 16];
    char buf[SourceText::kCapacity + 1 + 32];
    std::size_t out = 0;
    std::uint8_t quote = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    if (n) std::memcpy(in, line.data(), n);
    std::memset(in + n, 0, 16);
    const __m128i marks[3] = {_mm_set1_epi8('"'), _mm_set1_epi8('\''), _mm_set1_epi8('\t')};
    const __m128i belowA = _mm_set1_epi8('a' - 1), aboveZ = _mm_set1_epi8('z' + 1), caseBit = _mm_set1_epi8(0x20);
    // A block at a time: upper-cased (outside quotes) and stored whole, the
    // output kept up to the first quote or tab, which is then handled alone.
    while (i < n && out < SourceText::kCapacity) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const std::size_t left = n - i;
        unsigned mask = MatchMask(in + i, marks);
        if (left < 16) mask &= (1u << left) - 1;
        if (quote == 0) {
            const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(x, belowA), _mm_cmpgt_epi8(aboveZ, x));
            x = _mm_sub_epi8(x, _mm_and_si128(lower, caseBit));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + out), x);
        if (mask == 0) {
            const std::size_t step = left < 16 ? left : 16;
            i += step;
            out += step;
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(__builtin_ctz(mask));
        i += k;
        out += k;
        if (out >= SourceText::kCapacity) break;
        const char c = in[i++];
        if (c == '\t') {
            std::memset(buf + out, ' ', 8);
            out += 8;
        } else {
            quote = static_cast<std::uint8_t>(quote ^ static_cast<std::uint8_t>(c));
            buf[out++] = c;
        }
    }
#else
    (void)in;
    for (; i < n && out < SourceText::kCapacity; ++i) {
        const char c = line[i];
        if (c == '\t') {
            std::memset(buf + out, ' ', 8);
            out += 8;
            continue;
        }
        buf[out++] = static_cast<char>(c - ((quote == 0 && c >= 'a' && c <= 'z') ? 32 : 0));
        if (QuoteState::IsQuoteCharacter(c)) quote = static_cast<std::uint8_t>(quote ^ static_cast<std::uint8_t>(c));
    }
#endif
    if (out > SourceText::kCapacity) out = SourceText::kCapacity;
    SourceText text;
    text.assignPadded(buf, out);
    return text;
}

}  // namespace koble
