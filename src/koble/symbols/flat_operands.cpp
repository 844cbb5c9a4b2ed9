// The flat evaluation without rewriting: the operand fast path.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/source_text.h"
#include "symbols/evaluator_parts.h"

namespace koble::evaluator {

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

bool EvaluateFlatByOperands(RuleInput in, std::string_view t, std::int32_t& value, int& result) {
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
            case '*':
                kind = OpMultiply;
                break;
            case '/':
                kind = OpDivide;
                break;
            case '&':
                kind = OpAnd;
                break;
            case '+':
                kind = OpAdd;
                break;
            case '|':
                kind = OpOr;
                break;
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
            default:
                return false;  // "~"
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
        return operand.rewritten ? operand.value : ReadOperandValue(in, t.substr(operand.start, operand.length), code);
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
                std::int32_t a = ReadOperandValue(in, t.substr(operand.start, q - operand.start), code);
                std::int32_t b = ReadOperandValue(in, t.substr(rightStart, end - rightStart), code);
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
            in.WriteDivisionByZero(zeroDivisors);
            result = code;
            return true;
        }
    }
    in.WriteDivisionByZero(zeroDivisors);

    // Every operator is gone: one operand is left.
    const FlatOperand& last = operands[0];
    if (last.rewritten) {
        value = last.value;
        result = 0;
    } else {
        result = LoneOperand(in, t.substr(last.start, last.length), value);
    }
    return true;
}

}  // namespace koble::evaluator
