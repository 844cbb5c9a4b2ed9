/*
 * Turns the symbol table into a text list of addresses and names. WriteDebugSymbolFile selects
 * records by pool index, gathers them as Entry values and sorts them. Only then does it create the
 * file, and DebugSymbolLine formats each entry. With no file name set it returns before it touches
 * the table.
 */
#include "output/debug_symbol_file.h"

#include <algorithm>
#include <vector>

#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly the given number of digits, highest first: leading zeros stay, higher bits are
// dropped.
void AppendHex(std::string& text, std::uint32_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHexDigits[(value >> shift) & 0xF];
}

// The name is a view without characters of its own; what it points to must outlive the writing.
struct Entry {
    std::uint32_t address;
    std::string_view name;
};

}  // namespace

std::string DebugSymbolLine(std::int32_t value, std::string_view name) {
    // The low 24 bits, as the symbol file of -$ shows them.
    const auto address = static_cast<std::uint32_t>(value) & 0xFFFFFF;
    std::string line;
    // Two bank digits, colon, four address digits and blank make 8: 0x18000 gives "01:8000 ".
    line.reserve(8 + name.size());
    AppendHex(line, address >> 16, 2);
    line += ':';
    AppendHex(line, address & 0xFFFF, 4);
    line += ' ';
    line += name;
    return line;
}

void WriteDebugSymbolFile(Context& ctx, OutputTransaction* outputs) {
    const RunOptions& options = ctx.run.options;
    if (options.debugSymbolFileName.empty()) return;
    const SymbolState& symbols = ctx.symbols;
    // The records the symbol file of -$ lists, never past those reserved.
    std::int32_t listed = symbols.SymbolPool ? symbols.SymbolCount : 0;
    if (listed > symbols.poolCapacity) listed = symbols.poolCapacity;

    std::vector<Entry> entries;
    for (std::int32_t i = 0; i < listed; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // An index past the end of definedByLabel counts as not defined by a label.
        const bool byLabel = at < symbols.definedByLabel.size() && symbols.definedByLabel[at];
        if (!byLabel && !options.debugSymbolsAll) continue;
        const SymbolRecord& record = symbols.SymbolPool[at];
        entries.push_back({static_cast<std::uint32_t>(record.value) & 0xFFFFFF, SymbolName(record)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.address != b.address ? a.address < b.address : a.name < b.name;
    });

    OutputFile file;
    file.Create(options.debugSymbolFileName, false, outputs);
    file.WriteLine("[labels]");
    for (const Entry& e : entries) file.WriteLine(DebugSymbolLine(static_cast<std::int32_t>(e.address), e.name));
    file.Close();
}

}  // namespace koble
