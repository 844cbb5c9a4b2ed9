// The forms of an instruction as constant data: for each addressing mode the
// size exclusions, the opcode given to the size rule, the rule itself and what
// the encoder does once the rule has returned.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/messages.h"
#include "encoder/encoders.h"
#include "encoder/operand.h"

namespace koble {

// The size rule that writes a form's operand bytes.
enum class SizeRule : std::uint8_t { Immediate, SizedAddress, IndirectAddress };

// The opcode put into byte 0 before the rule runs: the row's base opcode plus
// an offset (modulo 256), or a fixed byte.
struct GivenOpcode {
    std::int16_t offset = 0;
    bool fixed = false;
    std::uint8_t fixedOpcode = 0;
};
constexpr GivenOpcode BasePlus(int offset) { return {static_cast<std::int16_t>(offset), false, 0}; }
constexpr GivenOpcode FixedOpcode(std::uint8_t opcode) { return {0, true, opcode}; }

// What the encoder does once the rule has returned: when byteCount equals
// whenByteCount, byte 0 := base + opcodeOffset; then, when setByteCount is not
// 0, byteCount := setByteCount.
struct FormAfterwards {
    std::int8_t whenByteCount = 0;
    std::int16_t opcodeOffset = 0;
    std::int8_t setByteCount = 0;
};
constexpr FormAfterwards kNothingAfterwards{};
constexpr FormAfterwards OpcodeWhenCount(int count, int offset) {
    return {static_cast<std::int8_t>(count), static_cast<std::int16_t>(offset), 0};
}
constexpr FormAfterwards ByteCountAfterwards(int count) { return {0, 0, static_cast<std::int8_t>(count)}; }

// The exclusion sets the form tables use.
constexpr SizeExclusions kNoExclusions{false, false, false};
constexpr SizeExclusions kExcludeDirectPage{true, false, false};
constexpr SizeExclusions kExcludeLong{false, false, true};
constexpr SizeExclusions kExcludeAbsoluteLong{false, true, true};
constexpr SizeExclusions kExcludeDirectPageLong{true, false, true};
constexpr SizeExclusions kExcludeDirectPageAbsolute{true, true, false};
constexpr SizeExclusions kExcludeAbsolute{false, true, false};

// One form of an instruction.
struct FormEntry {
    AddressingMode mode;
    SizeExclusions exclusions;
    GivenOpcode given;
    SizeRule rule;
    FormAfterwards afterwards = kNothingAfterwards;
    // The form is refused when the mnemonic field contains this text (empty:
    // never), e.g. the ",X" form of the index stores for "STX".
    std::string_view refusedFor = {};
};

// Runs a statement through its form table: 107 for an empty operand, 109 for
// a mode not in the table or refused, else the rule's code. ruleMnemonic is
// the mnemonic text the size rule reads.
int EncodeByForms(RuleInput in, const Statement& stmt, const MnemonicRow& row, std::span<const FormEntry> forms,
                  std::string_view ruleMnemonic);

}  // namespace koble
