#include "output/debug_symbol_file.h"

#include <vector>

#include "output/image_layout.h"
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
    OutputFile file;
    file.Create(options.debugSymbolFileName, false, outputs);
    file.WriteLine("[labels]");
    // One name per address for the readers, whichever of several lines at
    // an address they keep: the first defined; the others as comments.
    const std::vector<AddressName> names = LabelNames(ctx, options.debugSymbolsRegisters);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const AddressName& n = names[i];
        const bool alias = i > 0 && names[i - 1].address == n.address;
        const std::string line = DebugSymbolLine(static_cast<std::int32_t>(n.address), n.name);
        file.WriteLine(alias ? "; alias " + line : line);
    }
    if (options.debugSymbolsAll) {
        // The constants apart, where the label import does not look.
        bool headed = false;
        const std::int32_t listed = ListedSymbols(ctx);
        for (std::int32_t i = 0; i < listed; ++i) {
            if (IsLabelRecord(ctx, i)) continue;
            if (!headed) {
                file.WriteLine("");
                file.WriteLine("[definitions]");
                headed = true;
            }
            const SymbolRecord& record = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
            std::string line;
            AppendHex(line, static_cast<std::uint32_t>(record.value), 8);
            line += ' ';
            line += SymbolName(record);
            file.WriteLine(line);
        }
    }
    file.Close();
}

}  // namespace koble
