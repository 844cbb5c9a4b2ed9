/*
 * Finds where each statement field stands in the raw line. The line is prepared, a table links
 * every prepared character to its raw byte, and the splitter then takes statements off the front
 * one by one. Field views are turned into table indexes by subtracting the start of the prepared
 * text, so they must point into that buffer.
 */
#include "lsp/line_layout.h"

#include "core/source_text.h"
#include "core/text_helpers.h"
#include "source/splitter.h"

namespace koble {

std::vector<StatementLayout> LayOutLine(std::string_view line) {
    std::vector<StatementLayout> statements;
    if (line.size() > SourceText::kCapacity) line = line.substr(0, SourceText::kCapacity);
    const SourceText prepared = PrepareLine(line);
    // rawAt[i]: the raw byte that prepared character i comes from.
    std::vector<std::size_t> rawAt;
    rawAt.reserve(prepared.size() + 1);
    for (std::size_t i = 0; i < line.size() && rawAt.size() < prepared.size(); ++i) {
        // A tab takes eight entries whatever its column: with a raw line of a tab and "LD", rawAt
        // begins with eight 0s, then 1 and 2.
        const std::size_t width = line[i] == '\t' ? 8 : 1;
        for (std::size_t k = 0; k < width && rawAt.size() < prepared.size(); ++k) rawAt.push_back(i);
    }
    while (rawAt.size() < prepared.size()) rawAt.push_back(line.size());
    // One extra entry lets a pointer just past the prepared text be mapped, as happens below when
    // the rest is all blanks.
    rawAt.push_back(line.size());
    const char* base = prepared.data();
    auto raw = [&](const char* p) { return rawAt[static_cast<std::size_t>(p - base)]; };
    auto span = [&](std::string_view field) {
        FieldSpan s;
        if (field.empty() || field.data() < base || field.data() > base + prepared.size()) return s;
        s.begin = raw(field.data());
        const char* last = field.data() + field.size() - 1;
        s.end = raw(last) + 1;
        return s;
    };
    std::string_view rest = prepared.view();
    while (!rest.empty()) {
        std::size_t blanks = 0;
        while (blanks < rest.size() && rest[blanks] == ' ') ++blanks;
        StatementLayout layout;
        layout.begin = raw(rest.data() + blanks);
        StatementFields fields;
        std::int16_t mnemonicIndex = 0;
        // The loop ends only because this call shortens rest; nothing else here does.
        layout.code = SplitStatementFields(rest, fields, mnemonicIndex);
        layout.mnemonicIndex = mnemonicIndex;
        layout.label = span(fields.label);
        layout.mnemonic = span(fields.mnemonic);
        layout.operand = span(fields.operand);
        layout.comment = span(fields.comment);
        layout.end = layout.begin;
        for (const FieldSpan* f : {&layout.label, &layout.mnemonic, &layout.operand})
            if (!f->Empty() && f->end > layout.end) layout.end = f->end;
        if (layout.end == layout.begin) {
            // Nothing but a comment, or what the splitter refused: up to the rest.
            const std::size_t restAt = rest.empty() ? line.size() : raw(rest.data());
            layout.end = layout.comment.Empty() ? restAt : layout.comment.begin;
            // Trailing blanks, tabs and colons are dropped, but never past begin, so end cannot
            // fall below it.
            while (layout.end > layout.begin &&
                   (line[layout.end - 1] == ' ' || line[layout.end - 1] == '\t' || line[layout.end - 1] == ':'))
                --layout.end;
        }
        statements.push_back(layout);
    }
    return statements;
}

}  // namespace koble
