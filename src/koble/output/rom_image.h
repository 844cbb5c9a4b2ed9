// The ROM image builder: the copier file made from the ObjectFile.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// Writes the cartridge header (all 64 bytes with an INTERRUPTS table, else
// the 36 before the vectors, and the start address as a missing reset
// vector) over $FFC0 to $FFFF of bank, the image's first 32 KB bank.
void PlaceRomHeader(const Context& ctx, std::uint8_t* bank, std::uint64_t objectSize);

// Builds the RomImage from the closed ObjectFile (called after pass 3):
// within a run, outputs is its transaction, which the ObjectFile is read
// back from and the image is handed to; without one the files of those
// names are read and written.
void BuildRomImage(Context& ctx, OutputTransaction* outputs = nullptr);

}  // namespace koble
