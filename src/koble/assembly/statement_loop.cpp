#include "assembly/statement_loop.h"

#include <string>

#include "assembly/listing_sink.h"
#include "assembly/statement_runner.h"
#include "core/diagnostic_observer.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "source/include_stack.h"
#include "source/prepared_source.h"

namespace koble {

namespace {

// -z: the line's number, its text as read and as prepared.
void TraceLine(Context& ctx, const PreparedSource& file, const PreparedSource::Line& line, bool prepared) {
    if (!prepared) {
        SourceText head("Line #");
        head += DecimalText(ctx.source.LineNumber);
        WriteConsole(ctx, head);
        std::string rawLine = "   Raw   :";
        rawLine += file.RawLine(line);
        WriteConsole(ctx, rawLine);
        return;
    }
    std::string up = "   Up/Tab:";
    up += PrepareLine(file.RawLine(line)).view();
    WriteConsole(ctx, up);
}

}  // namespace

int AssembleSource(Context& ctx, const PassTools& tools) {
    SourceState& s = ctx.source;
    const SourceFiles& files = SourceFilesOf(ctx);
    const RunOptions& opt = ctx.run.options;
    s.SourceName = ctx.run.mainSourceName;
    s.SourcePath = std::string(ctx.run.mainSourceName.view());
    OpenCurrentSource(ctx);
    if (ctx.diagnostics) ctx.diagnostics->PassBegins(ctx);
    // Only the listing lines and the trace show a statement's comment.
    const bool withComment = opt.internalDebugging || (tools.listing && tools.listing->NeedsStatementFields());
    do {
        while (files.SourceFile && s.nextLine < files.SourceFile->LineCount()) {
            // The file of this line: an INCSRC on it switches SourceFile, and
            // the rest of the line is still assembled from here. Prepared
            // files live for the whole run (cached or retired).
            const PreparedSource* const file = files.SourceFile.get();
            const PreparedSource::Line& line = file->LineAt(s.nextLine++);
            s.StatementInLine = 0;
            ++s.LineNumber;
            ++s.LineCount;
            s.LineDepth = s.IncludeDepth;
            if (ctx.diagnostics) ctx.diagnostics->LineBegins(ctx);
            if (opt.internalDebugging) TraceLine(ctx, *file, line, false);
            if (tools.listing && line.rawLength == 0) tools.listing->EmptySourceLine(ctx, ctx.location.LocationCounter);
            if (opt.internalDebugging) TraceLine(ctx, *file, line, true);
            for (std::uint32_t k = 0; k < line.statementCount; ++k) {
                if (RunStatement(ctx, tools, *file, line, k, withComment) > 0) {
                    CloseCurrentSource(ctx);
                    return ErrorCode::SymbolOverflow;
                }
            }
            s.StatementCount += s.StatementInLine;
        }
    } while (ReturnFromInclude(ctx));
    if (ctx.diagnostics) ctx.diagnostics->PassEnds(ctx);
    return 0;
}

}  // namespace koble
