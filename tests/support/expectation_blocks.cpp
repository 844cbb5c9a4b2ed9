/*
 * Reads the expected bytes of a test and compares them with what a run produced.
 * ParseByteAttribute settles the file and offset of a ByteCheck, ParseBytes turns the block's
 * lines into bytes, and CheckBytes compares these with the actual output through ByteDifference.
 * The parsers return false with a reason in problem; the comparing functions return a text that is
 * empty on a match.
 */
#include "expectation_blocks.h"

#include <algorithm>
#include <sstream>

namespace koble_test {

bool ParseBytes(const std::vector<std::string>& lines, std::vector<std::uint8_t>& out, std::string& problem) {
    for (const std::string& raw : lines) {
        // Without a ";" find gives npos and substr keeps the whole line.
        std::string line = raw.substr(0, raw.find(';'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            std::size_t star = w.find('*');
            // "00*15" gives hex "00" and count 15; without a star the whole word is the byte.
            std::string hex = w.substr(0, star);
            std::size_t count = 1;
            if (star != std::string::npos) {
                const std::string n = w.substr(star + 1);
                // At most nine digits keep stoul within range. A count of 0 passes and adds
                // nothing.
                if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) {
                    problem = "bad repetition in '" + w + "'";
                    return false;
                }
                count = std::stoul(n);
            }
            if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
                problem = "bad byte '" + w + "'";
                return false;
            }
            out.insert(out.end(), count, static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        }
    }
    return true;
}

bool ParseByteAttribute(const std::string& attribute, ByteCheck& check, std::string& problem) {
    // Set before any test of the attribute, so an empty one means the whole .bin file and a reused
    // check keeps no old place.
    check.file = "bin";
    check.whole = true;
    check.offset = 0;
    if (attribute.empty()) return true;
    const std::size_t plus = attribute.find('+');
    check.file = attribute.substr(0, plus);
    const std::string offset = plus == std::string::npos ? std::string() : attribute.substr(plus + 1);
    // A name without "+" has an empty offset and is refused, even "bin". Eight hex digits fit a
    // 32-bit unsigned long.
    if ((check.file != "bin" && check.file != "smc") || offset.empty() || offset.size() > 8 ||
        offset.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        problem = "bad bytes attribute " + attribute;
        return false;
    }
    check.whole = false;
    check.offset = std::stoul(offset, nullptr, 16);
    return true;
}

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        if (!s.empty()) s += ' ';
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

}  // namespace

std::string ByteDifference(const std::vector<std::uint8_t>& expected, const std::vector<std::uint8_t>& actual,
                           std::size_t base) {
    std::size_t n = std::min(expected.size(), actual.size());
    std::size_t at = 0;
    while (at < n && expected[at] == actual[at]) ++at;
    // When one vector is the start of the other, at stops at the shorter one's end, and that
    // side's row prints empty.
    if (at == n && expected.size() == actual.size()) return std::string();
    std::ostringstream s;
    s << "sizes: expected " << expected.size() << ", got " << actual.size() << "; first difference at offset 0x"
      << std::hex << std::uppercase << (base + at) << std::dec << "\n  expected: " << Hex(expected, at, 16)
      << "\n  got:      " << Hex(actual, at, 16);
    return s.str();
}

std::string CheckBytes(const ByteCheck& check, const std::vector<std::uint8_t>& actual, const std::string& name) {
    if (check.whole) {
        const std::string d = ByteDifference(check.bytes, actual, 0);
        return d.empty() ? d : "in " + name + ": " + d;
    }
    // Must come before the iterators below, which would otherwise run past the end of actual.
    if (check.offset + check.bytes.size() > actual.size()) return name + " is too short";
    const std::vector<std::uint8_t> part(
        actual.begin() + static_cast<std::ptrdiff_t>(check.offset),
        actual.begin() + static_cast<std::ptrdiff_t>(check.offset + check.bytes.size()));
    // part is as long as the expected bytes, so output behind them is not compared. Passing the
    // offset as base makes a difference at index 2 from 81C0 print as 0x81C2.
    const std::string d = ByteDifference(check.bytes, part, check.offset);
    return d.empty() ? d : "in " + name + ": " + d;
}

}  // namespace koble_test
