/*
 * Translates between image banks, CPU addresses and debugger memories, and picks the symbols that
 * the debug files name. LabelNames filters the records within ListedSymbols and orders them by
 * address; the other functions are plain calculations on their arguments and the context.
 */
#include "output/image_layout.h"

#include <algorithm>

#include "output/sfc_image.h"
#include "symbols/symbol_table.h"

namespace koble {

std::uint64_t ImageBankCount(std::uint64_t objectSize) {
    if (objectSize <= kLargestSfcImage) return SfcImageSize(objectSize) / kImageBankBytes;
    // Rounds up, so that a last bank filled only in part still counts.
    return (objectSize + kImageBankBytes - 1) / kImageBankBytes;
}

std::uint32_t BankCpuStart(const Context& ctx, std::uint64_t bank) {
    const std::uint64_t first = (static_cast<std::uint32_t>(ctx.location.StartAddress) >> 16) & 0xFF;
    // The bank number wraps at 8 bits: from start bank $FF, image bank 1 is seen at $008000.
    return static_cast<std::uint32_t>(((first + bank) & 0xFF) << 16) | 0x8000u;
}

MemoryPlace PlaceOfAddress(std::uint32_t address) {
    address &= 0xFFFFFF;
    const std::uint32_t bank = address >> 16;
    const std::uint32_t low = address & 0xFFFF;
    // Tested first, so that $7E8000 is work RAM and does not reach the ROM test below. $7F0000
    // gives offset 0x10000.
    if (bank == 0x7E || bank == 0x7F) return {MemoryType::WorkRam, address - 0x7E0000};
    const bool systemBank = bank < 0x40 || (bank >= 0x80 && bank < 0xC0);
    if (systemBank && low < 0x2000) return {MemoryType::WorkRam, low};
    if (systemBank && ((low >= 0x2100 && low <= 0x21FF) || (low >= 0x4200 && low <= 0x43FF)))
        return {MemoryType::Register, low};
    if (((bank >= 0x70 && bank < 0x7E) || bank >= 0xF0) && low < 0x8000)
        return {MemoryType::SaveRam, ((bank & 0x0F) << 15) | low};
    // The top bank bit is dropped, so $018010 and $818010 both give offset 0x8010.
    if (low >= 0x8000) return {MemoryType::PrgRom, ((bank & 0x7F) << 15) | (low - 0x8000)};
    return {};
}

bool IsRegisterOrWorkRamValue(std::int32_t value) {
    return (value >= 0x2100 && value <= 0x21FF) || (value >= 0x4200 && value <= 0x43FF) ||
           (value >= 0x0000 && value <= 0x1FFF) || (value >= 0x7E0000 && value <= 0x7FFFFF);
}

std::int32_t ListedSymbols(const Context& ctx) {
    const SymbolState& symbols = ctx.symbols;
    std::int32_t listed = symbols.SymbolPool ? symbols.SymbolCount : 0;
    return listed > symbols.poolCapacity ? symbols.poolCapacity : listed;
}

bool IsLabelRecord(const Context& ctx, std::int32_t record) {
    // A negative record becomes a huge index here and fails the bounds test.
    const auto at = static_cast<std::size_t>(record);
    return at < ctx.symbols.definedByLabel.size() && ctx.symbols.definedByLabel[at];
}

std::vector<AddressName> LabelNames(const Context& ctx, bool registers) {
    std::vector<AddressName> names;
    const std::int32_t listed = ListedSymbols(ctx);
    for (std::int32_t i = 0; i < listed; ++i) {
        const SymbolRecord& record = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
        if (!IsLabelRecord(ctx, i) && !(registers && IsRegisterOrWorkRamValue(record.value))) continue;
        names.push_back({static_cast<std::uint32_t>(record.value) & 0xFFFFFF, i, SymbolName(record)});
    }
    // Records are made in the order their names are first defined.
    std::sort(names.begin(), names.end(), [](const AddressName& a, const AddressName& b) {
        return a.address != b.address ? a.address < b.address : a.record < b.record;
    });
    return names;
}

}  // namespace koble
