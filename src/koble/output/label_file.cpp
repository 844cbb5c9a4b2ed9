/*
 * Converts label addresses to memory offsets and writes one line for each distinct place.
 * WriteLabelFile takes the names from LabelNames, maps them with PlaceOfAddress, sorts them by
 * memory and offset, and then folds each group of equal places into its first entry.
 */
#include "output/label_file.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "output/image_layout.h"
#include "platform/dos_files.h"

namespace koble {

namespace {

// Indexed by the value of MemoryType, so the order must match that enum.
constexpr std::array<std::string_view, 5> MemoryTypeNames = {"", "SnesPrgRom", "SnesWorkRam", "SnesSaveRam",
                                                             "SnesRegister"};

struct Entry {
    MemoryPlace place;
    std::int32_t record;
    std::string_view name;
};

std::string PlainHex(std::uint32_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // The body runs once even for 0, which gives "0" and not an empty text.
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// A comment on one line of the file: a line end is written as "\n".
void AppendComment(std::string& out, std::string_view comment) {
    for (char c : comment) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
}

}  // namespace

void WriteLabelFile(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs) {
    const RunOptions& options = ctx.run.options;
    if (options.debugLabelsFileName.empty()) return;
    const std::uint64_t imageBytes = ImageBankCount(facts.objectBytes) * kImageBankBytes;
    std::vector<Entry> entries;
    for (const AddressName& n : LabelNames(ctx, options.debugSymbolsRegisters)) {
        const MemoryPlace place = PlaceOfAddress(n.address);
        if (place.type == MemoryType::None) continue;
        // A ROM address past the end of the image has no byte there to label.
        if (place.type == MemoryType::PrgRom && place.offset >= imageBytes) continue;
        entries.push_back({place, n.record, n.name});
    }
    // LabelNames sorts by CPU address, which can leave names for one place apart: $008010 and
    // $808010 both map to ROM offset 0x10. Grouping below needs them next to each other, with the
    // lowest record first.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.place.type != b.place.type) return a.place.type < b.place.type;
        if (a.place.offset != b.place.offset) return a.place.offset < b.place.offset;
        return a.record < b.record;
    });

    OutputFile file;
    file.Create(options.debugLabelsFileName, false, outputs);
    // Each round handles the entries from i up to next, which share a place, and then jumps to
    // next.
    for (std::size_t i = 0; i < entries.size();) {
        const Entry& first = entries[i];
        std::size_t next = i + 1;
        while (next < entries.size() && entries[next].place.type == first.place.type &&
               entries[next].place.offset == first.place.offset)
            ++next;
        std::string line(MemoryTypeNames[static_cast<std::size_t>(first.place.type)]);
        line += ':';
        line += PlainHex(first.place.offset);
        line += ':';
        line += first.name;
        std::string comment;
        const auto at = static_cast<std::size_t>(first.record);
        if (at < facts.symbols.size()) AppendComment(comment, facts.symbols[at].comment);
        for (std::size_t k = i + 1; k < next; ++k) {
            // A backslash and an n, not a line end, so that the aliases stay on the label's line.
            if (!comment.empty()) comment += "\\n";
            comment += "alias ";
            comment += entries[k].name;
        }
        if (!comment.empty()) {
            line += ':';
            line += comment;
        }
        file.WriteLine(line);
        i = next;
    }
    file.Close();
}

}  // namespace koble
