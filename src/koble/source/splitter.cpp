#include "source/splitter.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"

namespace koble {

namespace {

std::string_view Trim(std::string_view s) {
    // Indentation eight spaces at a time.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020u;
    std::uint64_t eight;
    while (s.size() >= 8 && (std::memcpy(&eight, s.data(), 8), eight == kEightSpaces)) s.remove_prefix(8);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Length of the statement at the start of line: up to the first ":" that is
// outside quotes, not behind a ";" and not in the first position.
std::size_t StatementEnd(std::string_view line) {
    // Without a ":" behind the first position the statement is the whole line.
    if (line.size() < 2 || line.find(':', 1) == std::string_view::npos) return line.size();
    // From mark to mark: outside quotes a ":", ";" or quote, inside only a quote.
    QuoteState quote;
    std::size_t i = 0;
    for (;;) {
        i = quote.Outside() ? FindFirstOf4(line, i, ':', ';', '"', '\'') : FindFirstOf3(line, i, '"', '\'', '"');
        if (i >= line.size()) return line.size();
        const char c = line[i];
        if (c == ';') return line.size();  // behind the comment mark no ":" ends it
        if (c == ':' && i >= 1) return i;
        quote.Combine(c);
        ++i;
    }
}

// Scans one field off the front of rest. False when the statement ends inside quotes.
bool ScanField(std::string_view& rest, std::string_view& field) {
    QuoteState quote;
    std::size_t i = 0;
    if (!rest.empty()) {
        // The first character belongs to the field whatever it is.
        quote.Combine(rest[0]);
        i = 1;
    }
    // From mark to mark: outside quotes a space, ";" or quote, inside only a quote.
    while (i < rest.size()) {
        i = quote.Outside() ? FindFirstOf4(rest, i, ' ', ';', '"', '\'') : FindFirstOf3(rest, i, '"', '\'', '"');
        if (i >= rest.size()) break;
        const char c = rest[i];
        if (c == ' ' || c == ';') break;
        quote.Combine(c);
        ++i;
    }
    if (i == rest.size() && !quote.Outside()) return false;
    field = rest.substr(0, i);
    rest.remove_prefix(i);
    return true;
}

bool TriedAsMnemonic(std::string_view label) {
    return (!label.empty() && label.size() <= 6) || IsLongDirectiveWord(label);
}

// The fields of the first statement of line, which keeps the rest: 0 or a
// splitter code. Quotes are followed character by character.
int SplitFieldsQuoted(std::string_view& line, StatementFields& fields) {
    std::string_view statementText;
    {
        std::string_view trimmed = Trim(line);
        if (trimmed.empty()) {
            line = {};
        } else {
            std::size_t end = StatementEnd(trimmed);
            statementText = trimmed.substr(0, end);
            line = end < trimmed.size() ? trimmed.substr(end + 1) : std::string_view();
        }
    }

    std::string_view rest = statementText;
    if (rest == ":") rest = {};
    rest = Trim(rest);
    bool fieldsDone = rest.empty();
    if (!fieldsDone && rest.front() == ';') {
        fields.comment = rest;
        fieldsDone = true;
    }
    std::string_view* const firstTwo[2] = {&fields.label, &fields.mnemonic};
    for (int f = 0; f < 2 && !fieldsDone; ++f) {
        std::string_view field;
        if (!ScanField(rest, field)) return SplitterCode::MissingQuotationMark;
        *firstTwo[f] = field;
        rest = Trim(rest);
        if (rest.empty()) {
            fieldsDone = true;
        } else if (rest.front() == ';') {
            fields.comment = rest;
            fieldsDone = true;
        }
    }
    if (!fieldsDone) {
        std::string_view field;
        if (!ScanField(rest, field)) return SplitterCode::MissingQuotationMark;
        fields.operand = field;
        rest = Trim(rest);
        if (!rest.empty()) {
            fields.comment = rest;
            if (rest.front() != ';') return SplitterCode::TooManyFields;
        }
    }
    return 0;
}

// Where the spaces, ";" and ":" of a line of at most 256 characters without
// quotes stand, one bit a character; the fields are then found bit by bit.
struct LineMarks {
    std::uint64_t space[4], semicolon[4], colon[4], fieldEnd[4];
};

bool ReadMarks(std::string_view line, LineMarks& m) {
    const std::size_t n = line.size();
    if (n > 256) return false;
    for (int w = 0; w < 4; ++w) m.space[w] = m.semicolon[w] = m.colon[w] = 0;
#ifdef __SSE2__
    // A copy with room for whole blocks; the zeros behind the text mark nothing.
    char buf[256 + 16];
    if (n) std::memcpy(buf, line.data(), n);
    std::memset(buf + n, 0, 16);
    const __m128i quote1 = _mm_set1_epi8('"'), quote2 = _mm_set1_epi8('\''), space = _mm_set1_epi8(' ');
    const __m128i semicolon = _mm_set1_epi8(';'), colon = _mm_set1_epi8(':');
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, quote1), _mm_cmpeq_epi8(x, quote2))) != 0) return false;
        const std::size_t w = i >> 6, shift = i & 63;
        m.space[w] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space))))
                      << shift;
        m.semicolon[w] |=
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, semicolon)))) << shift;
        m.colon[w] |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, colon))))
                      << shift;
    }
#else
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (QuoteState::IsQuoteCharacter(c)) return false;
        const std::uint64_t bit = std::uint64_t{1} << (i & 63);
        if (c == ' ') m.space[i >> 6] |= bit;
        if (c == ';') m.semicolon[i >> 6] |= bit;
        if (c == ':') m.colon[i >> 6] |= bit;
    }
#endif
    for (int w = 0; w < 4; ++w) m.fieldEnd[w] = m.space[w] | m.semicolon[w];
    return true;
}

// The first position in [from, to) whose bit is set (or clear, when flip is
// all ones) in bits; to when there is none.
std::size_t NextBit(const std::uint64_t (&bits)[4], std::size_t from, std::size_t to, std::uint64_t flip = 0) {
    while (from < to) {
        const std::size_t w = from >> 6;
        const std::uint64_t word = (bits[w] ^ flip) >> (from & 63);
        if (word != 0) {
            const std::size_t at = from + static_cast<std::size_t>(__builtin_ctzll(word));
            return at < to ? at : to;
        }
        from = (w + 1) << 6;
    }
    return to;
}

// The end of [from, to) without its trailing spaces.
std::size_t EndWithoutSpaces(const std::uint64_t (&space)[4], std::size_t from, std::size_t to) {
    while (to > from) {
        const std::size_t w = (to - 1) >> 6;
        const std::size_t count = to - (w << 6);
        const std::uint64_t below = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        const std::uint64_t word = ~space[w] & below;
        if (word != 0) {
            const std::size_t last = (w << 6) + 63 - static_cast<std::size_t>(__builtin_clzll(word));
            return last >= from ? last + 1 : from;
        }
        to = w << 6;
    }
    return from;
}

// SplitFieldsQuoted for a line without quotes, from its marks: the same
// trimming, statement end and field rules, by position.
int SplitFieldsUnquoted(std::string_view& line, StatementFields& fields, const LineMarks& m) {
    constexpr std::uint64_t kClear = ~std::uint64_t{0};
    const std::string_view text = line;
    // [from, to) within text: every position here comes from the marks of
    // text and lies in [0, size], so no check of substr is needed.
    auto piece = [&](std::size_t from, std::size_t to) { return std::string_view(text.data() + from, to - from); };
    const std::size_t begin = NextBit(m.space, 0, text.size(), kClear);
    const std::size_t end = EndWithoutSpaces(m.space, begin, text.size());
    // The statement ends at the first ":" behind its first character, unless a ";" comes first.
    std::size_t stop = end;
    if (end - begin >= 2) {
        const std::size_t colon = NextBit(m.colon, begin + 1, end);
        if (colon < NextBit(m.semicolon, begin, end)) stop = colon;
    }
    line = stop < end ? piece(stop + 1, end) : std::string_view();
    std::size_t from = begin, to = stop;
    if (to - from == 1 && text[from] == ':') to = from;
    to = EndWithoutSpaces(m.space, from, to);
    auto done = [&] {
        if (from == to) return true;
        if (text[from] != ';') return false;
        fields.comment = piece(from, to);
        return true;
    };
    if (done()) return 0;
    std::string_view* const firstThree[3] = {&fields.label, &fields.mnemonic, &fields.operand};
    for (int f = 0; f < 3; ++f) {
        // The first character belongs to the field whatever it is.
        const std::size_t fieldEnd = NextBit(m.fieldEnd, from + 1, to);
        *firstThree[f] = piece(from, fieldEnd);
        from = NextBit(m.space, fieldEnd, to, kClear);
        if (f < 2 && done()) return 0;
    }
    if (from == to) return 0;
    fields.comment = piece(from, to);
    return text[from] == ';' ? 0 : SplitterCode::TooManyFields;
}

}  // namespace

int SplitStatementFields(std::string_view& line, StatementFields& fields, std::int16_t& mnemonicIndex) {
    fields = StatementFields{};
    mnemonicIndex = MnemonicNotFound;
    LineMarks marks;
    const int code =
        ReadMarks(line, marks) ? SplitFieldsUnquoted(line, fields, marks) : SplitFieldsQuoted(line, fields);
    if (code != 0) return code;

    bool faulty = false;
    if (TriedAsMnemonic(fields.label)) {
        LookupResult r = MnemonicLookup(fields.label);
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) {
            if (!fields.operand.empty()) return SplitterCode::TooManyFields;
            fields.operand = fields.mnemonic;
            fields.mnemonic = fields.label;
            fields.label = {};
            mnemonicIndex = r.row;
        }
    }
    if (mnemonicIndex == MnemonicNotFound && !fields.mnemonic.empty()) {
        LookupResult r = MnemonicLookup(fields.mnemonic);
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) mnemonicIndex = r.row;
    }
    if (fields.mnemonic.empty() && fields.operand.empty()) mnemonicIndex = MnemonicNone;
    if (mnemonicIndex == MnemonicNotFound) return SplitterCode::NotValidOperator;
    if (faulty) return SplitterCode::IllegalForcedType;
    return 0;
}

int SplitStatement(SourceText& line, Statement& stmt, std::int16_t& mnemonicIndex) {
    SourceText copy = line;
    std::string_view rest = copy.view();
    StatementFields fields;
    int result = SplitStatementFields(rest, fields, mnemonicIndex);
    stmt.label = fields.label;
    stmt.mnemonic = fields.mnemonic;
    stmt.operand = fields.operand;
    stmt.comment = fields.comment;
    stmt.operandForm = {};
    line = rest;
    return result;
}

}  // namespace koble
