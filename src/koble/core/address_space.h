// The 24-bit address space of the 65816 as a hard limit: no statement may
// carry the LocationCounter past $FFFFFF, nor, inside a BASE block, the
// place in ROM where its bytes lie. A statement that would is "Operand out
// of range" and moves and writes nothing, so that the ObjectFile never
// outgrows the LoROM space and memory stays bounded by the ROM's size.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace koble {

constexpr std::int64_t kHighestAddress = 0xFFFFFF;
// One bank of the address space, and where its ROM half begins (LoROM: the
// ROM of a bank is $8000 to $FFFF, 32 KB of the object file).
constexpr std::int64_t kBankSpan = 0x10000;
constexpr std::int64_t kRomHalf = 0x8000;

// True when the statement at the LocationCounter may advance it by
// advance: the LocationCounter after the statement and the bank rule, and
// inside BASE blocks the address each enclosing block resumes at, stay
// within $000000 to $FFFFFF. An advance of 0 always fits. Blocks an
// earlier pass left open are not counted: this pass did not enter them.
bool AdvanceFits(const Context& ctx, std::int64_t advance);

// For the statement runner, with the handler's result code: when the
// statement's byteCount does not fit, the statement advances and writes
// nothing and the result is ErrorCode::OperandOutOfRange; otherwise code.
int KeepWithinAddressSpace(Context& ctx, int code);

}  // namespace koble
