// Encoders of the instructions that read, write or modify data: the
// accumulator group, the index loads, stores and compares, the shifts and
// rotates, increments, BIT, STZ and the bit tests. Each is its form table.
#include "encoder/encoders.h"
#include "encoder/form_table.h"

namespace koble {

namespace {

using R = SizeRule;

// Class 1; base = the (dp,X) opcode.
constexpr FormEntry kAccumulatorForms[] = {
    {ModeImmediate, kNoExclusions, BasePlus(0x08), R::Immediate, kNothingAfterwards, "STA"},
    {ModeAddress, kNoExclusions, BasePlus(0x0C), R::SizedAddress},
    {ModeAddressX, kNoExclusions, BasePlus(0x1C), R::SizedAddress},
    {ModeAddressY, kExcludeDirectPageLong, BasePlus(0x18), R::SizedAddress},
    {ModeStackRelative, kExcludeAbsoluteLong, BasePlus(0x0A), R::SizedAddress},
    {ModeIndirect, kExcludeAbsolute, BasePlus(0x11), R::IndirectAddress},
    {ModeIndirectX, kExcludeAbsolute, BasePlus(0x00), R::IndirectAddress},
    {ModeIndirectY, kExcludeAbsolute, BasePlus(0x10), R::IndirectAddress},
    {ModeStackIndirectY, kExcludeAbsolute, BasePlus(0x12), R::IndirectAddress},
    {ModeIndirectLong, kExcludeAbsoluteLong, BasePlus(0x06), R::IndirectAddress},
    {ModeIndirectLongY, kExcludeAbsoluteLong, BasePlus(0x16), R::IndirectAddress},
};

// Class 2; base = the direct-page opcode. Only direct page when indexed.
constexpr FormEntry kStoreIndexForms[] = {
    {ModeAddress, kExcludeLong, BasePlus(0x08), R::SizedAddress},
    {ModeAddressX, kExcludeAbsoluteLong, BasePlus(0x18), R::SizedAddress, kNothingAfterwards, "STX"},
    {ModeAddressY, kExcludeAbsoluteLong, BasePlus(0x18), R::SizedAddress, kNothingAfterwards, "STY"},
};

// Classes 3 and 4 (the accumulator form is handled before the table).
constexpr FormEntry kReadModifyWriteForms[] = {
    {ModeAddress, kExcludeLong, BasePlus(0x08), R::SizedAddress},
    {ModeAddressX, kExcludeLong, BasePlus(0x18), R::SizedAddress},
};

// Class 5; base = the immediate opcode.
constexpr FormEntry kCompareIndexForms[] = {
    {ModeImmediate, kNoExclusions, BasePlus(0x00), R::Immediate},
    {ModeAddress, kExcludeLong, BasePlus(0x0C), R::SizedAddress},
};

// Class 6; base = the immediate opcode. A register is not indexed by itself.
constexpr FormEntry kLoadIndexForms[] = {
    {ModeImmediate, kNoExclusions, BasePlus(0x00), R::Immediate},
    {ModeAddress, kExcludeLong, BasePlus(0x0C), R::SizedAddress},
    {ModeAddressX, kExcludeLong, BasePlus(0x1C), R::SizedAddress, kNothingAfterwards, "LDX"},
    {ModeAddressY, kExcludeLong, BasePlus(0x1C), R::SizedAddress, kNothingAfterwards, "LDY"},
};

// Class 11; the immediate opcode of BIT does not follow from the base.
constexpr FormEntry kBitForms[] = {
    {ModeImmediate, kNoExclusions, FixedOpcode(0x89), R::Immediate},
    {ModeAddress, kExcludeLong, BasePlus(0x08), R::SizedAddress},
    {ModeAddressX, kExcludeLong, BasePlus(0x18), R::SizedAddress},
};

// Class 18; the direct-page opcodes of STZ do not lie 08 below the absolute
// ones, so byte 0 is replaced whenever the rule settled on two bytes.
constexpr FormEntry kStzForms[] = {
    {ModeAddress, kExcludeLong, BasePlus(0x38), R::SizedAddress, OpcodeWhenCount(2, 0x00)},
    {ModeAddressX, kExcludeLong, BasePlus(0x3A), R::SizedAddress, OpcodeWhenCount(2, 0x10)},
};

// Class 19.
constexpr FormEntry kTestBitsForms[] = {
    {ModeAddress, kExcludeLong, BasePlus(0x08), R::SizedAddress},
};

// The accumulator opcodes of class 4 depend on the row only.
struct AccumulatorOpcode {
    std::string_view word;
    std::uint8_t opcode;
};
constexpr AccumulatorOpcode kIncDecAccumulator[] = {{"DEC", 0x3A}, {"INC", 0x1A}};

bool IsAccumulatorOperand(const Statement& stmt) { return stmt.operand.empty() || stmt.operand == "A"; }

int EncodeAccumulatorForm(RuleInput in, std::uint8_t opcode) {
    in.Output().StatementBytes[0] = opcode;
    in.Output().byteCount = 1;
    return 0;
}

int Encode(RuleInput in, const Statement& stmt, const MnemonicRow& row, std::span<const FormEntry> forms) {
    return EncodeByForms(in, stmt, row, forms, stmt.mnemonic);
}

}  // namespace

int EncodeAccumulatorGroup(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return Encode(in, stmt, row, kAccumulatorForms);
}

int EncodeStoreIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return Encode(in, stmt, row, kStoreIndexForms);
}

int EncodeShiftRotate(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    if (IsAccumulatorOperand(stmt)) return EncodeAccumulatorForm(in, static_cast<std::uint8_t>(row.baseOpcode + 0x04));
    return Encode(in, stmt, row, kReadModifyWriteForms);
}

int EncodeIncDec(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    if (IsAccumulatorOperand(stmt)) {
        for (const AccumulatorOpcode& entry : kIncDecAccumulator)
            if (entry.word == row.word) return EncodeAccumulatorForm(in, entry.opcode);
    }
    return Encode(in, stmt, row, kReadModifyWriteForms);
}

int EncodeCompareIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return Encode(in, stmt, row, kCompareIndexForms);
}

int EncodeLoadIndex(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return Encode(in, stmt, row, kLoadIndexForms);
}

int EncodeBit(RuleInput in, const Statement& stmt, const MnemonicRow& row) { return Encode(in, stmt, row, kBitForms); }

int EncodeStz(RuleInput in, const Statement& stmt, const MnemonicRow& row) { return Encode(in, stmt, row, kStzForms); }

int EncodeTestBits(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return Encode(in, stmt, row, kTestBitsForms);
}

}  // namespace koble
