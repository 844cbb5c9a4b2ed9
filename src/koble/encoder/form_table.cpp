#include "encoder/form_table.h"

namespace koble {

namespace {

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

int EncodeByForms(Context& ctx, const Statement& stmt, const MnemonicRow& row, std::span<const FormEntry> forms,
                  std::string_view ruleMnemonic) {
    ctx.output.byteCount = 0;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;

    AddressingMode mode = ModeOf(stmt);
    const FormEntry* form = FindForm(forms, mode, stmt.mnemonic);
    if (form == nullptr) return ErrorCode::IllegalAddressingMode;

    ctx.encoder.exclusions = form->exclusions;
    SourceText scratch;
    const std::string_view expression = ExpressionOf(stmt, mode, scratch);
    ctx.output.StatementBytes[0] = GivenByte(form->given, row.baseOpcode);

    int code = 0;
    switch (form->rule) {
        case SizeRule::Immediate:
            code = EncodeImmediate(ctx, ruleMnemonic, stmt.operand);
            break;
        case SizeRule::SizedAddress:
            code = EncodeSizedAddress(ctx, ruleMnemonic, expression);
            break;
        case SizeRule::IndirectAddress:
            code = EncodeIndirectAddress(ctx, ruleMnemonic, expression);
            break;
    }

    const FormAfterwards& after = form->afterwards;
    // The form's small signed fields (byte counts of 0 to 4, an opcode offset)
    // are numbers, not characters: their sign is meant.
    // NOLINTBEGIN(bugprone-signed-char-misuse)
    if (after.whenByteCount != 0 && ctx.output.byteCount == after.whenByteCount)
        ctx.output.StatementBytes[0] = static_cast<std::uint8_t>(row.baseOpcode + after.opcodeOffset);
    if (after.setByteCount != 0) ctx.output.byteCount = after.setByteCount;
    // NOLINTEND(bugprone-signed-char-misuse)
    return code;
}

}  // namespace koble
