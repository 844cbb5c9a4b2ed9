// CRC-32 as zip and PNG compute it (reflected polynomial 0xEDB88320, start
// and final XOR 0xFFFFFFFF): what --verify compares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace koble {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

}  // namespace koble
