// The opt-in warnings of --warnings: one constant row per warning, with the
// name that --warnings=no-NAME switches off and that the report ends with
// ("[-Wname]").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace koble {

enum class Warning : std::uint8_t {
    LongLine,       // a line cut at 255 characters
    Number,         // a number or constant with characters read as digit 0 or as nothing
    ByteOrderMark,  // a byte-order mark at the start of a source file
    UnknownOption,  // a parameter that looks like an option and is none
    EmptyBaseName,  // the output files would be named ".bin", ".smc", ...
    SelfInclude,    // an INCSRC of a file that is being read already
    RegisterWidth,  // an immediate whose size does not match the register's width
    NameClash,      // two names that the 18-character limit makes one symbol
    HeaderOverlap,  // object bytes that the ROM header or the vectors replace in the image
    FarCall,        // a call or jump to a label in another bank, or a return of the other kind
};

struct WarningRow {
    Warning id;
    std::string_view name;
    std::string_view summary;  // for --help
};

constexpr std::array<WarningRow, 10> WarningCatalogue{{
    {Warning::LongLine, "long-line", "a line longer than 255 characters, which is cut"},
    {Warning::Number, "number", "a number or constant with characters read as digit 0 or as nothing"},
    {Warning::ByteOrderMark, "byte-order-mark", "a byte-order mark at the start of a source file"},
    {Warning::UnknownOption, "unknown-option", "a parameter that looks like an option but is none"},
    {Warning::EmptyBaseName, "empty-base-name", "output files that would be named .bin, .smc, .err"},
    {Warning::SelfInclude, "self-include", "an INCSRC of a file that is being read already"},
    {Warning::RegisterWidth, "register-width",
     "an immediate of another size than the register's width where the program runs it"},
    {Warning::NameClash, "name-clash", "two names that the 18-character limit makes one symbol"},
    {Warning::HeaderOverlap, "header-overlap", "object bytes that the ROM header or the vectors replace in the image"},
    {Warning::FarCall, "far-call", "a JSR/JMP to a label in another bank, or a routine's return of the other kind"},
}};

constexpr std::size_t WarningIndex(Warning w) { return static_cast<std::size_t>(w); }

// The rows stand in the order of the enumeration.
constexpr bool CatalogueInOrder() {
    for (std::size_t i = 0; i < WarningCatalogue.size(); ++i)
        if (WarningIndex(WarningCatalogue[i].id) != i) return false;
    return true;
}
static_assert(CatalogueInOrder());

constexpr std::string_view WarningName(Warning w) { return WarningCatalogue[WarningIndex(w)].name; }

}  // namespace koble
