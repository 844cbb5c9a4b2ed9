#include "output/rom_image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dos_files.h"
#include "platform/output_reader.h"

namespace koble {

namespace {

constexpr std::size_t kCopierHeaderSize = 512;
constexpr std::size_t kRomBankBytes = 32768;
// SNES $00FFC0: the last 64 bytes of the first bank.
constexpr std::size_t kRomHeaderOffset = 0x7FC0;
constexpr std::size_t kRomHeaderBlockSize = 64;
// Without an interrupt table the vector area stays as the object bytes left it.
constexpr std::size_t kRomHeaderInfoSize = 36;
constexpr std::size_t kResetVectorOffset = kRomHeaderOffset + 0x3C;

constexpr std::size_t kTitleOffset = 0x00;
constexpr std::size_t kTitleSize = 21;
constexpr std::size_t kRomSizeOffset = 0x17;
constexpr std::size_t kCountryOffset = 0x19;
constexpr std::size_t kVersionOffset = 0x1B;

// Where each interrupt vector goes in the header block. The emulation-mode
// IRQ/BRK slot takes the BRK value; IRQ has only its native slot.
struct VectorSlot {
    std::size_t offset;
    InterruptVector vector;
};
constexpr std::array<VectorSlot, 10> VectorSlots{{
    {0x24, VectorCop},    // native COP
    {0x26, VectorBrk},    // native BRK
    {0x28, VectorAbort},  // native ABORT
    {0x2A, VectorNmi},    // native NMI
    {0x2E, VectorIrq},    // native IRQ
    {0x34, VectorCop},    // emulation COP
    {0x38, VectorAbort},  // emulation ABORT
    {0x3A, VectorNmi},    // emulation NMI
    {0x3C, VectorReset},  // emulation RESET
    {0x3E, VectorBrk},    // emulation IRQ/BRK
}};

void PutWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// 9 up to 4 megabits of object data, 10 up to 8, 11 above.
std::uint8_t RomSizeCode(std::uint64_t objectSize) {
    std::uint64_t megabits = objectSize * 8 / 1048576;
    if (megabits <= 4) return 9;
    if (megabits <= 8) return 10;
    return 11;
}

std::array<std::uint8_t, kRomHeaderBlockSize> ComposeRomHeaderBlock(const RomHeaderSettings& settings,
                                                                    std::uint64_t objectSize) {
    std::array<std::uint8_t, kRomHeaderBlockSize> block{};
    // The title field is 21 bytes; a longer text must not spill into the codes.
    std::size_t titleLength = settings.title.size() < kTitleSize ? settings.title.size() : kTitleSize;
    std::memcpy(block.data() + kTitleOffset, settings.title.data(), titleLength);
    block[kRomSizeOffset] = RomSizeCode(objectSize);
    block[kCountryOffset] = settings.country;
    block[kVersionOffset] = static_cast<std::uint8_t>(settings.version - 1);
    for (const VectorSlot& slot : VectorSlots)
        PutWord(block.data() + slot.offset, settings.InterruptVectors[static_cast<std::size_t>(slot.vector)]);
    return block;
}

}  // namespace

void PlaceRomHeader(const Context& ctx, std::uint8_t* bank, std::uint64_t objectSize) {
    const bool tableDefined = ctx.directives.InterruptTableDefined;
    auto block = ComposeRomHeaderBlock(ctx.directives.romHeader, objectSize);
    std::memcpy(bank + kRomHeaderOffset, block.data(), tableDefined ? kRomHeaderBlockSize : kRomHeaderInfoSize);

    // A source without its own reset vector starts where it was assembled.
    std::uint16_t reset = static_cast<std::uint16_t>(bank[kResetVectorOffset] | (bank[kResetVectorOffset + 1] << 8));
    if (reset == 0 && !tableDefined)
        PutWord(bank + kResetVectorOffset, static_cast<std::uint16_t>(ctx.location.StartAddress & 0xFFFF));
}

void BuildRomImage(Context& ctx, OutputTransaction* outputs) {
    OutputReader object(ctx.run.objectFileName.view(), outputs);
    const std::uint64_t objectSize = object.Size();

    // The copier header and the first bank (object bytes, zeros up to a whole
    // bank) hold every byte the header block and the reset vector patch, so
    // only they are composed in memory; the rest of the object is copied in
    // blocks. The layout is that of copying the whole object, padding, then
    // patching.
    std::vector<std::uint8_t> head(kCopierHeaderSize + kRomBankBytes, 0);
    std::uint64_t units = (objectSize < kRomBankBytes ? kRomBankBytes : objectSize) / 8192;
    PutWord(head.data(), static_cast<std::uint16_t>(units & 0xFFFF));
    head[8] = 0xAA;
    head[9] = 0xBB;
    head[10] = 4;
    std::size_t firstBank = 0;
    while (firstBank < kRomBankBytes) {
        const std::size_t got = object.Read(head.data() + kCopierHeaderSize + firstBank, kRomBankBytes - firstBank);
        if (got == 0) break;
        firstBank += got;
    }

    PlaceRomHeader(ctx, head.data() + kCopierHeaderSize, objectSize);

    OutputFile rom;
    rom.Create(ctx.run.romFileName.view(), false, outputs);
    rom.Write(head.data(), head.size());
    std::uint64_t data = kRomBankBytes;
    if (firstBank == kRomBankBytes) {
        std::vector<std::uint8_t> copy(kRomBankBytes);
        for (;;) {
            const std::size_t got = object.Read(copy.data(), copy.size());
            if (got == 0) break;
            rom.Write(copy.data(), got);
            data += got;
        }
    }
    if (ctx.run.options.padSmcFile && data % kRomBankBytes > 0) {
        const std::vector<std::uint8_t> zeros(kRomBankBytes - data % kRomBankBytes, 0);
        rom.Write(zeros.data(), zeros.size());
    }
    rom.Close();
}

}  // namespace koble
