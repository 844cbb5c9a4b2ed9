/*
 * Turns errors and warnings into GNU-style lines on ctx.errors. The Echo functions decide whether
 * a message is wanted, StatementLocus finds where the current statement stands from tc.place and
 * the cached source text, and WriteDiagnostic puts the line together. DisplayName supplies the
 * file name, so that one file is shown alike wherever it is named through here.
 */
#include "toolchain/gnu_diagnostics.h"

#include <filesystem>

#include "core/messages.h"
#include "platform/dos_files.h"
#include "platform/system_file_system.h"
#include "source/include_lookup.h"
#include "toolchain/message_detail.h"
#include "toolchain/source_lines.h"

namespace koble {

namespace {

// The GCC defaults (GCC_COLORS): the place bold, "error:" bold red,
// "warning:" and the warning's name bold magenta. "\33[K" clears to the end
// of the line, as GCC writes it, so that a background colour does not leak.
constexpr std::string_view ColorLocus = "\33[01m\33[K";
constexpr std::string_view ColorError = "\33[01;31m\33[K";
constexpr std::string_view ColorWarning = "\33[01;35m\33[K";
constexpr std::string_view ColorEnd = "\33[m\33[K";

bool EchoWanted(const ToolchainState& tc) { return tc.options.diagnostics == DiagnosticsFormat::Gnu; }

}  // namespace

std::string DisplayName(const Context& ctx, const ToolchainState& tc, std::string_view openedName) {
    namespace fs = std::filesystem;
    const std::string onDisk = ResolveDosPath(openedName, FileSystemOf(ctx));
    const std::string& here = tc.currentFolder;
    // An empty name passes through unchanged, and WriteDiagnostic then writes "koble:" without
    // line or column.
    if (onDisk.empty() || here.empty()) return onDisk;
    const fs::path path(onDisk);
    // The path is worked out on its text alone: with /work as the current folder, "lib/./a.asm"
    // becomes /work/lib/a.asm and is shown as "lib/a.asm".
    const fs::path whole = (path.is_absolute() ? path : fs::path(here) / path).lexically_normal();
    const fs::path inside = whole.lexically_relative(here);
    const std::string relative = inside.generic_string();
    // The slash in "../" matters: a file called "..a" lies inside the folder, while "../a" does
    // not and keeps its name as resolved.
    const bool outside = relative == ".." || relative.rfind("../", 0) == 0;
    if (!relative.empty() && relative != "." && !outside) return relative;
    return onDisk;
}

SourceLocus StatementLocus(Context& ctx, ToolchainState& tc) {
    const StatementPlace& place = tc.place;
    const std::string opened(SourcePathAt(ctx, place.depth));
    // Column 1 stands when the source text cannot be had for a closer look.
    SourceLocus locus{DisplayName(ctx, tc, opened), place.line, 1};
    if (const ToolchainState::CachedLines* lines = SourceLines(ctx, tc, opened))
        locus.column = StatementColumn(FullLine(*lines, place.line), place.statement);
    return locus;
}

void WriteDiagnostic(Context& ctx, const ToolchainState& tc, const SourceLocus& locus, DiagnosticKind kind,
                     std::string_view text, std::string_view optionName) {
    const bool color = tc.color;
    const std::string_view kindColor = kind == DiagnosticKind::Error ? ColorError : ColorWarning;
    // The whole line is built first and written in one go, with the colour codes left out entirely
    // when tc.color is off.
    std::string line;
    if (color) line += ColorLocus;
    if (locus.file.empty()) {
        line += "koble:";
    } else {
        line += locus.file;
        line += ':';
        line += std::to_string(locus.line);
        line += ':';
        line += std::to_string(locus.column);
        line += ':';
    }
    if (color) line += ColorEnd;
    line += ' ';
    if (color) line += kindColor;
    line += kind == DiagnosticKind::Error ? "error:" : "warning:";
    if (color) line += ColorEnd;
    line += ' ';
    line += text;
    if (!optionName.empty()) {
        line += " [";
        if (color) line += kindColor;
        line += "-W";
        line += optionName;
        if (color) line += ColorEnd;
        line += ']';
    }
    line += '\n';
    // The console first, so that a terminal shows both in the order written.
    ctx.console.flush();
    ctx.errors << line;
    ctx.errors.flush();
}

void EchoReportedError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text) {
    if (!EchoWanted(tc) || text.empty()) return;
    // SymbolOverflow is let through in other passes because it stops the run, so no writing pass
    // would come to report it.
    if (!IsWritingPass(ctx.run.pass) && code != ErrorCode::SymbolOverflow) return;
    const SourceLocus locus = StatementLocus(ctx, tc);
    std::string full(text);
    // Any column past the first counts as indented, which includes a statement that follows
    // another on its line.
    const std::string detail = MessageDetail(ctx, code, errorClass, locus.column > 1);
    if (!detail.empty()) {
        // The text "Symbol does not exist" with the detail "LOOP" becomes "Symbol does not exist:
        // LOOP".
        full += ": ";
        full += detail;
    }
    WriteDiagnostic(ctx, tc, locus, DiagnosticKind::Error, full);
}

void EchoDivisionByZero(Context& ctx, ToolchainState& tc) {
    if (!EchoWanted(tc) || !IsWritingPass(ctx.run.pass)) return;
    // No option name is passed, so this warning ends without a "[-W...]" part.
    WriteDiagnostic(ctx, tc, StatementLocus(ctx, tc), DiagnosticKind::Warning, "Division by zero");
}

}  // namespace koble
