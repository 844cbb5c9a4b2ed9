// The evaluator as it stood before its speed work, kept word for word as the
// reference the differential tests compare the working one with. Only the
// namespace differs, and the helpers it calls are private copies (below).
#include "reference_evaluator.h"

#include <cstdint>
#include <limits>

#include "core/messages.h"
#include "core/symbol_record.h"
#include "core/text_helpers.h"
#include "symbols/expression.h"

namespace koble::reference {

// Copies of the text helpers and of the symbol look-up as the evaluator was
// written against them: a change in the shared ones then shows up as a
// difference instead of moving the reference along with it.

SourceText DecimalText(std::int32_t value) {
    char buf[16];
    char* end = buf + sizeof buf;
    char* p = end;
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

// The first record whose name equals name cut to 18 characters, by a plain
// scan of the pool in creation order.
bool FindSymbol(const Context& ctx, std::string_view name, std::int32_t& index) {
    name = name.substr(0, 18);
    const SymbolState& s = ctx.symbols;
    for (std::int32_t i = 0; i < s.SymbolCount; ++i) {
        const SymbolRecord& r = s.SymbolPool[static_cast<std::size_t>(i)];
        if (std::string_view(r.name, r.nameLength) == name) {
            index = i;
            return true;
        }
    }
    return false;
}

}  // namespace koble::reference

namespace koble::reference {

namespace {

// Applied in this order; the order is the whole precedence rule.
enum OperatorKind { OpMultiply, OpDivide, OpModulo, OpAnd, OpShiftLeft, OpShiftRight, OpAdd, OpOr, OpXor };

constexpr std::string_view OperatorTable[] = {"*", "/", ".MOD.", "&", "<<", ">>", "+", "|", ".XOR."};
static_assert(sizeof OperatorTable / sizeof OperatorTable[0] == OpXor + 1);

struct KeywordOperator {
    std::string_view keyword;
    std::string_view replacement;
};

constexpr KeywordOperator KeywordOperatorTable[] = {
    {" SHL ", "<<"}, {" SHR ", ">>"}, {" AND ", "&"}, {" MOD ", ".MOD."}, {" OR ", "|"}, {" XOR ", ".XOR."},
};

constexpr std::string_view OperandDelimiters = "&*+./|~";

bool IsOperandDelimiter(char c) { return OperandDelimiters.find(c) != std::string_view::npos; }
bool IsSymbolStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsQuote(char c) { return QuoteState::IsQuoteCharacter(c); }

std::int32_t AsSigned(std::uint32_t v) { return static_cast<std::int32_t>(v); }
std::uint32_t AsUnsigned(std::int32_t v) { return static_cast<std::uint32_t>(v); }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Digits from the last to the first, each weight the base times its right
// neighbour's, wrapping modulo 2^32. A character that is no digit of the base
// counts as digit 0: it keeps its place and weight.
std::int32_t ParseDigits(std::string_view digits, std::uint32_t base) {
    std::uint32_t weight = 1;
    std::uint32_t sum = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        int d = HexDigitValue(digits[i]);
        if (d < 0 || static_cast<std::uint32_t>(d) >= base) d = 0;
        sum += static_cast<std::uint32_t>(d) * weight;
        weight *= base;
    }
    return AsSigned(sum);
}

std::int32_t ParseBinaryDigits(std::string_view digits) { return ParseDigits(digits, 2); }
std::int32_t ParseHexDigits(std::string_view digits) { return ParseDigits(digits, 16); }

// The decimal reader: anything that is not exactly one number reads as 0.
std::int32_t ReadDecimal(std::string_view x) {
    std::size_t i = 0;
    while (i < x.size() && x[i] == ' ') ++i;
    bool negative = false;
    if (i < x.size() && (x[i] == '+' || x[i] == '-')) {
        negative = x[i] == '-';
        ++i;
    }
    if (i >= x.size()) return 0;
    std::uint64_t v = 0;
    if (x[i] == '$') {
        ++i;
        if (i >= x.size()) return 0;
        for (; i < x.size(); ++i) {
            int d = HexDigitValue(x[i]);
            if (d < 0) return 0;
            v = v * 16 + static_cast<std::uint64_t>(d);
            if (v > 0xFFFFFFFFu) return 0;
        }
    } else {
        for (; i < x.size(); ++i) {
            char c = x[i];
            if (c < '0' || c > '9') return 0;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            if (v > 2147483647u) return 0;
        }
    }
    std::uint32_t u = static_cast<std::uint32_t>(v);
    return AsSigned(negative ? 0u - u : u);
}

// A value written as decimal text and read back by the decimal reader: the
// same value, except that -2147483648 is beyond the reader and gives 0.
std::int32_t ThroughDecimalText(std::int32_t v) { return v == std::numeric_limits<std::int32_t>::min() ? 0 : v; }

// Value of a two-character constant: the first code plus 256 times the
// second (as a signed 16-bit quantity) unless the second closes the quote.
std::int32_t CharacterConstant(std::string_view x) {
    std::int32_t sum = x.size() > 1 ? static_cast<unsigned char>(x[1]) : 0;
    if (x.size() > 2 && x[2] != x[0]) {
        auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(x[2]) << 8));
        sum += high;
    }
    return sum;
}

// ReadOperandValue: an operand next to an operator (and, for the prefixed and
// quoted forms, the lone operand). Sets code to 104 for an undefined symbol.
std::int32_t ReadOperandValue(const Context& ctx, std::string_view x, int& code) {
    bool negative = false;
    if (!x.empty() && x.front() == '-') {
        negative = true;
        x.remove_prefix(1);
    }
    int byteSelect = 0;
    if (!x.empty() && x.front() == '<') {
        byteSelect = 1;
        x.remove_prefix(1);
    } else if (!x.empty() && x.front() == '>') {
        byteSelect = 2;
        x.remove_prefix(1);
    }

    std::int32_t v = 0;
    char c = x.empty() ? '\0' : x.front();
    if (IsSymbolStart(c)) {
        std::int32_t i = 0;
        if (reference::FindSymbol(ctx, x, i)) {
            v = ThroughDecimalText(ctx.symbols.SymbolPool[i].value);
        } else {
            code = EvalUndefinedSymbol;
            v = 0;
        }
    } else if (c == '%') {
        v = ThroughDecimalText(ParseBinaryDigits(x.substr(1)));
    } else if (c == '$') {
        v = ThroughDecimalText(ParseHexDigits(x.substr(1)));
    } else if (IsQuote(c)) {
        v = ThroughDecimalText(CharacterConstant(x));
    } else {
        v = ReadDecimal(x);
    }

    std::uint32_t u = AsUnsigned(v);
    if (byteSelect == 1) u &= 0xFFu;
    if (byteSelect == 2) u = (u >> 8) & 0xFFu;
    if (negative) u = 0u - u;
    return AsSigned(u);
}

std::int32_t Compute(Context& ctx, int kind, std::int32_t a, std::int32_t b) {
    std::uint32_t ua = AsUnsigned(a);
    std::uint32_t ub = AsUnsigned(b);
    switch (kind) {
        case OpMultiply:
            return AsSigned(ua * ub);
        case OpDivide:
        case OpModulo: {
            if (b == 0) {
                WriteMessage(ctx, "Division by zero");
                return 0;
            }
            // In 64 bits: -2147483648 / -1 must wrap, not trap.
            std::int64_t wa = a;
            std::int64_t wb = b;
            std::int64_t r = kind == OpDivide ? wa / wb : wa % wb;
            return AsSigned(static_cast<std::uint32_t>(static_cast<std::uint64_t>(r)));
        }
        case OpAnd:
            return AsSigned(ua & ub);
        case OpShiftLeft:
            return AsSigned(ua << (ub & 31u));
        case OpShiftRight:
            return AsSigned(ua >> (ub & 31u));
        case OpAdd:
            return AsSigned(ua + ub);
        case OpOr:
            return AsSigned(ua | ub);
        case OpXor:
            return AsSigned(ua ^ ub);
        default:
            return 0;
    }
}

// Applies every occurrence of one operator, left to right.
int ApplyOperator(Context& ctx, SourceText& t, int kind) {
    const std::string_view op = OperatorTable[kind];
    int code = 0;
    std::size_t q;
    while ((q = t.find(op)) != SourceText::npos) {
        // FindOperands: an operator with nothing before it is malformed.
        if (q == 0) return EvalMalformed;
        std::size_t start = q - 1;  // the character before op always belongs to the left operand
        while (start > 0 && !IsOperandDelimiter(t[start - 1])) --start;
        std::size_t rightStart = q + op.size();
        std::size_t end = rightStart;
        while (end < t.size() && !IsOperandDelimiter(t[end])) ++end;

        std::string_view text = t.view();
        std::int32_t a = ReadOperandValue(ctx, text.substr(start, q - start), code);
        std::int32_t b = ReadOperandValue(ctx, text.substr(rightStart, end - rightStart), code);
        std::int32_t r = Compute(ctx, kind, a, b);
        t.replace(start, end - start, DecimalText(r).view());
    }
    return code;
}

// Works on t in place.
// The lone operand left when every operator has been applied.
int LoneOperand(Context& ctx, std::string_view t, std::int32_t& value) {
    int code = 0;
    std::int32_t v = 0;
    char c = t.empty() ? '\0' : t[0];
    if (c == '<' || c == '>' || c == '-' || IsQuote(c)) {
        v = ReadOperandValue(ctx, t, code);
    } else if (c == '%') {
        v = ParseBinaryDigits(t.substr(1));
    } else if (c == '$') {
        v = ParseHexDigits(t.substr(1));
    } else if (IsSymbolStart(c)) {
        std::int32_t i = 0;
        if (reference::FindSymbol(ctx, t, i))
            v = ctx.symbols.SymbolPool[i].value;
        else
            code = EvalUndefinedSymbol;
    } else {
        v = ReadDecimal(t);
    }
    if (code != 0) return code;
    value = v;
    return 0;
}

// True when no preparation step, parenthesis or operator can apply: the text
// is one number or one name, and only the lone-operand rule is left.
bool IsPlainOperand(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '%';
        if (!plain) return false;
    }
    return true;
}

int EvaluateFlatExpression(Context& ctx, SourceText& t, std::int32_t& value) {
    value = 0;
    // Rewriting only removes characters or brings digits and "-", so an
    // operator whose first character is absent now can never appear.
    bool present[256] = {};
    for (std::size_t i = 0; i < t.size(); ++i) present[static_cast<unsigned char>(t[i])] = true;
    for (int kind = OpMultiply; kind <= OpXor; ++kind) {
        if (!present[static_cast<unsigned char>(OperatorTable[kind].front())]) continue;
        int code = ApplyOperator(ctx, t, kind);
        if (code != 0) return code;
    }

    return LoneOperand(ctx, t.view(), value);
}

void RewriteKeywordOperators(SourceText& s) {
    if (s.find(' ') == SourceText::npos) return;  // every keyword holds blanks
    for (const auto& row : KeywordOperatorTable) {
        std::size_t pos = s.find(row.keyword);
        if (pos != SourceText::npos) s.replace(pos, row.keyword.size(), row.replacement);
    }
}

// a-b becomes a+-b: a "+" goes before every minus sign that does not follow
// "*", "+" or "/"; a leading minus sign is a sign and stays.
SourceText RewriteSubtraction(std::string_view s) {
    SourceText out;
    for (char c : s) {
        if (c == '-' && !out.empty()) {
            char before = out.back();
            if (before != '*' && before != '+' && before != '/') out.push_back('+');
        }
        out.push_back(c);
    }
    return out;
}

std::size_t CountLeading(std::string_view s, char c) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == c) ++n;
    return n;
}

// "-", "+" or a run of two or more signs: an anonymous label reference.
bool AnonymousReference(const Context& ctx, std::string_view s, std::int32_t& value) {
    std::size_t minus = CountLeading(s, '-');
    if (s == "-" || minus >= 2) {
        value = ctx.symbols.MinusLabelTable[minus > 16 ? 16 : minus];
        return true;
    }
    std::size_t plus = CountLeading(s, '+');
    if (s == "+" || plus >= 2) {
        value = ctx.symbols.PlusLabelTable[plus > 16 ? 16 : plus];
        return true;
    }
    return false;
}

}  // namespace

int EvaluateExpression(Context& ctx, std::string_view operand, std::int32_t& value, SourceText* preparedText) {
    value = 0;
    if (operand.size() <= SourceText::kCapacity && IsPlainOperand(operand)) {
        if (preparedText) *preparedText = SourceText(operand);
        return LoneOperand(ctx, operand, value);
    }
    SourceText s(operand);
    if (AnonymousReference(ctx, s.view(), value)) {
        if (preparedText) *preparedText = s;
        return 0;
    }

    // Each preparation step that cannot change the text is skipped.
    bool lower = false, space = false, minus = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        lower = lower || (c >= 'a' && c <= 'z');
        space = space || c == ' ';
        minus = minus || c == '-';
    }
    if (lower) s = UpperCaseOutsideQuotes(s.view());
    if (space) {
        RewriteKeywordOperators(s);
        s = RemoveSpaces(s.view());
    }
    if (minus) s = RewriteSubtraction(s.view());

    if (preparedText) {
        *preparedText = s;
        for (std::size_t i = 0; i < preparedText->size(); ++i)
            if ((*preparedText)[i] == '.') (*preparedText)[i] = ' ';
    }

    std::size_t close;
    while ((close = s.find(')')) != SourceText::npos) {
        std::size_t open = s.view().rfind('(', close);
        if (open == std::string_view::npos) return EvalMalformed;
        std::int32_t inner = 0;
        SourceText group = s.substr(open + 1, close - open - 1);
        if (EvaluateFlatExpression(ctx, group, inner) != 0) return EvalMalformed;
        s.replace(open, close - open + 1, DecimalText(inner).view());
    }
    if (s.find('(') != SourceText::npos || s.empty()) return EvalMalformed;

    std::int32_t v = 0;
    int code = EvaluateFlatExpression(ctx, s, v);
    if (code != 0) return code;
    value = v;
    return 0;
}

}  // namespace koble::reference
