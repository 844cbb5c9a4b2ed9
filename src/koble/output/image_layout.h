// Where things sit for the debuggers: the 32 KB banks of the emulator image,
// the CPU address each bank is seen at, the memory a CPU address belongs to,
// and which of several names at one address the label files show.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/context.h"

namespace koble {

constexpr std::uint64_t kImageBankBytes = 0x8000;

// The banks of the image --sfc writes for an object of objectSize bytes (its
// size a power of two, at least one bank); beyond the largest image, the
// object's whole banks.
std::uint64_t ImageBankCount(std::uint64_t objectSize);

// The CPU address of the first byte of image bank bank: the banks follow
// one another from the start address's bank, each at $8000.
std::uint32_t BankCpuStart(const Context& ctx, std::uint64_t bank);

enum class MemoryType : std::uint8_t { None, PrgRom, WorkRam, SaveRam, Register };

struct MemoryPlace {
    MemoryType type = MemoryType::None;
    std::uint32_t offset = 0;  // within that memory
};

// What a 24-bit CPU address reaches on a LoROM cartridge: ROM (offset in the
// headerless image), work RAM (offset in its 128 KB), save RAM or a register.
MemoryPlace PlaceOfAddress(std::uint32_t address);

// A constant whose value is a hardware register or a work-RAM address
// ($2100-$21FF, $4200-$43FF, $0000-$1FFF, $7E0000-$7FFFFF): it may be named
// in the label files.
bool IsRegisterOrWorkRamValue(std::int32_t value);

// A name for an address in a label file.
struct AddressName {
    std::uint32_t address;  // the low 24 bits of the value
    std::int32_t record;    // SymbolPool record
    std::string_view name;
};

// The names the label files give: every label, and with registers the
// constants of IsRegisterOrWorkRamValue, by address and, at one address, in
// the order they were first defined (the first is the one shown; the others
// are its aliases).
std::vector<AddressName> LabelNames(const Context& ctx, bool registers);

// The SymbolPool records that the files may list (never past those reserved).
std::int32_t ListedSymbols(const Context& ctx);

// Whether record was last defined by a label field (not by = or EQU).
bool IsLabelRecord(const Context& ctx, std::int32_t record);

}  // namespace koble
