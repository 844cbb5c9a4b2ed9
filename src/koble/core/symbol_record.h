// One record of the SymbolPool.
#pragma once

#include <cstdint>

namespace koble {

// 24 bytes, as the pool's legacy size says.
struct SymbolRecord {
    char name[18];
    std::uint8_t nameLength;
    std::uint8_t definedInPass;
    std::int32_t value;
};
static_assert(sizeof(SymbolRecord) == 24);

}  // namespace koble
