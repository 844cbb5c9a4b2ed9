// The emulator image (--sfc): the ROM as emulators and flash cartridges load
// it, without a copier header, its size a power of two, its header complete.
#pragma once

#include <cstdint>
#include <vector>

#include "core/context.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// The largest plain LoROM: 128 banks of 32 KB. A larger object gets no image.
constexpr std::uint64_t kLargestSfcImage = std::uint64_t{4} << 20;

// The next power of two from the object's size, at least 32 KB.
std::uint64_t SfcImageSize(std::uint64_t objectSize);
// The header's ROM size code: log2 of the size in KB (32 KB is 5, 4 MB is 12).
std::uint8_t SfcSizeCode(std::uint64_t imageSize);
// Fills in map mode (LoROM), cartridge type (ROM only), size code and the
// checksum pair at $7FC0 of a whole image (32 KB or more).
void CompleteSfcHeader(std::vector<std::uint8_t>& image);

// Writes the image when --sfc asked for it (after a completed run): the
// object padded with zeros, the header and vectors of the copier image over
// $7FC0 to $7FFF, then the header completed. An object above 4 MB ends the
// run with OutputRefused before the file is created. Within a run, outputs
// is its transaction, which the ObjectFile is read back from and the image
// is handed to.
void WriteSfcImage(Context& ctx, OutputTransaction* outputs = nullptr);

}  // namespace koble
