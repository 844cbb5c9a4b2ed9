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

#include "core/messages.h"
#include "core/reuse_observer.h"
#include "core/text_helpers.h"
#include "symbols/evaluator_parts.h"
#include "symbols/symbol_table.h"

namespace koble {

using namespace evaluator;

namespace {

struct KeywordOperator {
    std::string_view keyword;
    std::string_view replacement;
};

constexpr KeywordOperator KeywordOperatorTable[] = {
    {" SHL ", "<<"}, {" SHR ", ">>"}, {" AND ", "&"}, {" MOD ", ".MOD."}, {" OR ", "|"}, {" XOR ", ".XOR."},
};

// Applies every occurrence of one operator, left to right, rewriting t.
int ApplyOperator(RuleInput in, SourceText& t, int kind) {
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
        std::int32_t a = ReadOperandValue(in, text.substr(start, q - start), code);
        std::int32_t b = ReadOperandValue(in, text.substr(rightStart, end - rightStart), code);
        bool zeroDivisor = false;
        std::int32_t r = Compute(kind, a, b, zeroDivisor);
        if (zeroDivisor) in.WriteDivisionByZero(1);
        char buf[12];
        t.replace(start, end - start, DecimalChars(r, buf));
    }
    return code;
}

// EvaluateFlatExpression by rewriting the text, operator kind by operator
// kind. Works on t in place.
int EvaluateFlatByRewriting(RuleInput in, SourceText& t, std::int32_t& value) {
    value = 0;
    // Rewriting only removes characters or brings digits and "-", so an
    // operator whose first character is absent now can never appear.
    bool present[256] = {};
    for (std::size_t i = 0; i < t.size(); ++i) present[static_cast<unsigned char>(t[i])] = true;
    for (int kind = OpMultiply; kind <= OpXor; ++kind) {
        if (!present[static_cast<unsigned char>(OperatorTable[kind].front())]) continue;
        int code = ApplyOperator(in, t, kind);
        if (code != 0) return code;
    }

    return LoneOperand(in, t.view(), value);
}

// EvaluateFlatExpression (text t without parentheses).
int EvaluateFlatExpression(RuleInput in, std::string_view t, std::int32_t& value) {
    value = 0;
    int result = 0;
    if (EvaluateFlatByOperands(in, t, value, result)) return result;
    SourceText text(t);
    return EvaluateFlatByRewriting(in, text, value);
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
bool AnonymousReference(RuleInput in, std::string_view s, std::int32_t& value) {
    bool plus = false;
    std::size_t level = CountLeading(s, '-');
    if (s != "-" && level < 2) {
        level = CountLeading(s, '+');
        if (s != "+" && level < 2) return false;
        plus = true;
    }
    if (level > 16) level = 16;
    value = in.AnonymousLevel(plus, level);
    return true;
}

// Everything after the plain operand: the anonymous references, the
// preparation, the groups and the flat evaluation. Kept apart so that the
// plain operands, the most common ones, do not pay for its frame.
[[gnu::noinline]] int EvaluateCompound(RuleInput in, std::string_view operand, std::int32_t& value,
                                       SourceText* preparedText) {
    std::uint8_t classes = 0;
    for (char c : operand) classes |= ClassOf(c);
    if (!operand.empty() && (operand[0] == '-' || operand[0] == '+') && AnonymousReference(in, operand, value)) {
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
            if (EvaluateFlatExpression(in, s.view().substr(open + 1, close - open - 1), inner) != 0)
                return EvalMalformed;
            char buf[12];
            s.replace(open, close - open + 1, DecimalChars(inner, buf));
        }
        if (s.find('(') != SourceText::npos) return EvalMalformed;
        text = s.view();
    }
    if (text.empty()) return EvalMalformed;

    std::int32_t v = 0;
    int code = EvaluateFlatExpression(in, text, v);
    if (code != 0) return code;
    value = v;
    return 0;
}

}  // namespace

int EvaluateExpression(RuleInput in, std::string_view operand, std::int32_t& value, SourceText* preparedText) {
    value = 0;
    // The operand is held as a SourceText: cut at 255 characters.
    if (operand.size() > SourceText::kCapacity) operand = operand.substr(0, SourceText::kCapacity);
    // One number or one name: no step can apply, only the lone-operand rule.
    std::size_t plain = 0;
    while (plain < operand.size() && (ClassOf(operand[plain]) & ClassPlain)) ++plain;
    if (plain == operand.size() && plain > 0) {
        if (preparedText) *preparedText = operand;
        return LoneOperand(in, operand, value);
    }
    ReuseObserver* const observer = in.Observer();
    if (preparedText != nullptr || observer == nullptr || !observer->RecallsEvaluations())
        return EvaluateCompound(in, operand, value, preparedText);
    // A compound operand's result may be kept for the later passes, with
    // the symbols it read.
    int code = 0;
    if (observer->Recall(operand, value, code)) return code;
    SymbolReads reads;
    observer->evaluationReads = &reads;
    code = EvaluateCompound(in, operand, value, nullptr);
    observer->evaluationReads = nullptr;
    observer->Remember(operand, value, code, reads);
    return code;
}

}  // namespace koble
