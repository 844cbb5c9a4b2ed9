/*
 * Loads source files as DOS text into a cache in the toolchain state and works out where things
 * stand in a line. A file's text is cut once into line starts, and single lines are handed out as
 * views into that cached text. For a column, the line is prepared and split again, the wanted
 * statement's offset is taken in the prepared text, and that offset is mapped back over the
 * widened tabs to the line as read.
 */
#include "toolchain/source_lines.h"

#include <cstring>
#include <vector>

#include "core/text_helpers.h"
#include "platform/dos_files.h"
#include "platform/system_file_system.h"
#include "source/splitter.h"

namespace koble {

const ToolchainState::CachedLines* SourceLines(const Context& ctx, ToolchainState& tc, std::string_view name) {
    // lastLines points into lineCache, so an entry must keep its address while other files are
    // added.
    if (tc.lastLines != nullptr && name == tc.lastLinesName) return tc.lastLines;
    auto& cache = tc.lineCache;
    auto it = cache.find(std::string(name));
    if (it != cache.end()) {
        tc.lastLinesName.assign(name);
        return tc.lastLines = &it->second;
    }
    FileSystem& fs = FileSystemOf(ctx);
    const int fd = OpenTextForReading(name, nullptr, nullptr, fs);
    // A failed open leaves no entry in the cache, so the next call for this name tries again.
    if (fd < 0) return nullptr;
    const FileContents contents = ReadAndClose(fd, name, fs);
    ToolchainState::CachedLines lines;
    lines.text = std::string(DosText(contents.bytes));
    // The text "a\nbc" gives the starts 0 and 2. A final LF opens no further empty line, and an
    // empty file has no starts at all.
    for (std::size_t pos = 0; pos < lines.text.size();) {
        lines.starts.push_back(pos);
        // A search for a byte, not a text: no terminator is involved.
        const void* nl = std::memchr(lines.text.data() + pos, '\n',
                                     lines.text.size() - pos);  // NOLINT(bugprone-not-null-terminated-result)
        pos = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - lines.text.data()) + 1 : lines.text.size();
    }
    tc.lastLinesName.assign(name);
    return tc.lastLines = &cache.emplace(std::string(name), std::move(lines)).first->second;
}

std::string_view FullLine(const ToolchainState::CachedLines& lines, std::int32_t number) {
    if (number < 1 || static_cast<std::size_t>(number) > lines.starts.size()) return {};
    const std::size_t begin = lines.starts[static_cast<std::size_t>(number - 1)];
    const auto after = static_cast<std::size_t>(number);
    const std::size_t next = after < lines.starts.size() ? lines.starts[after] : lines.text.size();
    std::string_view line(lines.text.data() + begin, next - begin);
    // As the file layer reads it: the LF goes, and a CR just before it.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line;
}

LineStatement LayOutStatement(std::string_view lineAsRead, std::uint32_t index) {
    if (lineAsRead.size() > SourceText::kCapacity) lineAsRead = lineAsRead.substr(0, SourceText::kCapacity);
    LineStatement layout;
    // The statements are taken off the prepared line as the statement loop
    // takes them; each begins at its first non-blank character.
    const SourceText prepared = PrepareLine(lineAsRead);
    layout.prepared = std::string(prepared.view());
    const std::string_view whole(layout.prepared);
    std::string_view rest = whole;
    // A field is placed by pointer distance, so it must be a view into layout.prepared. Offsets
    // are kept because a short string's characters may move when the layout is returned.
    auto place = [&whole](std::string_view field) {
        LineStatement::Field f;
        if (!field.empty()) f = {static_cast<std::size_t>(field.data() - whole.data()), field.size()};
        return f;
    };
    for (std::uint32_t k = 0; !rest.empty(); ++k) {
        std::size_t blanks = 0;
        while (blanks < rest.size() && rest[blanks] == ' ') ++blanks;
        // Taken before the split, which moves rest on to the next statement.
        const std::size_t start = static_cast<std::size_t>(rest.data() - whole.data()) + blanks;
        StatementFields fields;
        std::int16_t mnemonicIndex = 0;
        SplitStatementFields(rest, fields, mnemonicIndex);
        // Earlier statements are split as well, since only the splitter finds where the next one
        // begins.
        if (k != index) continue;
        layout.found = true;
        layout.start = start;
        layout.label = place(fields.label);
        layout.mnemonic = place(fields.mnemonic);
        layout.operand = place(fields.operand);
        layout.comment = place(fields.comment);
        break;
    }
    return layout;
}

std::int32_t ReadColumn(std::string_view lineAsRead, std::size_t preparedOffset) {
    // Preparation widens each tab to eight blanks; the line as read has one.
    std::size_t widened = 0;
    for (std::size_t i = 0; i < lineAsRead.size(); ++i) {
        // For a tab followed by LDA, offsets 0 to 7 give column 1; offset 8, the L, gives column
        // 2.
        widened += lineAsRead[i] == '\t' ? 8 : 1;
        if (widened > preparedOffset) return static_cast<std::int32_t>(i + 1);
    }
    // Past the end the columns go on one by one: in "AB", offset 2 gives column 3.
    return static_cast<std::int32_t>(lineAsRead.size() + 1 + (preparedOffset - widened));
}

std::int32_t StatementColumn(std::string_view lineAsRead, std::uint32_t index) {
    const LineStatement layout = LayOutStatement(lineAsRead, index);
    if (!layout.found) return 1;
    return ReadColumn(lineAsRead, layout.start);
}

}  // namespace koble
