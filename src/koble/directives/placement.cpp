// Placement: ORG and PAD move the LocationCounter forward through the LoROM
// layout (each bank's upper half is 32 KB of ROM) and zero-fill the gap in
// pass 3; BASE ... END assembles a block for another address.
#include <cstdint>

#include "core/address_space.h"
#include "core/directive_words.h"
#include "core/object_output.h"
#include "directives/directive_handlers.h"
#include "directives/directives.h"
#include "symbols/expression.h"

namespace koble {

namespace {}  // namespace

int SetOrigin(Context& ctx, const Statement& stmt) {
    ctx.output.DirectOutput = true;
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    std::int32_t value = 0;
    if (EvaluateExpression(ctx, stmt.operand.view(), value) > 0) return ErrorCode::BadOperand;
    const std::int64_t target = value;
    const std::int64_t here = ctx.location.LocationCounter;
    // Forward only, and only into the upper (ROM) half of a bank.
    if (target < 0 || target < here || target > kHighestAddress || (target & 0xFFFF) < kRomHalf)
        return ErrorCode::OperandOutOfRange;
    if (!AdvanceFits(ctx, target - here)) return ErrorCode::OperandOutOfRange;
    std::int64_t gap = target - here;
    ctx.output.byteCount = static_cast<std::int32_t>(gap);
    // Each whole bank of distance is 32 KB of ROM; a remainder crossing into
    // the next bank skips that bank's lower half.
    std::int64_t fill = 0;
    while (gap >= kBankSpan) {
        fill += kRomHalf;
        gap -= kBankSpan;
    }
    fill += gap & 0x7FFF;
    EmitZeroFill(ctx, fill);
    return 0;
}

int PadToBank(Context& ctx, const Statement& stmt) {
    ctx.output.DirectOutput = true;
    const std::int64_t here = ctx.location.LocationCounter;
    if (stmt.operand.empty()) {
        // Past bank $FF there is no next bank: no wrap to bank 0.
        const std::int64_t target = ((here + kBankSpan) & ~(kBankSpan - 1)) | kRomHalf;
        if (!AdvanceFits(ctx, target - here)) return ErrorCode::OperandOutOfRange;
        ctx.output.byteCount = static_cast<std::int32_t>(target - here);
        EmitZeroFill(ctx, kRomHalf - (here & 0x7FFF));
        return 0;
    }
    std::int32_t value = 0;
    if (EvaluateExpression(ctx, stmt.operand.view(), value) > 0) return ErrorCode::BadOperand;
    if (value < kRomHalf || value > 0xFFFF) return ErrorCode::OperandOutOfRange;
    const std::int64_t target = (here & 0xFF0000) + value;
    if (target < here || !AdvanceFits(ctx, target - here)) return ErrorCode::OperandOutOfRange;
    ctx.output.byteCount = static_cast<std::int32_t>(target - here);
    EmitZeroFill(ctx, target - here);
    return 0;
}

int OpenBaseBlock(Context& ctx, const Statement& stmt) {
    if (stmt.operand.empty()) return ErrorCode::NoOperand;
    std::int32_t value = 0;
    if (EvaluateExpression(ctx, stmt.operand.view(), value) > 0) return ErrorCode::BadOperand;
    if (value < 0 || value > kHighestAddress) return ErrorCode::OperandOutOfRange;
    DirectiveState& dir = ctx.directives;
    // A ninth nested block is ignored: there is no room to remember it.
    if (dir.BaseDepth < static_cast<int>(dir.BaseStack.size())) {
        dir.BaseStack[static_cast<std::size_t>(dir.BaseDepth)] = BaseEntry{ctx.location.LocationCounter, value};
        ++dir.BaseDepth;
        ctx.location.LocationCounter = value;
    }
    return 0;
}

int BaseEndCheck(Context& ctx, const Statement& stmt) {
    DirectiveState& dir = ctx.directives;
    if (DirectiveKindOf(stmt.mnemonic.view()) != DirectiveKind::End || dir.BaseDepth <= 0) return 0;
    --dir.BaseDepth;
    if (dir.carriedBaseDepth > dir.BaseDepth) dir.carriedBaseDepth = dir.BaseDepth;
    const BaseEntry& entry = dir.BaseStack[static_cast<std::size_t>(dir.BaseDepth)];
    // Back to the ROM place behind the block's bytes.
    const std::int64_t restored = static_cast<std::int64_t>(entry.resumeAddress) +
                                  (static_cast<std::int64_t>(ctx.location.LocationCounter) - entry.baseAddress);
    ctx.location.LocationCounter = static_cast<std::int32_t>(restored);
    return 1;
}

}  // namespace koble
