/*
 * Follows the register widths by looking at assembled bytes alone. BeginPass starts each pass;
 * after that the caller forgets the widths at a routine entry, applies each REP or SEP, and checks
 * the other instructions against what is then in force. Jump targets gathered in one pass serve as
 * entries in that pass and the next.
 */
#include "toolchain/width_tracker.h"

#include <algorithm>

namespace koble {

namespace {

constexpr std::uint8_t OpcodeRep = 0xC2;
constexpr std::uint8_t OpcodeSep = 0xE2;
constexpr std::uint8_t FlagAccumulator = 0x20;  // M
constexpr std::uint8_t FlagIndex = 0x10;        // X

// The immediate forms whose size follows the M flag (ADC AND BIT CMP EOR LDA
// ORA SBC) and the X flag (CPX CPY LDX LDY).
constexpr std::array<std::uint8_t, 8> AccumulatorImmediates = {0x69, 0x29, 0x89, 0xC9, 0x49, 0xA9, 0x09, 0xE9};
constexpr std::array<std::uint8_t, 4> IndexImmediates = {0xE0, 0xC0, 0xA2, 0xA0};

constexpr std::uint8_t OpcodeJsrAbsolute = 0x20;
constexpr std::uint8_t OpcodeJmpAbsolute = 0x4C;
constexpr std::uint8_t OpcodeJslLong = 0x22;
constexpr std::uint8_t OpcodeJmlLong = 0x5C;

template <std::size_t N>
bool OneOf(const std::array<std::uint8_t, N>& table, std::uint8_t opcode) {
    return std::find(table.begin(), table.end(), opcode) != table.end();
}

}  // namespace

std::optional<WidthTracker::FlagChange> WidthTracker::AsFlagChange(const std::uint8_t* bytes, std::int32_t count) {
    // The count is tested first, so neither byte is read unless both exist.
    if (count != 2 || (bytes[0] != OpcodeRep && bytes[0] != OpcodeSep)) return std::nullopt;
    return FlagChange{bytes[0] == OpcodeRep, bytes[1]};
}

std::optional<std::int32_t> WidthTracker::JumpTarget(const std::uint8_t* bytes, std::int32_t count,
                                                     std::int32_t location) {
    // An absolute jump stays in the bank of its own location: 20 34 92 at $01A000 gives $019234.
    // The long forms carry the bank in their fourth byte.
    const std::int32_t word = count >= 3 ? bytes[1] | (bytes[2] << 8) : 0;
    if (count == 3 && (bytes[0] == OpcodeJsrAbsolute || bytes[0] == OpcodeJmpAbsolute))
        return (location & 0xFF0000) | word;
    if (count == 4 && (bytes[0] == OpcodeJslLong || bytes[0] == OpcodeJmlLong)) return word | (bytes[3] << 16);
    return std::nullopt;
}

void WidthTracker::BeginPass() {
    ForgetWidths();
    targets_ = std::move(collecting_);
    // A moved-from set has no guaranteed content, so it is emptied explicitly before the new pass
    // collects into it.
    collecting_.clear();
}

void WidthTracker::ForgetWidths() {
    accumulator_ = Width{};
    index_ = Width{};
}

bool WidthTracker::IsRoutineEntry(std::int32_t address, const std::array<std::uint16_t, 6>& vectors) const {
    if (targets_.count(address & 0xFFFFFF) != 0 || collecting_.count(address & 0xFFFFFF) != 0) return true;
    // The mask ignores bit 23, so banks $00 and $80 both go on to the vectors and any other bank
    // stops here. A zero vector counts as unset.
    if ((address & 0x7F0000) != 0) return false;
    for (std::uint16_t v : vectors)
        if (v != 0 && v == (address & 0xFFFF)) return true;
    return false;
}

void WidthTracker::Apply(const FlagChange& change, const std::string& origin) {
    // One mask can set both widths: $30 sets both, while $20 changes the accumulator and leaves
    // the index width as it was.
    for (auto [flag, width] : {std::pair{FlagAccumulator, &accumulator_}, std::pair{FlagIndex, &index_}}) {
        if ((change.mask & flag) == 0) continue;
        width->known = true;
        width->sixteenBit = change.sixteenBit;
        width->setBy = origin;
    }
}

std::optional<WidthTracker::Mismatch> WidthTracker::Check(const std::uint8_t* bytes, std::int32_t count) const {
    if (count != 2 && count != 3) return std::nullopt;
    const Width* width = nullptr;
    Register reg = Register::Accumulator;
    if (OneOf(AccumulatorImmediates, bytes[0])) {
        width = &accumulator_;
    } else if (OneOf(IndexImmediates, bytes[0])) {
        width = &index_;
        reg = Register::Index;
    }
    // Until a REP or SEP has set the width there is nothing to compare with, so no mismatch is
    // reported.
    if (width == nullptr || !width->known) return std::nullopt;
    const int immediateBytes = count - 1;
    // A9 12 has one immediate byte and agrees with an 8-bit accumulator; A9 34 12 has two and
    // agrees with a 16-bit one.
    if ((immediateBytes == 2) == width->sixteenBit) return std::nullopt;
    return Mismatch{reg, immediateBytes, width->sixteenBit, width->setBy};
}

}  // namespace koble
