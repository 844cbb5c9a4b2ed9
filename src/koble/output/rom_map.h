// The ROM map of --map (text) and --map-picture (SVG): for each 32 KB bank
// of the emulator image, the bytes used and free, the largest free run and
// where it begins, and the ranges each source file filled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/statement_facts.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// Who filled a range of the image: a file of StatementFacts::files, or the
// cartridge header the image builders write.
constexpr std::int32_t kHeaderOwner = -1;

struct FilledRange {
    std::uint64_t begin;  // image offsets, end excluded
    std::uint64_t end;
    std::int32_t owner;
};

struct BankUse {
    std::uint32_t cpuStart;  // CPU address of the bank's first byte
    std::uint64_t used = 0;
    std::uint64_t largestFree = 0;
    std::uint64_t largestFreeAt = 0;  // offset in the bank
    std::vector<FilledRange> ranges;  // by address
};

// The banks as the writing pass filled them: the bytes of instructions, data
// and INCBIN (not the zero fill of ORG and PAD, which is free space), and
// the 64 bytes of the header and vectors at $7FC0 of the first bank.
std::vector<BankUse> MapBanks(const Context& ctx, const StatementFacts& facts);

// Writes the files --map and --map-picture asked for. Within a run they are
// handed to its transaction, outputs.
void WriteRomMaps(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs = nullptr);

}  // namespace koble
