// The values of the operands the evaluator meets: numbers in every base,
// character constants, symbols, the byte selectors and signs, and the
// operators' arithmetic.
#include <cstdint>
#include <limits>

#include "core/messages.h"
#include "core/text_helpers.h"
#include "symbols/evaluator_parts.h"
#include "symbols/expression.h"

namespace koble::evaluator {

namespace {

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

}  // namespace

// A value written as decimal text and read back by the decimal reader: the
// same value, except that -2147483648 is beyond the reader and gives 0.
std::int32_t ThroughDecimalText(std::int32_t v) { return v == std::numeric_limits<std::int32_t>::min() ? 0 : v; }

// ReadOperandValue: an operand next to an operator (and, for the prefixed and
// quoted forms, the lone operand). Sets code to 104 for an undefined symbol.
std::int32_t ReadOperandValue(RuleInput in, std::string_view x, int& code) {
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
        if (in.SymbolValue(x, v)) {
            v = ThroughDecimalText(v);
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

// One operation of the OperatorTable. A zero divisor gives 0 and sets
// zeroDivisor; the caller writes "Division by zero".
std::int32_t Compute(int kind, std::int32_t a, std::int32_t b, bool& zeroDivisor) {
    std::uint32_t ua = AsUnsigned(a);
    std::uint32_t ub = AsUnsigned(b);
    switch (kind) {
        case OpMultiply:
            return AsSigned(ua * ub);
        case OpDivide:
        case OpModulo: {
            if (b == 0) {
                zeroDivisor = true;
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

// The decimal text of v in buf (at least 11 characters), as DecimalText writes it.
std::string_view DecimalChars(std::int32_t v, char* buf) {
    std::uint32_t u = v < 0 ? 0u - AsUnsigned(v) : AsUnsigned(v);
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    std::size_t len = 0;
    if (v < 0) buf[len++] = '-';
    while (n > 0) buf[len++] = digits[--n];
    return std::string_view(buf, len);
}

// The length of the decimal text of v.
std::size_t DecimalLength(std::int32_t v) {
    std::uint32_t u = v < 0 ? 0u - AsUnsigned(v) : AsUnsigned(v);
    std::size_t n = v < 0 ? 2 : 1;
    for (std::uint32_t bound : {10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u})
        n += u >= bound;
    return n;
}

// The lone operand left when every operator has been applied.
int LoneOperand(RuleInput in, std::string_view t, std::int32_t& value) {
    int code = 0;
    std::int32_t v = 0;
    char c = t.empty() ? '\0' : t[0];
    if (c == '<' || c == '>' || c == '-' || IsQuote(c)) {
        v = ReadOperandValue(in, t, code);
    } else if (c == '%') {
        v = ParseBinaryDigits(t.substr(1));
    } else if (c == '$') {
        v = ParseHexDigits(t.substr(1));
    } else if (IsSymbolStart(c)) {
        if (!in.SymbolValue(t, v)) code = EvalUndefinedSymbol;
    } else {
        v = ReadDecimal(t);
    }
    if (code != 0) return code;
    value = v;
    return 0;
}

}  // namespace koble::evaluator
