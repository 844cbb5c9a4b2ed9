// Encoders of the instructions that transfer control, move blocks, push
// addresses or change status flags.
#include <cstdint>

#include "encoder/encoders.h"
#include "encoder/form_table.h"
#include "symbols/expression.h"

namespace koble {

namespace {

using R = SizeRule;

// Class 7; the long size of JMP is 5C, not the absolute opcode plus 02.
constexpr FormEntry kJmpForms[] = {
    {ModeAddress, kExcludeDirectPage, BasePlus(0x00), R::SizedAddress, OpcodeWhenCount(4, 0x10)},
    {ModeIndirect, kExcludeDirectPageLong, BasePlus(0x20), R::IndirectAddress, ByteCountAfterwards(3)},
    {ModeIndirectX, kExcludeDirectPageLong, BasePlus(0x30), R::IndirectAddress, ByteCountAfterwards(3)},
};

// Class 8; base DC is the indirect form, 5A + 02 gives the long 5C.
constexpr FormEntry kJmlForms[] = {
    {ModeAddress, kExcludeDirectPageAbsolute, BasePlus(-0x82), R::SizedAddress},
    {ModeIndirect, kExcludeDirectPageLong, BasePlus(0x00), R::IndirectAddress, ByteCountAfterwards(3)},
};

// Class 9; a target that needs the long size becomes the long call 22.
constexpr FormEntry kJsrForms[] = {
    {ModeAddress, kExcludeDirectPage, BasePlus(0x00), R::SizedAddress},
    {ModeIndirectX, kExcludeDirectPageLong, BasePlus(0xDC), R::IndirectAddress, ByteCountAfterwards(3)},
};

// Class 10.
constexpr FormEntry kJslForms[] = {
    {ModeAddress, kExcludeDirectPageAbsolute, BasePlus(-0x02), R::SizedAddress},
};

// Class 15.
constexpr FormEntry kPeaForms[] = {
    {ModeAddress, kExcludeDirectPageLong, BasePlus(0x00), R::SizedAddress},
};

// Class 16.
constexpr FormEntry kPeiForms[] = {
    {ModeIndirect, kExcludeAbsoluteLong, BasePlus(0x00), R::IndirectAddress},
};

// Class 17: the words whose operand is two bytes; the others take one.
constexpr std::string_view kTwoByteImmediateWords[] = {"PER"};

bool TakesTwoByteImmediate(const MnemonicRow& row) {
    for (std::string_view word : kTwoByteImmediateWords)
        if (word == row.word) return true;
    return false;
}

// The distance from the address after the instruction, computed modulo 2^32
// as the legacy signed arithmetic does.
std::int32_t Displacement(std::int32_t target, std::int32_t locationCounter, int length) {
    std::uint32_t after = static_cast<std::uint32_t>(locationCounter) + static_cast<std::uint32_t>(length);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(target) - after);
}

}  // namespace

int EncodeJmp(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeByForms(in, stmt, row, kJmpForms, stmt.mnemonic);
}

int EncodeJml(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    // The appended ".L" makes an unsuffixed JML count 4 bytes even while its
    // operand is still undefined.
    SourceText mnemonic = stmt.mnemonic;
    mnemonic.append(".L");
    return EncodeByForms(in, stmt, row, kJmlForms, mnemonic);
}

int EncodeJsr(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeByForms(in, stmt, row, kJsrForms, stmt.mnemonic);
}

int EncodeJsl(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeByForms(in, stmt, row, kJslForms, stmt.mnemonic);
}

int EncodePea(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeByForms(in, stmt, row, kPeaForms, stmt.mnemonic);
}

int EncodePei(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeByForms(in, stmt, row, kPeiForms, stmt.mnemonic);
}

int EncodeImmediateOnly(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    auto& bytes = in.Output().StatementBytes;
    in.Output().byteCount = 0;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    if (ModeOf(stmt) != ModeImmediate) return ErrorCode::IllegalAddressingMode;
    bytes[0] = row.baseOpcode;

    if (TakesTwoByteImmediate(row)) {
        // The displacement is written by the programmer, always two bytes.
        SourceText mnemonic(row.word);
        mnemonic.append(".W");
        return EncodeImmediate(in, mnemonic, stmt.operand);
    }

    // A suffix does not widen the one-byte flag mask.
    in.Output().byteCount = 2;
    bytes[1] = 0;
    std::int32_t value = 0;
    int code = EvaluateExpression(in, stmt.operand.view().substr(1), value);
    if (code != 0) return code;
    if (value < 0 || value > 0xFF) return ErrorCode::OperandOutOfRange;
    bytes[1] = static_cast<std::uint8_t>(value);
    return 0;
}

namespace {

// A relative branch of length 2 (8-bit displacement) or 3 (16-bit), counted
// from the address after the instruction; the bytes stay 00 on any failure.
int EncodeRelative(RuleInput in, const Statement& stmt, const MnemonicRow& row, int length) {
    auto& bytes = in.Output().StatementBytes;
    bytes[0] = row.baseOpcode;
    bytes[1] = 0;
    if (length == 3) bytes[2] = 0;
    in.Output().byteCount = length;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    std::int32_t value = 0;
    int code = EvaluateExpression(in, stmt.operand, value);
    if (code != 0) return code;
    std::int32_t displacement = Displacement(value, in.LocationCounter(), length);
    const std::int32_t reach = length == 2 ? 128 : 32768;
    if (displacement < -reach || displacement > reach - 1) return ErrorCode::BranchOutOfRange;
    auto bits = static_cast<std::uint32_t>(displacement);
    bytes[1] = static_cast<std::uint8_t>(bits & 0xFFu);
    if (length == 3) bytes[2] = static_cast<std::uint8_t>((bits >> 8) & 0xFFu);
    return 0;
}

}  // namespace

int EncodeBranch(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeRelative(in, stmt, row, 2);
}

int EncodeBranchLong(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    return EncodeRelative(in, stmt, row, 3);
}

int EncodeBlockMove(RuleInput in, const Statement& stmt, const MnemonicRow& row) {
    auto& bytes = in.Output().StatementBytes;
    bytes[0] = row.baseOpcode;
    bytes[1] = 0;
    bytes[2] = 0;
    in.Output().byteCount = 3;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    std::size_t comma = stmt.operand.find(',');
    if (comma == SourceText::npos) return ErrorCode::IllegalAddressingMode;
    // Written destination bank first, as the processor reads byte 1.
    std::int32_t destination = 0;
    std::int32_t source = 0;
    int code = EvaluateExpression(in, stmt.operand.view().substr(0, comma), destination);
    if (code != 0) return code;
    code = EvaluateExpression(in, stmt.operand.view().substr(comma + 1), source);
    if (code != 0) return code;
    if (destination < 0 || destination > 0xFF || source < 0 || source > 0xFF) return ErrorCode::OperandOutOfRange;
    bytes[1] = static_cast<std::uint8_t>(destination);
    bytes[2] = static_cast<std::uint8_t>(source);
    return 0;
}

}  // namespace koble
