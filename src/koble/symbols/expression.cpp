// The evaluator rewrites text: each parenthesised group and then each
// operator, kind by kind, is replaced by the decimal text of its value until
// one operand is left. Precedence is nothing but the order of OperatorTable,
// and every intermediate value passes through decimal text; old sources rely
// on the odd results this gives, so the design is kept as it is.
#include "symbols/expression.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#include "driver/diagnostics.h"
#include "source/text_helpers.h"
#include "symbols/symbol_table.h"

namespace koble {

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

// Character classes, looked up once per character by the scans below.
enum CharClass : std::uint8_t {
    ClassDelimiter = 1,  // one of the OperandDelimiters
    ClassPlain = 2,      // may stand in a plain operand: a number or a name
    ClassAngle = 4,      // "<" or ">", of the shift operators and prefixes
    ClassLower = 8,      // a to z, for UpperCaseOutsideQuotes
    ClassSpace = 16,     // a blank, for RewriteKeywordOperators and RemoveSpaces
    ClassMinus = 32,     // "-", for RewriteSubtraction
    ClassParen = 64,     // "(" or ")"
};

constexpr std::array<std::uint8_t, 256> MakeCharClasses() {
    std::array<std::uint8_t, 256> classes{};
    for (char c : OperandDelimiters) classes[static_cast<unsigned char>(c)] |= ClassDelimiter;
    for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] |= ClassPlain;
    for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] |= ClassPlain;
    for (char c : std::string_view("_$%")) classes[static_cast<unsigned char>(c)] |= ClassPlain;
    for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<std::size_t>(c)] |= ClassLower;
    classes[static_cast<unsigned char>('<')] |= ClassAngle;
    classes[static_cast<unsigned char>('>')] |= ClassAngle;
    classes[static_cast<unsigned char>(' ')] |= ClassSpace;
    classes[static_cast<unsigned char>('-')] |= ClassMinus;
    classes[static_cast<unsigned char>('(')] |= ClassParen;
    classes[static_cast<unsigned char>(')')] |= ClassParen;
    return classes;
}
constexpr std::array<std::uint8_t, 256> CharClasses = MakeCharClasses();

std::uint8_t ClassOf(char c) { return CharClasses[static_cast<unsigned char>(c)]; }
bool IsOperandDelimiter(char c) { return (ClassOf(c) & ClassDelimiter) != 0; }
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

// FindSymbol, telling a recorded evaluation what it read.
bool LookUpSymbol(const Context& ctx, std::string_view name, std::int32_t& i) {
    const bool found = FindSymbol(ctx, name, i);
    for (SymbolReads* reads : {ctx.symbols.recording, ctx.symbols.statementReads}) {
        if (reads == nullptr) continue;
        if (found)
            reads->Read(i, ctx.symbols.SymbolPool[static_cast<std::size_t>(i)].value);
        else
            reads->usable = false;
    }
    return found;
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
        if (LookUpSymbol(ctx, x, i)) {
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

void WriteDivisionByZero(Context& ctx, int count) {
    // A result that writes messages is not remembered: the messages must come again.
    if (count > 0)
        for (SymbolReads* reads : {ctx.symbols.recording, ctx.symbols.statementReads})
            if (reads) reads->usable = false;
    for (; count > 0; --count) WriteMessage(ctx, "Division by zero");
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

// Applies every occurrence of one operator, left to right, rewriting t.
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
        bool zeroDivisor = false;
        std::int32_t r = Compute(kind, a, b, zeroDivisor);
        if (zeroDivisor) WriteDivisionByZero(ctx, 1);
        char buf[12];
        t.replace(start, end - start, DecimalChars(r, buf));
    }
    return code;
}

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
        if (LookUpSymbol(ctx, t, i))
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

// EvaluateFlatExpression by rewriting the text, operator kind by operator
// kind. Works on t in place.
int EvaluateFlatByRewriting(Context& ctx, SourceText& t, std::int32_t& value) {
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

// EvaluateFlatExpression without rewriting, for the texts whose rewriting
// can be followed exactly on a list of operands.
//
// The delimiters cut the text into operands. When every delimiter stands
// in one of the operators "*", "/", ".MOD.", "&", "+", "|" and ".XOR." and
// every operand but the last is non-empty, each rewrite replaces "left op
// right" (two whole operands) by decimal text, which holds no delimiter:
// the operands around it stay as they are, and the result is one operand
// read back as ThroughDecimalText of the value. "<<" and ">>" lie inside an
// operand; the first occurrence in it splits the whole operand into its two
// sides, and once rewritten the operand holds no further one. So each
// operator kind is a left-to-right fold over the list, in table order,
// reading an untouched operand with ReadOperandValue when it is first used,
// as the rewriting does. The text length is followed too, since a rewrite
// past 255 characters would be cut.
//
// Returns false, having written nothing, for any other shape ("~", a "." of
// no operator, an empty operand before an operator, a shift at the start of
// an operand, a text that would grow past 255); the caller rewrites then.
struct FlatOperand {
    std::uint8_t start;     // an untouched operand's first character in the text
    std::uint8_t length;    // its length in the text as rewritten so far
    std::uint8_t shiftAt;   // position of its first shift operator
    std::int8_t shiftKind;  // OpShiftLeft, OpShiftRight, or -1
    bool rewritten;         // now the decimal text of a result
    std::int32_t value;     // rewritten: the value its decimal text reads as
};

bool EvaluateFlatByOperands(Context& ctx, std::string_view t, std::int32_t& value, int& result) {
    const std::size_t len = t.size();
    if (len > SourceText::kCapacity) return false;
    FlatOperand operands[SourceText::kCapacity + 1];
    std::uint8_t ops[SourceText::kCapacity];
    std::size_t n = 0;
    unsigned present = 0;  // one bit per operator kind
    bool dotted = false;   // the operator before this operand is ".MOD." or ".XOR."
    for (std::size_t start = 0;;) {
        std::size_t i = start;
        std::uint8_t seen = 0;
        for (; i < len; ++i) {
            const std::uint8_t cls = ClassOf(t[i]);
            if (cls & ClassDelimiter) break;
            seen |= cls;
        }
        FlatOperand& operand = operands[n];
        operand.start = static_cast<std::uint8_t>(start);
        operand.length = static_cast<std::uint8_t>(i - start);
        operand.shiftAt = 0;
        operand.shiftKind = -1;
        operand.rewritten = false;
        operand.value = 0;
        if (seen & ClassAngle) {
            std::size_t left = SourceText::npos, right = SourceText::npos;
            for (std::size_t k = start; k + 1 < i; ++k) {
                if (t[k] == '<' && t[k + 1] == '<') {
                    if (left == SourceText::npos) left = k;
                } else if (t[k] == '>' && t[k + 1] == '>') {
                    if (right == SourceText::npos) right = k;
                }
            }
            // "<<" goes first; a ">>" that is left is then part of its operands.
            const std::size_t at = left != SourceText::npos ? left : right;
            if (at != SourceText::npos) {
                if (at == start) return false;
                operand.shiftKind = static_cast<std::int8_t>(left != SourceText::npos ? OpShiftLeft : OpShiftRight);
                operand.shiftAt = static_cast<std::uint8_t>(at);
                present |= 1u << operand.shiftKind;
            }
        }
        if (i == len) {
            ++n;
            break;
        }
        int kind;
        switch (t[i]) {
            case '*': kind = OpMultiply; break;
            case '/': kind = OpDivide; break;
            case '&': kind = OpAnd; break;
            case '+': kind = OpAdd; break;
            case '|': kind = OpOr; break;
            case '.': {
                const std::string_view word = t.substr(i + 1, 4);
                if (word == "MOD.")
                    kind = OpModulo;
                else if (word == "XOR.")
                    kind = OpXor;
                else
                    return false;  // a "." of no operator
                break;
            }
            default: return false;  // "~"
        }
        const std::size_t opLength = OperatorTable[kind].size();
        if (operand.length == 0) return false;
        // Between two dotted operators an operand MOD or XOR would make one
        // with their dots: ".MOD.MOD.XOR." holds a second ".MOD.".
        const std::string_view word = t.substr(start, i - start);
        if (dotted && opLength > 1 && (word == "MOD" || word == "XOR")) return false;
        dotted = opLength > 1;
        ops[n++] = static_cast<std::uint8_t>(kind);
        present |= 1u << kind;
        start = i + opLength;
    }

    // A rewrite puts at most 11 characters where there were at least 2 (an
    // operand and an operator): only a text that could reach past 255 needs
    // its length followed.
    std::size_t rewrites = n - 1;
    for (std::size_t j = 0; j < n; ++j) rewrites += operands[j].shiftKind >= 0;
    const bool followLength = len + 9 * rewrites > SourceText::kCapacity;
    std::size_t textLength = len;
    // Replaces span characters by the decimal text of r; false when the text
    // would grow past 255 characters.
    auto rewrite = [&](FlatOperand& operand, std::size_t span, std::int32_t r) {
        if (followLength) {
            const std::size_t decimal = DecimalLength(r);
            textLength = textLength - span + decimal;
            if (textLength > SourceText::kCapacity) return false;
            operand.length = static_cast<std::uint8_t>(decimal);
        }
        operand.rewritten = true;
        operand.value = ThroughDecimalText(r);
        return true;
    };
    int code = 0;
    auto read = [&](const FlatOperand& operand) {
        return operand.rewritten ? operand.value : ReadOperandValue(ctx, t.substr(operand.start, operand.length), code);
    };
    int zeroDivisors = 0;
    // The kinds present, lowest bit first: in table order.
    for (; present != 0; present &= present - 1) {
        const int kind = std::countr_zero(present);
        if (kind == OpShiftLeft || kind == OpShiftRight) {
            for (std::size_t j = 0; j < n; ++j) {
                FlatOperand& operand = operands[j];
                if (operand.rewritten || operand.shiftKind != kind) continue;
                const std::size_t q = operand.shiftAt;
                const std::size_t rightStart = q + 2;
                const std::size_t end = operand.start + operand.length;
                std::int32_t a = ReadOperandValue(ctx, t.substr(operand.start, q - operand.start), code);
                std::int32_t b = ReadOperandValue(ctx, t.substr(rightStart, end - rightStart), code);
                bool zeroDivisor = false;
                if (!rewrite(operand, operand.length, Compute(kind, a, b, zeroDivisor))) return false;
            }
        } else {
            std::size_t m = 0;
            for (std::size_t i = 0; i + 1 < n; ++i) {
                if (ops[i] != kind) {
                    ops[m] = ops[i];
                    operands[++m] = operands[i + 1];
                    continue;
                }
                FlatOperand& left = operands[m];
                const FlatOperand& right = operands[i + 1];
                std::int32_t a = read(left);
                std::int32_t b = read(right);
                bool zeroDivisor = false;
                std::int32_t r = Compute(kind, a, b, zeroDivisor);
                if (zeroDivisor) ++zeroDivisors;
                if (!rewrite(left, left.length + OperatorTable[kind].size() + right.length, r)) return false;
            }
            n = m + 1;
        }
        if (code != 0) {
            WriteDivisionByZero(ctx, zeroDivisors);
            result = code;
            return true;
        }
    }
    WriteDivisionByZero(ctx, zeroDivisors);

    // Every operator is gone: one operand is left.
    const FlatOperand& last = operands[0];
    if (last.rewritten) {
        value = last.value;
        result = 0;
    } else {
        result = LoneOperand(ctx, t.substr(last.start, last.length), value);
    }
    return true;
}

// EvaluateFlatExpression (text t without parentheses).
int EvaluateFlatExpression(Context& ctx, std::string_view t, std::int32_t& value) {
    value = 0;
    int result = 0;
    if (EvaluateFlatByOperands(ctx, t, value, result)) return result;
    SourceText text(t);
    return EvaluateFlatByRewriting(ctx, text, value);
}

void RewriteKeywordOperators(SourceText& s) {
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

// The preparation steps in order; each one that cannot change the text is
// skipped. Without blanks there are no keywords and nothing to remove, and
// upper-casing and RewriteSubtraction go in one scan: upper-casing changes
// neither length nor quotes, nor any character RewriteSubtraction looks at.
// That scan writes to a buffer with room for every inserted "+" and cuts at
// the end: what a cut at each insertion would keep is the same, since once
// the text is full nothing more is kept. classes holds the ClassOf of every
// character of operand, or-ed together.
void PrepareOperand(std::string_view operand, SourceText& s, std::uint8_t classes) {
    const bool lower = classes & ClassLower;
    const bool space = classes & ClassSpace;
    const bool minus = classes & ClassMinus;
    if (space) {
        s = lower ? UpperCaseOutsideQuotes(operand) : SourceText(operand);
        RewriteKeywordOperators(s);
        s = RemoveSpaces(s.view());
        if (minus) s = RewriteSubtraction(s.view());
        return;
    }
    if (!lower && !minus) {
        s.assign(operand);
        return;
    }
    char buf[2 * SourceText::kCapacity];
    std::size_t n = 0;
    std::uint8_t quote = 0;
    for (char c : operand) {
        if (c >= 'a' && c <= 'z') {
            if (quote == 0) c = static_cast<char>(c - 'a' + 'A');
        } else if (c == '-') {
            if (n > 0 && buf[n - 1] != '*' && buf[n - 1] != '+' && buf[n - 1] != '/') buf[n++] = '+';
        } else if (QuoteState::IsQuoteCharacter(c)) {
            quote = static_cast<std::uint8_t>(quote ^ static_cast<std::uint8_t>(c));
        }
        buf[n++] = c;
    }
    s.assign(std::string_view(buf, n));
}

std::size_t CountLeading(std::string_view s, char c) {
    std::size_t n = 0;
    while (n < s.size() && s[n] == c) ++n;
    return n;
}

// "-", "+" or a run of two or more signs: an anonymous label reference.
bool AnonymousReference(const Context& ctx, std::string_view s, std::int32_t& value) {
    const std::array<std::int32_t, 17>* table = nullptr;
    std::size_t level = CountLeading(s, '-');
    if (s == "-" || level >= 2) {
        table = &ctx.symbols.MinusLabelTable;
    } else {
        level = CountLeading(s, '+');
        if (s == "+" || level >= 2) table = &ctx.symbols.PlusLabelTable;
    }
    if (table == nullptr) return false;
    if (level > 16) level = 16;
    // The levels move as anonymous labels are defined: such a result is not remembered.
    if (ctx.symbols.recording) ctx.symbols.recording->usable = false;
    value = (*table)[level];
    if (SymbolReads* reads = ctx.symbols.statementReads)
        reads->Read(SymbolReads::AnonymousKey(table == &ctx.symbols.PlusLabelTable, level), value);
    return true;
}

// Everything after the plain operand: the anonymous references, the
// preparation, the groups and the flat evaluation. Kept apart so that the
// plain operands, the most common ones, do not pay for its frame.
[[gnu::noinline]] int EvaluateCompound(Context& ctx, std::string_view operand, std::int32_t& value,
                                       SourceText* preparedText) {
    std::uint8_t classes = 0;
    for (char c : operand) classes |= ClassOf(c);
    if (!operand.empty() && (operand[0] == '-' || operand[0] == '+') && AnonymousReference(ctx, operand, value)) {
        if (preparedText) *preparedText = operand;
        return 0;
    }

    SourceText s;
    std::string_view text = operand;
    if (classes & (ClassLower | ClassSpace | ClassMinus | ClassParen)) {
        PrepareOperand(operand, s, classes);
        text = s.view();
    }

    if (preparedText) {
        *preparedText = text;
        for (std::size_t i = 0; i < preparedText->size(); ++i)
            if ((*preparedText)[i] == '.') (*preparedText)[i] = ' ';
    }

    // Preparation brings no parentheses: without any in the operand there
    // is no group to rewrite.
    if (classes & ClassParen) {
        std::size_t close;
        while ((close = s.find(')')) != SourceText::npos) {
            std::size_t open = s.view().rfind('(', close);
            if (open == std::string_view::npos) return EvalMalformed;
            std::int32_t inner = 0;
            if (EvaluateFlatExpression(ctx, s.view().substr(open + 1, close - open - 1), inner) != 0)
                return EvalMalformed;
            char buf[12];
            s.replace(open, close - open + 1, DecimalChars(inner, buf));
        }
        if (s.find('(') != SourceText::npos) return EvalMalformed;
        text = s.view();
    }
    if (text.empty()) return EvalMalformed;

    std::int32_t v = 0;
    int code = EvaluateFlatExpression(ctx, text, v);
    if (code != 0) return code;
    value = v;
    return 0;
}

// EvaluateCompound through the statement's remembered results: the result
// recorded for the same text is used while every symbol it read keeps its
// value; otherwise the operand is evaluated and its result recorded.
[[gnu::noinline]] int EvaluateRemembered(Context& ctx, std::string_view operand, std::int32_t& value) {
    SymbolState& s = ctx.symbols;
    EvaluationMemo::Ref* const link = s.memoLink;
    const EvaluationMemo::Ref old = *link;
    bool sameText = false;
    if (old != 0) {
        const EvaluationMemo::Entry e = s.memo.At(old);
        if (e.text == operand) {
            sameText = true;
            bool hold = true;
            for (std::size_t i = 0; i < e.readCount && hold; ++i)
                hold = static_cast<std::uint32_t>(s.SymbolPool[e.reads[2 * i]].value) == e.reads[2 * i + 1];
            if (hold) {
                s.memoLink = e.next;
                value = e.value;
                return e.code;
            }
        }
    }
    SymbolReads recording;
    s.recording = &recording;
    const int code = EvaluateCompound(ctx, operand, value, nullptr);
    s.recording = nullptr;
    // The new result takes the place of the old one in the chain.
    const EvaluationMemo::Ref next = old != 0 ? *s.memo.At(old).next : 0;
    const EvaluationMemo::Ref added = s.memo.Add(operand, value, code, recording, next);
    if (added != 0) {
        *link = added;
        s.memoLink = s.memo.At(added).next;
    } else if (sameText) {
        s.memoLink = s.memo.At(old).next;
    }
    return code;
}

}  // namespace

int EvaluateExpression(Context& ctx, std::string_view operand, std::int32_t& value, SourceText* preparedText) {
    value = 0;
    // The operand is held as a SourceText: cut at 255 characters.
    if (operand.size() > SourceText::kCapacity) operand = operand.substr(0, SourceText::kCapacity);
    // One number or one name: no step can apply, only the lone-operand rule.
    std::size_t plain = 0;
    while (plain < operand.size() && (ClassOf(operand[plain]) & ClassPlain)) ++plain;
    if (plain == operand.size() && plain > 0) {
        if (preparedText) *preparedText = operand;
        return LoneOperand(ctx, operand, value);
    }
    if (preparedText == nullptr && ctx.symbols.memoLink != nullptr) return EvaluateRemembered(ctx, operand, value);
    return EvaluateCompound(ctx, operand, value, preparedText);
}

}  // namespace koble
