#include "toolchain/toolchain_observer.h"

#include <algorithm>

#include "platform/dos_files.h"
#include "platform/system_file_system.h"
#include "source/include_lookup.h"
#include "toolchain/file_scan.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/pass_errors.h"
#include "toolchain/program_checks.h"
#include "toolchain/statement_checks.h"
#include "toolchain/statement_recorder.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

// The identity of the file name opens, when it opens.
bool IdentityOf(const Context& ctx, std::string_view name, FileIdentity& identity) {
    FileSystem& fs = FileSystemOf(ctx);
    // The file is opened just to have identity filled in, and its descriptor is closed again at
    // once.
    const int fd = OpenTextForReading(name, nullptr, &identity, fs);
    if (fd < 0) return false;
    fs.Close(fd);
    return true;
}

bool SameFile(const Context& ctx, std::string_view a, std::string_view b) {
    // Device and inode are compared instead of names, so two spellings of one path still match. A
    // file that cannot be opened matches nothing.
    FileIdentity first, second;
    if (!IdentityOf(ctx, a, first) || !IdentityOf(ctx, b, second)) return false;
    return first.device == second.device && first.inode == second.inode;
}

void NoteFileRead(ToolchainState& tc, std::string_view openedAs) {
    if (!tc.options.WantsDepfile()) return;
    std::string name(openedAs);
    // Later passes read the same files again; the set lets only the first sighting through, which
    // keeps filesRead in first-read order without duplicates.
    if (tc.filesReadSet.insert(name).second) tc.filesRead.push_back(std::move(name));
}

// A file that includes itself is reported where the circle closes first;
// the nesting it brings about, deeper down, is no news.
void CheckSelfInclude(Context& ctx, ToolchainState& tc, std::string_view openedAs) {
    const int depth = ctx.source.IncludeDepth;
    if (depth - 1 < tc.selfIncludeDepth) tc.selfIncludeDepth = 0;
    if (!WarningOn(tc, Warning::SelfInclude) || tc.selfIncludeDepth != 0) return;
    for (int outer = 0; outer < depth; ++outer) {
        if (!SameFile(ctx, SourcePathAt(ctx, outer), openedAs)) continue;
        std::string text = "'";
        text += DisplayName(ctx, tc, openedAs);
        text +=
            "' includes itself (it is being read already): the nesting goes on to 8 levels and ends with "
            "\"Unable to append source file\"";
        WarnAtStatement(ctx, tc, Warning::SelfInclude, text);
        tc.selfIncludeDepth = depth;
        break;
    }
}

}  // namespace

ToolchainObserver::ToolchainObserver(ToolchainOptions options, bool color, std::string currentFolder) {
    state.options = std::move(options);
    state.color = color;
    state.currentFolder = std::move(currentFolder);
    seesEveryStatement = state.options.WantsEveryStatement();
    // Before the writing pass only errors and label definitions are looked at,
    // and a replayed statement has neither.
    seesEveryEarlierStatement = false;
}

void ToolchainObserver::PassBegins(Context& ctx) {
    state.selfIncludeDepth = 0;
    if (state.facts && IsWritingPass(ctx.run.pass)) state.facts->FileNumber(ctx.source.SourcePath);
    NoteFileRead(state, ctx.source.SourcePath);
    if (IsWritingPass(ctx.run.pass)) ScanSourceFile(ctx, state, ctx.source.SourcePath);
    PassErrorsAtPassBegins(state);
    BeginStatementChecks(ctx, state);
}

void ToolchainObserver::SourceIncluded(Context& ctx, std::string_view path) {
    NoteFileRead(state, path);
    if (!IsWritingPass(ctx.run.pass)) return;
    if (state.facts) state.facts->FileNumber(std::string(path));
    CheckSelfInclude(ctx, state, path);
    ScanSourceFile(ctx, state, path);
}

void ToolchainObserver::BinaryIncluded(Context&, std::string_view path) { NoteFileRead(state, path); }

void ToolchainObserver::LineBegins(Context& ctx) {
    state.place.depth = ctx.source.LineDepth;
    state.place.line = ctx.source.LineNumber;
    if (state.facts && IsWritingPass(ctx.run.pass)) RecordLine(ctx, state);
}

void ToolchainObserver::StatementBegins(Context& ctx, std::uint32_t index) {
    state.place.statement = index;
    if (state.facts && IsWritingPass(ctx.run.pass)) RecordStatementBegins(ctx, state);
    StatementBeginsChecks(ctx, state);
}

void ToolchainObserver::ErrorReported(Context& ctx, int code, int errorClass, std::string_view text) {
    NotePassError(ctx, state, code, errorClass, text);
}

void ToolchainObserver::DivisionByZero(Context& ctx) { EchoDivisionByZero(ctx, state); }

void ToolchainObserver::StatementDone(Context& ctx, int code, bool handled) {
    PassErrorsAtStatementDone(ctx, state);
    if (state.checkStatements) CheckStatement(ctx, state, code, handled);
    if (state.facts && IsWritingPass(ctx.run.pass)) RecordStatementDone(ctx, state);
}

void ToolchainObserver::PassEnds(Context& ctx) {
    if (!IsWritingPass(ctx.run.pass)) {
        state.earlierPassLines = static_cast<std::size_t>(std::max(ctx.source.LineCount, 0));
        return;
    }
    PassErrorsAtFinalPassEnd(ctx, state);
    if (state.checkStatements) CheckProgram(ctx, state);
}

}  // namespace koble
