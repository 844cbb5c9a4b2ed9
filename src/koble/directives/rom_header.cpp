// The cartridge header directives (NAME, VERSION, COUNTRY) and the lines of
// an INTERRUPTS ... END table; they only fill the RomHeaderSettings.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/directive_words.h"
#include "directives/directive_handlers.h"
#include "directives/directives.h"
#include "symbols/expression.h"

namespace koble {

namespace {

// A longer title is cut to this length; a shorter one is stored as it stands, with no padding
// added here.
constexpr std::size_t kTitleLength = 20;
constexpr std::uint8_t kFailedVersion = 0;
constexpr std::uint8_t kFailedCountry = 1;

// The enumerator's value is the bit number and also the index into InterruptVectors: a value of 2
// gives 1 << 2 = 0x04.
constexpr std::uint8_t Bit(InterruptVector v) { return static_cast<std::uint8_t>(1u << v); }

// Several words may carry the same bits, and one word may carry several bits.
struct VectorKeyword {
    std::string_view word;
    std::uint8_t vectors;  // one bit per InterruptVector
};

// The ALL row sets bits 0 to 5, six vectors at once. A new vector needs its bit in that mask too.
constexpr std::array<VectorKeyword, 10> VectorKeywords{{
    {"NMI", Bit(VectorNmi)},
    {"RES", Bit(VectorReset)},
    {"RESET", Bit(VectorReset)},
    {"BRK", Bit(VectorBrk)},
    {"BREAK", Bit(VectorBrk)},
    {"ABO", Bit(VectorAbort)},
    {"ABORT", Bit(VectorAbort)},
    {"COP", Bit(VectorCop)},
    {"IRQ", Bit(VectorIrq)},
    {"ALL", 0x3F},
}};

}  // namespace

int SetTitle(Context& ctx, const Statement& stmt) {
    // Taking the part from position 0 is valid for an empty text as well, so an empty operand
    // clears the title.
    ctx.directives.romHeader.title = UnquotedOperand(stmt.operand.view()).view().substr(0, kTitleLength);
    return 0;
}

int SetVersion(Context& ctx, const Statement& stmt) {
    std::int32_t value = 0;
    const int code = EvaluateExpression(ctx, stmt.operand.view(), value);
    // Only the low 8 bits are kept: a value of 0x102 stores 2. After any non-zero code the
    // fallback replaces what an earlier statement or pass had set.
    ctx.directives.romHeader.version = code == 0 ? static_cast<std::uint8_t>(value) : kFailedVersion;
    return code;
}

int SetCountry(Context& ctx, const Statement& stmt) {
    std::int32_t value = 0;
    const int code = EvaluateExpression(ctx, stmt.operand.view(), value);
    // Works as in SetVersion, with 1 as the value after a failed expression.
    ctx.directives.romHeader.country = code == 0 ? static_cast<std::uint8_t>(value) : kFailedCountry;
    return code;
}

int InterruptTableLine(Context& ctx, const Statement& stmt) {
    const DirectiveKind kind = DirectiveKindOf(stmt.mnemonic.view());
    if (kind == DirectiveKind::End) {
        ctx.directives.InterruptTableMode = false;
        return 0;
    }
    // Inside the table a line is either END or an assignment whose label is the vector word.
    if (kind != DirectiveKind::Assignment) return ErrorCode::InterruptTableError;
    std::int32_t value = 0;
    // A vector that cannot be evaluated yet (a label further on) is set in a
    // later pass; the line is silent meanwhile.
    if (EvaluateExpression(ctx, stmt.operand.view(), value) != 0) return 0;
    // The bank byte is dropped: $018000 is stored as $8000.
    const auto vector = static_cast<std::uint16_t>(value);
    for (const VectorKeyword& keyword : VectorKeywords) {
        if (keyword.word != stmt.label.view()) continue;
        for (std::size_t i = 0; i < ctx.directives.romHeader.InterruptVectors.size(); ++i) {
            // Bit i stands for element i, so ALL writes the same address to each vector its mask
            // covers.
            if (keyword.vectors & (1u << i)) ctx.directives.romHeader.InterruptVectors[i] = vector;
        }
        break;
    }
    return 0;
}

}  // namespace koble
