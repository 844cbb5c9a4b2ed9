// Data definition: DCB/DCW/DCD lists into StatementBytes, and DSB/DSW/DSD
// zero runs written straight to the ObjectFile.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/address_space.h"
#include "core/encode_observed.h"
#include "core/messages.h"
#include "core/object_output.h"
#include "core/text_helpers.h"
#include "directives/directive_handlers.h"
#include "symbols/expression.h"

namespace koble {

namespace {

constexpr std::int32_t kMaxReserveCount = 32768;

// Stores one W-byte unit, least significant byte first. False, and nothing
// stored, when the unit no longer fits in StatementBytes.
bool StoreUnit(RuleInput in, std::uint32_t value, int width) {
    auto& bytes = in.Output().StatementBytes;
    const std::int32_t at = in.Output().byteCount;
    if (at < 0 || static_cast<std::size_t>(at) + static_cast<std::size_t>(width) > bytes.size()) return false;
    for (int i = 0; i < width; ++i) {
        bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    in.Output().byteCount = at + width;
    return true;
}

// A number of one to nine decimal digits and nothing else, which the
// evaluator would read as it stands (no overflow is possible): its value.
bool PlainDecimal(std::string_view element, std::int32_t& value) {
    if (element.empty() || element.size() > 9) return false;
    std::int32_t v = 0;
    for (char c : element) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

// A list of plain decimals only (each as PlainDecimal reads it), the most
// common list, in one pass over the operand: true with its units stored and
// its result. False for any other list, which DefineData then works out
// from its start as if this had not run.
template <int width>
bool PlainDecimalList(RuleInput in, std::string_view operand, int& result) {
    const char* p = operand.data();
    const char* const end = p + operand.size();
    auto& bytes = in.Output().StatementBytes;
    std::size_t at = 0;
    int code = 0;
    for (;;) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
        if (digit > 9) return false;
        // Unsigned: a number too long to be plain may wrap before it is refused.
        std::uint32_t value = digit;
        const char* const first = p++;
        while (p < end && (digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0')) <= 9) {
            value = value * 10 + digit;
            ++p;
        }
        if (p - first > 9) return false;
        while (p < end && *p == ' ') ++p;
        if (p < end) {
            if (*p != ',') return false;  // more than a number
            ++p;
        }
        if (at + static_cast<std::size_t>(width) > bytes.size()) return false;
        for (int i = 0; i < width; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        at += static_cast<std::size_t>(width);
        code = (width == 1 && value > 0xFF) || (width == 2 && value > 0xFFFF) ? ErrorCode::OperandOutOfRange : 0;
    }
    in.Output().byteCount = static_cast<std::int32_t>(at);
    result = code;
    return true;
}

// The list of elements; width 1, 2 or 4. Only the last expression element
// sets the result. A list that would overflow StatementBytes keeps the whole
// units that fit and ends with 108.
int DefineData(RuleInput in, const Statement& stmt, int width) {
    in.Output().byteCount = 0;
    int result = 0;
    std::string_view rest = stmt.operand.view();
    if (width == 1   ? PlainDecimalList<1>(in, rest, result)
        : width == 2 ? PlainDecimalList<2>(in, rest, result)
                     : PlainDecimalList<4>(in, rest, result))
        return result;
    for (;;) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (rest.empty()) break;

        // The first character always belongs to the element; a comma ends it
        // only outside quotes.
        QuoteState quotes;
        quotes.Combine(rest[0]);
        std::size_t stop = 1;
        // Only a quote changes the state; inside quotes only a quote can end the run.
        while (stop < rest.size()) {
            // Inside quotes nothing but the next quote matters.
            if (!quotes.Outside()) stop = FindFirstOf3(rest, stop, '"', '\'', '"');
            if (stop >= rest.size()) break;
            const char c = rest[stop];
            if (QuoteState::IsQuoteCharacter(c))
                quotes.Combine(c);
            else if (c == ',' && quotes.Outside())
                break;
            ++stop;
        }
        std::string_view element = rest.substr(0, stop);
        while (!element.empty() && element.back() == ' ') element.remove_suffix(1);

        if (!element.empty() && QuoteState::IsQuoteCharacter(element[0])) {
            // A text: up to the next same quote (a doubled quote ends it too).
            const char quote = element[0];
            const std::string_view text = element.substr(1, element.find(quote, 1) - 1);
            if (width == 1) {
                // Byte for byte: as many as fit, in one copy.
                auto& bytes = in.Output().StatementBytes;
                const std::int32_t at = in.Output().byteCount;
                const std::size_t room = at < 0 || static_cast<std::size_t>(at) > bytes.size()
                                             ? 0
                                             : bytes.size() - static_cast<std::size_t>(at);
                const std::size_t n = text.size() < room ? text.size() : room;
                if (n > 0) std::memcpy(bytes.data() + at, text.data(), n);
                in.Output().byteCount = at + static_cast<std::int32_t>(n);
                if (n < text.size()) return ErrorCode::OperandOutOfRange;
            } else {
                for (char c : text)
                    if (!StoreUnit(in, static_cast<std::uint8_t>(c), width)) return ErrorCode::OperandOutOfRange;
            }
        } else {
            std::int32_t value = 0;
            result = PlainDecimal(element, value) ? 0 : EvaluateExpression(in, element, value);
            if (result > 0) value = 0;
            if ((width == 1 && (value < 0 || value > 0xFF)) || (width == 2 && (value < 0 || value > 0xFFFF))) {
                result = ErrorCode::OperandOutOfRange;
            }
            // Stored cut to the width even when out of range.
            if (!StoreUnit(in, static_cast<std::uint32_t>(value), width)) return ErrorCode::OperandOutOfRange;
        }
        rest = stop + 1 < rest.size() ? rest.substr(stop + 1) : std::string_view();
    }
    return result;
}

int ReserveData(Context& ctx, const Statement& stmt, int multiplier) {
    ctx.output.DirectOutput = true;
    ctx.output.byteCount = 0;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    std::int32_t count = 0;
    const int code = EvaluateExpression(ctx, stmt.operand.view(), count);
    if (code != 0) return code;
    if (count < 0 || count > kMaxReserveCount) return ErrorCode::OperandOutOfRange;
    if (!AdvanceFits(ctx, static_cast<std::int64_t>(count) * multiplier)) return ErrorCode::OperandOutOfRange;
    EmitZeroFill(ctx, static_cast<std::int64_t>(count) * multiplier);
    ctx.output.byteCount = count * multiplier;
    return 0;
}

}  // namespace

// A list's bytes follow from its text and its evaluations alone: later
// passes may replay them.
int DefineBytes(Context& ctx, const Statement& stmt) {
    return EncodeObserved(ctx, stmt, [&] { return DefineData(RuleInput(ctx), stmt, 1); });
}
int DefineWords(Context& ctx, const Statement& stmt) {
    return EncodeObserved(ctx, stmt, [&] { return DefineData(RuleInput(ctx), stmt, 2); });
}
int DefineLongWords(Context& ctx, const Statement& stmt) {
    return EncodeObserved(ctx, stmt, [&] { return DefineData(RuleInput(ctx), stmt, 4); });
}

int ReserveBytes(Context& ctx, const Statement& stmt) { return ReserveData(ctx, stmt, 1); }
int ReserveWords(Context& ctx, const Statement& stmt) { return ReserveData(ctx, stmt, 2); }
int ReserveLongWords(Context& ctx, const Statement& stmt) { return ReserveData(ctx, stmt, 4); }

}  // namespace koble
