/*
 * Checks a whole source file for two optional warnings, a byte-order mark at its start and lines
 * longer than a SourceText holds. The lines come from SourceLines and each finding goes to Warn
 * with a place in the file. The shown names kept in tc.scannedFiles make a second call for the
 * same file return early.
 */
#include "toolchain/file_scan.h"

#include <array>
#include <string>

#include "toolchain/gnu_diagnostics.h"
#include "toolchain/source_lines.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

struct ByteOrderMark {
    std::string_view bytes;
    std::string_view encoding;
};
constexpr std::array<ByteOrderMark, 3> ByteOrderMarks{{
    {"\xEF\xBB\xBF", "UTF-8"},
    {"\xFF\xFE", "UTF-16 (little-endian)"},
    {"\xFE\xFF", "UTF-16 (big-endian)"},
}};

}  // namespace

void ScanSourceFile(Context& ctx, ToolchainState& tc, std::string_view name) {
    if (!WarningOn(tc, Warning::ByteOrderMark) && !WarningOn(tc, Warning::LongLine)) return;
    const std::string shown = DisplayName(ctx, tc, name);
    // The name goes in before the lines are read, so a file whose lines cannot be had is not tried
    // again.
    if (!tc.scannedFiles.insert(shown).second) return;
    const ToolchainState::CachedLines* lines = SourceLines(ctx, tc, name);
    if (lines == nullptr) return;
    for (const ByteOrderMark& mark : ByteOrderMarks) {
        if (lines->text.compare(0, mark.bytes.size(), mark.bytes) != 0) continue;
        Warn(ctx, tc, Warning::ByteOrderMark, SourceLocus{shown, 1, 1},
             "the file begins with a " + std::string(mark.encoding) + " byte-order mark, whose " +
                 std::to_string(mark.bytes.size()) + " bytes are read as text of the first line");
        break;
    }
    for (std::size_t i = 0; i < lines->starts.size(); ++i) {
        const auto number = static_cast<std::int32_t>(i + 1);
        const std::string_view line = FullLine(*lines, number);
        if (line.size() <= SourceText::kCapacity) continue;
        // With a capacity of 255, a line of 258 characters gives 3 dropped, and the warning points
        // at column 256, the first one lost.
        const std::size_t dropped = line.size() - SourceText::kCapacity;
        Warn(ctx, tc, Warning::LongLine,
             SourceLocus{shown, number, static_cast<std::int32_t>(SourceText::kCapacity + 1)},
             "the line is longer than 255 characters: the last " + std::to_string(dropped) +
                 (dropped == 1 ? " character is" : " characters are") + " dropped");
    }
}

}  // namespace koble
