// The block form in which the tests state what a source assembles to: the
// language reference's examples and the case files of tests/cases/ share it.
//   ```bytes              the whole object file (.bin)
//   ```bytes smc+81C0     the ROM image bytes from that hexadecimal offset
//   ```bytes bin+8000     the object file bytes from that hexadecimal offset
//   ```messages           lines that must appear in the error listing
// In a bytes block "00*15" is 15 zero bytes and ";" starts a remark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koble_test {

struct ByteCheck {
    std::string file;  // "bin" or "smc"
    bool whole = true;
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// Hex pairs and "HH*N" repetitions; false with a reason on a malformed word.
bool ParseBytes(const std::vector<std::string>& lines, std::vector<std::uint8_t>& out, std::string& problem);

// A bytes block's attribute ("" or "bin+8000", "smc+81C0") into check; false
// with a reason when it names no known file or offset.
bool ParseByteAttribute(const std::string& attribute, ByteCheck& check, std::string& problem);

// Empty when equal; otherwise where and how they differ (offsets from base).
std::string ByteDifference(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                           std::size_t base);

// Checks a byte block against the output files of a run; empty when it holds.
std::string CheckBytes(const ByteCheck& check, const std::vector<std::uint8_t>& actual, const std::string& name);

}  // namespace koble_test
