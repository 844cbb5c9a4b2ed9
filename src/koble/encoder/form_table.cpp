/*
 * Encodes one statement by looking its addressing mode up in a table of forms and letting the size
 * rule named there write the operand bytes. EncodeByForms puts the opcode in byte 0 before the
 * rule runs, because EncodeSizedAddress derives its other opcodes from that byte. The form's
 * exclusions also have to be set by then, since the rules read them back through the same
 * RuleInput.
 */
#include "encoder/form_table.h"

namespace koble {

namespace {

// The first entry for the mode decides: when it is refused the search ends, so a later entry for
// the same mode is not tried.
const FormEntry* FindForm(std::span<const FormEntry> forms, AddressingMode mode, std::string_view mnemonic) {
    for (const FormEntry& form : forms) {
        if (form.mode != mode) continue;
        if (!form.refusedFor.empty() && mnemonic.find(form.refusedFor) != std::string_view::npos) return nullptr;
        return &form;
    }
    return nullptr;
}

std::uint8_t GivenByte(const GivenOpcode& given, std::uint8_t base) {
    if (given.fixed) return given.fixedOpcode;
    return static_cast<std::uint8_t>(base + given.offset);
}

}  // namespace

int EncodeByForms(RuleInput in, const Statement& stmt, const MnemonicRow& row, std::span<const FormEntry> forms,
                  std::string_view ruleMnemonic) {
    // Cleared first so that the two early returns report no bytes.
    in.Output().byteCount = 0;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;

    AddressingMode mode = ModeOf(stmt);
    const FormEntry* form = FindForm(forms, mode, stmt.mnemonic);
    if (form == nullptr) return ErrorCode::IllegalAddressingMode;

    in.SetFormExclusions(form->exclusions);
    SourceText scratch;
    const std::string_view expression = ExpressionOf(stmt, mode, scratch);
    in.Output().StatementBytes[0] = GivenByte(form->given, row.baseOpcode);

    int code = 0;
    switch (form->rule) {
        case SizeRule::Immediate:
            code = EncodeImmediate(in, ruleMnemonic, stmt.operand);
            break;
        case SizeRule::SizedAddress:
            code = EncodeSizedAddress(in, ruleMnemonic, expression);
            break;
        case SizeRule::IndirectAddress:
            code = EncodeIndirectAddress(in, ruleMnemonic, expression);
            break;
    }

    // These steps run even when the rule has failed. The opcode is worked out from the row's base
    // again, which discards what the rule made of byte 0.
    const FormAfterwards& after = form->afterwards;
    // The form's small signed fields (byte counts of 0 to 4, an opcode offset)
    // are numbers, not characters: their sign is meant.
    // NOLINTBEGIN(bugprone-signed-char-misuse)
    if (after.whenByteCount != 0 && in.Output().byteCount == after.whenByteCount)
        in.Output().StatementBytes[0] = static_cast<std::uint8_t>(row.baseOpcode + after.opcodeOffset);
    if (after.setByteCount != 0) in.Output().byteCount = after.setByteCount;
    // NOLINTEND(bugprone-signed-char-misuse)
    return code;
}

}  // namespace koble
