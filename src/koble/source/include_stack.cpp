/*
 * Switches the one reading position in ctx.source between nested files. An include saves the
 * enclosing file's names, line number and next line, then starts the new file at its top; the end
 * of that file restores them and reopens the enclosing one by path. IncludeDepth is both the
 * nesting level and the next free entry of IncludeStack.
 */
#include "source/include_stack.h"

#include <cerrno>
#include <string>

#include "core/diagnostic_observer.h"
#include "core/messages.h"
#include "core/run_error.h"
#include "core/text_helpers.h"
#include "source/include_lookup.h"
#include "source/prepared_source.h"

namespace koble {

void OpenCurrentSource(Context& ctx) {
    SourceState& s = ctx.source;
    SourceFiles& files = SourceFilesOf(ctx);
    // Keeps an older errno out of the message; ENOENT stands in when the open sets none.
    errno = 0;
    files.SourceFile = OpenPreparedSource(ctx, s.SourcePath);
    if (!files.SourceFile) FailIo("open", s.SourceName.view(), errno ? errno : ENOENT);
    s.nextLine = 0;
}

void CloseCurrentSource(Context& ctx) {
    // Drops this reference only; preparedSources still holds the form for reopening.
    SourceFilesOf(ctx).SourceFile.reset();
    ctx.source.nextLine = 0;
}

int IncludeSourceFile(Context& ctx, std::string_view fileName) {
    SourceState& s = ctx.source;
    if (s.IncludeDepth >= static_cast<int>(s.IncludeStack.size())) return ErrorCode::UnableToAppendSource;
    std::shared_ptr<const PreparedSource> included;
    std::optional<std::string> opened = OpenIncludedFile(ctx, fileName, [&](const std::string& name) {
        included = OpenPreparedSource(ctx, name);
        return included != nullptr;
    });
    // The reading position is still untouched, so the enclosing file can read on.
    if (!included) return ErrorCode::UnableToAppendSource;
    IncludeEntry& entry = s.IncludeStack[static_cast<std::size_t>(s.IncludeDepth)];
    entry.sourceName = s.SourceName;
    entry.sourcePath = std::move(s.SourcePath);
    entry.lineNumber = s.LineNumber;
    entry.resumePosition = s.nextLine;
    ++s.IncludeDepth;
    s.LineNumber = 0;
    s.SourceName = SourceText(fileName);
    s.SourcePath = std::move(*opened);
    SourceFilesOf(ctx).SourceFile = std::move(included);
    s.nextLine = 0;
    if (ctx.diagnostics) ctx.diagnostics->SourceIncluded(ctx, s.SourcePath);
    return 0;
}

bool ReturnFromInclude(Context& ctx) {
    SourceState& s = ctx.source;
    CloseCurrentSource(ctx);
    if (s.IncludeDepth <= 0) return false;
    std::string done = "   ";
    done += s.SourceName.view();
    done += " - Lines: ";
    done += DecimalText(s.LineNumber).view();
    WriteMessage(ctx, done);
    // Depth 1 becomes 0, the entry the include filled before raising it.
    --s.IncludeDepth;
    const IncludeEntry& entry = s.IncludeStack[static_cast<std::size_t>(s.IncludeDepth)];
    s.SourceName = entry.sourceName;
    s.SourcePath = entry.sourcePath;
    OpenCurrentSource(ctx);
    // Must follow OpenCurrentSource, which zeroes nextLine.
    s.nextLine = entry.resumePosition;
    s.LineNumber = entry.lineNumber;
    return true;
}

}  // namespace koble
