/*
 * Works out where a statement stands and builds the records that EmitDiagnostic takes. An opened
 * name is resolved by the DOS rules to the name shown, which tc.shownNames keeps; a locus adds the
 * column and the text of the line from the cached source. ReportedError and the two Echo functions
 * read tc.place and the include stack as they are at that moment, so they must be called while the
 * statement is still being handled.
 */
#include "toolchain/gnu_diagnostics.h"

#include <algorithm>
#include <filesystem>

#include "core/messages.h"
#include "platform/dos_files.h"
#include "platform/system_file_system.h"
#include "source/include_lookup.h"
#include "toolchain/diagnostic_writer.h"
#include "toolchain/message_detail.h"
#include "toolchain/source_lines.h"

namespace koble {

namespace {

bool EchoWanted(const ToolchainState& tc) { return tc.options.ModernDiagnostics(); }

}  // namespace

std::string DisplayName(const Context& ctx, const ToolchainState& tc, std::string_view openedName) {
    namespace fs = std::filesystem;
    std::string onDisk = ResolveDosPath(openedName, FileSystemOf(ctx));
    const std::string& here = tc.currentFolder;
    if (onDisk.empty() || here.empty()) return onDisk;
    const fs::path path(onDisk);
    const fs::path whole = (path.is_absolute() ? path : fs::path(here) / path).lexically_normal();
    const fs::path inside = whole.lexically_relative(here);
    std::string relative = inside.generic_string();
    // With /work as the current folder, /work/src/a.asm shows as src/a.asm, while /lib/b.asm
    // becomes ../lib/b.asm and so keeps its on-disk name. The slash in the test lets a folder
    // named ..old still count as inside.
    const bool outside = relative == ".." || relative.rfind("../", 0) == 0;
    if (!relative.empty() && relative != "." && !outside) return relative;
    return onDisk;
}

const std::string& ShownName(const Context& ctx, ToolchainState& tc, std::string_view openedName) {
    // Each file's name is worked out once: the checks of every statement ask.
    auto shown = tc.shownNames.find(std::string(openedName));
    if (shown == tc.shownNames.end())
        shown = tc.shownNames.emplace(std::string(openedName), DisplayName(ctx, tc, openedName)).first;
    // The reference points into the map, so it holds only while the entry stays there.
    return shown->second;
}

SourceLocus LocusAt(const Context& ctx, ToolchainState& tc, std::string_view openedName, std::int32_t line,
                    std::uint32_t statement) {
    // Column 1 with no line text is what remains when the source lines cannot be had.
    SourceLocus locus{ShownName(ctx, tc, openedName), line, 1};
    if (const ToolchainState::CachedLines* lines = SourceLines(ctx, tc, openedName)) {
        const std::string_view text = FullLine(*lines, line);
        locus.column = StatementColumn(text, statement);
        locus.lineText = std::string(text);
    }
    return locus;
}

SourceLocus StatementLocus(Context& ctx, ToolchainState& tc) {
    const StatementPlace& place = tc.place;
    return LocusAt(ctx, tc, SourcePathAt(ctx, place.depth), place.line, place.statement);
}

PlaceRef CurrentPlace(const Context& ctx, ToolchainState& tc) {
    const std::string_view opened = SourcePathAt(ctx, tc.place.depth);
    auto& files = tc.placeFiles;
    // Most statements are in the file of the one before.
    std::size_t file = files.size();
    if (!files.empty() && files.back() == opened) {
        file = files.size() - 1;
    } else {
        // A PlaceRef keeps an index into placeFiles, so a file met again gets its old index, and
        // entries may only be added at the end.
        file = static_cast<std::size_t>(std::find(files.begin(), files.end(), opened) - files.begin());
        if (file == files.size()) files.emplace_back(opened);
    }
    return PlaceRef{static_cast<std::uint32_t>(file), tc.place.line, tc.place.statement};
}

SourceLocus LocusOf(const Context& ctx, ToolchainState& tc, const PlaceRef& place) {
    return LocusAt(ctx, tc, tc.placeFiles[place.file], place.line, place.statement);
}

std::vector<SourceLocus> IncludeChain(Context& ctx, ToolchainState& tc) {
    std::vector<SourceLocus> chain;
    // The smaller of the two depths keeps the loop within the include entries in use. For depth 2
    // the chain is the file at depth 1, then the one at depth 0.
    const int depth = std::min(tc.place.depth, ctx.source.IncludeDepth);
    for (int k = depth - 1; k >= 0; --k) {
        const IncludeEntry& entry = ctx.source.IncludeStack[static_cast<std::size_t>(k)];
        chain.push_back(SourceLocus{DisplayName(ctx, tc, SourcePathAt(ctx, k)), entry.lineNumber, 0});
    }
    return chain;
}

void WriteDiagnostic(Context& ctx, ToolchainState& tc, const SourceLocus& locus, DiagnosticKind kind,
                     std::string_view text, std::string_view optionName) {
    Diagnostic d;
    d.kind = kind;
    d.rule = std::string(optionName);
    if (!optionName.empty()) d.option = "-W" + std::string(optionName);
    d.message = std::string(text);
    d.locus = locus;
    EmitDiagnostic(ctx, tc, std::move(d));
}

Diagnostic NoteAt(const SourceLocus& locus, std::string text) {
    Diagnostic note;
    note.kind = DiagnosticKind::Note;
    note.locus = locus;
    note.message = std::move(text);
    return note;
}

Diagnostic ReportedError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text) {
    Diagnostic d;
    d.kind = DiagnosticKind::Error;
    d.code = code;
    d.errorClass = errorClass;
    d.rule = std::string(RuleOf(code, errorClass).rule);
    d.locus = StatementLocus(ctx, tc);
    d.includedFrom = IncludeChain(ctx, tc);
    const LineStatement layout = LayOutStatement(d.locus.lineText, tc.place.statement);
    MessageFacts facts = DescribeError(ctx, code, errorClass, layout, d.locus.lineText);
    // The legacy text is the fallback when the detail has no message.
    d.message = facts.message.empty() ? std::string(text) : std::move(facts.message);
    // The token is given by offsets in the prepared text, which ReadColumn turns into columns of
    // the line as read. endColumn is the last byte of the token, not one past it: offset 5 with
    // size 3 ends at offset 7.
    if (layout.found && facts.tokenAt != std::string_view::npos && facts.tokenSize > 0) {
        d.locus.column = ReadColumn(d.locus.lineText, facts.tokenAt);
        d.locus.endColumn = ReadColumn(d.locus.lineText, facts.tokenAt + facts.tokenSize - 1);
    }
    for (std::string& note : facts.notes) {
        Diagnostic n;
        n.kind = DiagnosticKind::Note;
        n.message = std::move(note);
        // Copied after the column was narrowed, so the notes point at the same token as the error.
        n.locus = d.locus;
        d.children.push_back(std::move(n));
    }
    return d;
}

void EchoReportedError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text,
                       std::vector<Diagnostic> notes) {
    if (!EchoWanted(tc) || text.empty()) return;
    // Outside a writing pass only a symbol overflow goes on, the fatal stop after which no later
    // pass would report it.
    if (!IsWritingPass(ctx.run.pass) && code != ErrorCode::SymbolOverflow) return;
    Diagnostic d = ReportedError(ctx, tc, code, errorClass, text);
    for (Diagnostic& note : notes) d.children.push_back(std::move(note));
    EmitDiagnostic(ctx, tc, std::move(d));
}

void EchoDivisionByZero(Context& ctx, ToolchainState& tc) {
    if (!EchoWanted(tc) || !IsWritingPass(ctx.run.pass)) return;
    Diagnostic d;
    d.kind = DiagnosticKind::Warning;
    d.rule = std::string(DivisionByZeroRule().rule);
    d.message = "Division by zero";
    d.locus = StatementLocus(ctx, tc);
    d.includedFrom = IncludeChain(ctx, tc);
    EmitDiagnostic(ctx, tc, std::move(d));
}

}  // namespace koble
