// Names for the cases of a parameterised test, so that each prints as a short
// text of what it tries ("03_DCW_1_2") instead of the bytes of its struct.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace koble_test {

// The text as a test name: letters and digits kept, every other run of
// characters one "_", at most 40 characters.
inline std::string NameText(std::string_view text) {
    std::string name;
    for (char c : text) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    if (name.size() > 40) name.resize(40);
    return name;
}

// A number as "x" and hexadecimal digits, for addresses.
inline std::string HexName(long long value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 15]);
        value >>= 4;
    } while (value > 0);
    return "x" + text;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: the case's index (which
// keeps names apart and in order), then what describe(param) says of it.
template <typename Describe>
auto CaseNames(Describe describe) {
    return [describe](const auto& info) {
        std::string index = std::to_string(info.index);
        if (index.size() < 2) index.insert(0, 1, '0');
        const std::string text = NameText(describe(info.param));
        return text.empty() ? index : index + "_" + text;
    };
}

}  // namespace koble_test
