/*
 * Writes the symbol table as text: a heading with the symbol count and the main source name, a
 * blank line, one line per record in pool order, and a closing blank line.
 */
#include "output/symbol_file.h"

#include <cstdint>
#include <string_view>

#include "core/text_helpers.h"
#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

// Names are at most 18 characters, so "=" always stands at column 19.
constexpr std::size_t kEqualsColumn = 19;
constexpr std::size_t kNameCapacity = sizeof(SymbolRecord::name);

// The hexadecimal column shows only the low 24 bits, while the decimal one is given the whole
// value.
SourceText SymbolValueLine(const SymbolRecord& record) {
    std::size_t length = record.nameLength < kNameCapacity ? record.nameLength : kNameCapacity;
    SourceText line(std::string_view(record.name, length));
    line += ' ';
    line.padTo(kEqualsColumn);
    line += "= $";
    line += HexText(static_cast<std::uint32_t>(record.value) & 0xFFFFFF, 6);
    line += " ; ";
    line += DecimalText(record.value);
    return line;
}

}  // namespace

void WriteSymbolFile(Context& ctx, OutputTransaction* outputs) {
    const SymbolState& symbols = ctx.symbols;
    std::int32_t count = symbols.SymbolCount;
    if (count < 0) count = 0;
    // Never read past the records that were reserved.
    std::int32_t listed = symbols.SymbolPool ? count : 0;
    // Only the listing is limited by the pool; the heading keeps the full count, so it can name
    // more symbols than are listed.
    if (listed > symbols.poolCapacity) listed = symbols.poolCapacity;

    OutputFile file;
    file.Create(ctx.run.symbolFileName.view(), false, outputs);

    SourceText header = DecimalText(count);
    header += " Symbols use for ";
    header += UpperCaseOutsideQuotes(ctx.run.mainSourceName.view());
    file.WriteLine(header.view());
    file.WriteLine("");

    for (std::int32_t i = 0; i < listed; ++i) file.WriteLine(SymbolValueLine(symbols.SymbolPool[i]).view());

    file.WriteLine("");
    file.Close();
}

}  // namespace koble
