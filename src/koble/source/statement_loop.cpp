/*
 * Runs one pass over the main source and the files it includes, statement by statement. Each
 * prepared statement is loaded into ctx.source, handed to a handler and, in pass 3, listed and
 * written to the object file before the location counter moves past its bytes. The handler and the
 * loop meet in shared state: byteCount, StatementBytes, DirectOutput and LocationCounter. An
 * include swaps the current file under the running loop, and the IncludeStack brings the including
 * file back at its end.
 */
#include "source/statement_loop.h"

#include <cerrno>
#include <cstring>

#include "directives/directives.h"
#include "driver/diagnostics.h"
#include "encoder/dispatch.h"
#include "output/listing_writer.h"
#include "source/prepared_source.h"
#include "source/splitter.h"
#include "source/text_helpers.h"
#include "symbols/label_definition.h"

namespace koble {

namespace {

// Clearing errno first keeps an older failure from being reported as this one; ENOENT stands in
// when the open fails without setting it. The position goes back to 0, so a caller that resumes a
// file must set nextLine afterwards.
void OpenCurrentSource(Context& ctx) {
    SourceState& s = ctx.source;
    errno = 0;
    s.SourceFile = OpenPreparedSource(ctx, s.SourceName.view());
    if (!s.SourceFile) FailIo("open", s.SourceName.view(), errno ? errno : ENOENT);
    s.nextLine = 0;
}

void CloseCurrentSource(Context& ctx) {
    ctx.source.SourceFile.reset();
    ctx.source.nextLine = 0;
}

bool ListingWanted(const Context& ctx) {
    return ctx.driver.options.displayAssembly || ctx.driver.options.generateSourceListing;
}

void EmitListingLine(Context& ctx, std::string_view line) {
    if (ctx.driver.options.displayAssembly) WriteConsole(ctx, line);
    if (ctx.driver.options.generateSourceListing && ctx.driver.listingFile.IsOpen())
        ctx.driver.listingFile.WriteLine(line);
}

// Pass 3: the statement's listing line and its object bytes.
void ListAndWrite(Context& ctx, const PreparedSource& file, const PreparedSource::Line& lineInfo,
                  const PreparedSource::SplitResult& split) {
    SourceState& s = ctx.source;
    // With DirectOutput set nothing is written or listed from StatementBytes here, yet byteCount
    // itself stays as it is and still moves the location counter in AssembleSource. The two limits
    // below keep the count within the buffer.
    std::int32_t count = s.DirectOutput ? 0 : s.byteCount;
    if (count < 0) count = 0;
    if (count > static_cast<std::int32_t>(s.StatementBytes.size()))
        count = static_cast<std::int32_t>(s.StatementBytes.size());
    // The object bytes go out before the listing test, so they do not depend on the listing
    // options.
    if (count > 0 && ctx.driver.objectFile.IsOpen())
        ctx.driver.objectFile.Write(s.StatementBytes.data(), static_cast<std::size_t>(count));
    if (!ListingWanted(ctx)) return;
    const Statement& st = s.statement;
    if (ListingWriter* writer = ctx.driver.listingWriter.get()) {
        // The statement's fields are the split ones, back to back in the
        // prepared source.
        ListingWriter::Entry entry;
        for (int f = 0; f < 3; ++f) entry.length[f] = split.fieldLength[f];
        // A file that kept no comments gives length 0 here, whatever length the split recorded.
        entry.length[3] = file.CommentsKept() ? split.fieldLength[3] : 0;
        entry.number = s.RunningStatementNumber();
        entry.location = ctx.driver.LocationCounter;
        entry.byteCount = static_cast<std::uint16_t>(count);
        writer->Add(entry, s.StatementBytes.data(), file.FieldText(lineInfo, split));
        return;
    }
    EmitListingLine(ctx, StatementLine(s.RunningStatementNumber(), ctx.driver.LocationCounter, s.StatementBytes.data(),
                                       count, st.label.view(), st.mnemonic.view(), st.operand.view(),
                                       st.comment.view()));
}

// The order matters: interrupt table mode takes the statement before the other two see it. Inside
// a base block, a 1 from BaseEndCheck means the statement is used up without an error; other
// results fall through to ordinary handling.
int RunHandler(Context& ctx) {
    if (ctx.directives.InterruptTableMode) return InterruptTableLine(ctx, ctx.source.statement);
    if (ctx.directives.BaseDepth > 0 && BaseEndCheck(ctx, ctx.source.statement) == 1) return 0;
    return HandleOrdinaryStatement(ctx);
}

void TraceStatement(Context& ctx) {
    const SourceState& s = ctx.source;
    SourceText head("   Statement #");
    head += DecimalText(s.StatementInLine);
    WriteConsole(ctx, head);
    std::string fields = "      Fields: [";
    fields += s.statement.label.view();
    fields += "] [";
    fields += s.statement.mnemonic.view();
    fields += "] [";
    fields += s.statement.operand.view();
    fields += "] [";
    fields += s.statement.comment.view();
    fields += "]";
    WriteConsole(ctx, fields);
}

}  // namespace

int HandleOrdinaryStatement(Context& ctx) {
    // Without a label the label step changes nothing: no copy is needed.
    if (ctx.source.statement.label.empty()) return DispatchStatement(ctx, ctx.source.statement, 0);
    // The label step works on a copy, so its changes reach the dispatch but not
    // ctx.source.statement, which the listing reads later.
    Statement work = ctx.source.statement;
    bool endStatement = false;
    // The label lookup borrows the label's own hint slot. The operand's slot is put back before
    // any return, so that the dispatch finds it in place.
    std::int16_t* const operandHint = ctx.symbols.lookupHint;
    if (ctx.symbols.labelHint) ctx.symbols.lookupHint = ctx.symbols.labelHint;
    int labelCode = ProcessLabelField(ctx, work, endStatement);
    ctx.symbols.lookupHint = operandHint;
    // A full symbol pool always stops the run, whatever the instruction says.
    if (labelCode == 100) return 100;
    // The label step can finish the statement by itself; its code, which may be 0, is then the
    // result and nothing is dispatched.
    if (endStatement) return labelCode;
    return DispatchStatement(ctx, work, labelCode);
}

int IncludeSourceFile(Context& ctx, std::string_view fileName) {
    SourceState& s = ctx.source;
    // IncludeDepth is the index of the next free entry. A full stack and a failed open both give
    // 210, and both are tested before any state changes, so the current file simply goes on after
    // the error.
    if (s.IncludeDepth >= static_cast<int>(s.IncludeStack.size())) return 210;
    std::shared_ptr<const PreparedSource> included = OpenPreparedSource(ctx, fileName);
    if (!included) return 210;
    IncludeEntry& entry = s.IncludeStack[static_cast<std::size_t>(s.IncludeDepth)];
    entry.sourceName = s.SourceName;
    entry.lineNumber = s.LineNumber;
    entry.resumePosition = s.nextLine;
    ++s.IncludeDepth;
    s.LineNumber = 0;
    s.SourceName = SourceText(fileName);
    s.SourceFile = std::move(included);
    s.nextLine = 0;
    return 0;
}

int AssembleSource(Context& ctx) {
    SourceState& s = ctx.source;
    DriverState& d = ctx.driver;
    const RunOptions& opt = d.options;
    s.SourceName = d.mainSourceName;
    OpenCurrentSource(ctx);
    // Only the listing lines and the trace show a statement's comment.
    // The listing thread takes the comment from the prepared source itself.
    const bool showComments =
        opt.internalDebugging || (d.PassNumber == 3 && ListingWanted(ctx) && !d.listingWriter);
    // Each turn reads until the current file has no lines left. An include does not leave the
    // inner loop, which looks at SourceFile afresh for every line; the code after it returns to
    // the including file.
    for (;;) {
        while (s.SourceFile && s.nextLine < s.SourceFile->LineCount()) {
            // The file of this line: an INCSRC on it switches SourceFile, and
            // the rest of the line is still assembled from here. Prepared
            // files live for the whole run (cached or retired).
            const PreparedSource* const file = s.SourceFile.get();
            // nextLine moves on before the statements run, because an include saves it as the
            // resume position: for an INCSRC at index 4 it is already 5, so the line is not read
            // again.
            const PreparedSource::Line& lineInfo = file->LineAt(s.nextLine++);
            s.StatementInLine = 0;
            ++s.LineNumber;
            ++s.LineCount;
            if (opt.internalDebugging) {
                SourceText head("Line #");
                head += DecimalText(s.LineNumber);
                WriteConsole(ctx, head);
                std::string rawLine = "   Raw   :";
                rawLine += file->RawLine(lineInfo);
                WriteConsole(ctx, rawLine);
            }
            if (d.PassNumber == 3 && lineInfo.rawLength == 0 && ListingWanted(ctx)) {
                if (ListingWriter* writer = d.listingWriter.get()) {
                    ListingWriter::Entry entry;
                    entry.emptyLine = true;
                    entry.location = d.LocationCounter;
                    writer->Add(entry, nullptr, nullptr);
                } else {
                    EmitListingLine(ctx, EmptyLine(d.LocationCounter));
                }
            }
            if (opt.internalDebugging) {
                std::string up = "   Up/Tab:";
                up += PrepareLine(file->RawLine(lineInfo)).view();
                WriteConsole(ctx, up);
            }
            for (std::uint32_t k = 0; k < lineInfo.statementCount; ++k) {
                const PreparedSource::SplitResult& split = file->StatementAt(lineInfo, k);
                // Cleared for each statement, so one that produces no bytes or never reaches its
                // handler adds nothing to the location counter.
                s.byteCount = 0;
                ++s.StatementInLine;
                file->Fields(lineInfo, split, s.statement, showComments);
                s.MnemonicIndex = split.mnemonicIndex;
                int splitCode = split.code;
                if (opt.internalDebugging) TraceStatement(ctx);
                const Statement& st = s.statement;
                // The comment is judged by its split length, since its text may not have been
                // loaded. A statement with only a comment therefore still counts, while an empty
                // one is taken back out of the count.
                if (st.label.empty() && st.mnemonic.empty() && st.operand.empty() && split.fieldLength[3] == 0) {
                    --s.StatementInLine;
                    continue;
                }
                int code = 0;
                int errorClass = SplitterClass;
                // A statement that failed to split never reaches a handler, and its code is
                // reported under the splitter's class.
                if (splitCode > 0) {
                    code = splitCode;
                } else {
                    PreparedSource::Remembered& remembered = file->RememberedAt(lineInfo, k);
                    // The slots belong to this statement in the prepared file: the first serves
                    // the label, the second the operands. They are unhooked right after the
                    // handler, so that later lookups do not use them.
                    ctx.symbols.labelHint = &remembered.hints[0];
                    ctx.symbols.lookupHint = &remembered.hints[1];
                    if (d.rememberResults) {
                        ctx.symbols.memoLink = &remembered.evaluations;
                        ctx.encoder.memoHead = &remembered.encoding;
                    }
                    code = RunHandler(ctx);
                    ctx.symbols.lookupHint = nullptr;
                    ctx.symbols.labelHint = nullptr;
                    ctx.symbols.memoLink = nullptr;
                    ctx.encoder.memoHead = nullptr;
                    errorClass = HandlerClass;
                }
                if (code > 0) {
                    // A positive answer ends the pass with 100. Otherwise the error is counted and
                    // the statement goes on to the listing and the counter like any other.
                    if (ReportError(ctx, ErrorPrefix(ctx), code, errorClass) > 0) {
                        CloseCurrentSource(ctx);
                        return 100;
                    }
                    ++s.ErrorCount;
                }
                // This must come before the counter moves, since the listing shows LocationCounter
                // as the handler left it.
                if (d.PassNumber == 3) ListAndWrite(ctx, *file, lineInfo, split);
                std::uint32_t lc = static_cast<std::uint32_t>(d.LocationCounter) +
                                   static_cast<std::uint32_t>(s.byteCount);
                // Outside base blocks bit 15 is forced on, which skips the lower half of each 64K
                // bank: 0x00FFFE plus 4 bytes gives 0x010002, which becomes 0x018002. Within a
                // base block it stays 0x010002.
                if ((lc & 0x8000u) == 0 && ctx.directives.BaseDepth == 0) lc |= 0x8000u;
                d.LocationCounter = static_cast<std::int32_t>(lc);
                // The flag holds for one statement, and is cleared only after ListAndWrite has
                // read it.
                s.DirectOutput = false;
            }
            s.StatementCount += s.StatementInLine;
        }
        CloseCurrentSource(ctx);
        if (s.IncludeDepth <= 0) return 0;
        // The message needs the included file's name and line count, so it is built before both
        // are restored.
        std::string done = "   ";
        done += s.SourceName.view();
        done += " - Lines: ";
        done += DecimalText(s.LineNumber).view();
        WriteMessage(ctx, done);
        --s.IncludeDepth;
        const IncludeEntry& entry = s.IncludeStack[static_cast<std::size_t>(s.IncludeDepth)];
        s.SourceName = entry.sourceName;
        OpenCurrentSource(ctx);
        // Set after the open, which has just put nextLine back to 0.
        s.nextLine = entry.resumePosition;
        s.LineNumber = entry.lineNumber;
    }
}

}  // namespace koble
