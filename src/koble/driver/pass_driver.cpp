/*
 * Takes a run from its start address to its last output file. The address is looked for ahead of
 * the passes, because each pass starts its location counter there. The source is then assembled
 * three times with one Context and one store of remembered results, the counters being reset each
 * time; output files are opened only for the writing pass. A fatal stop closes what is open and
 * returns 1. An analysis run goes through the same passes but reports to its hooks and skips the
 * images, the copier and the final report.
 */
#include "driver/pass_driver.h"

#include <cerrno>
#include <system_error>

#include "assembly/listing_sink.h"
#include "assembly/statement_loop.h"
#include "copierlink/copier_link.h"
#include "core/address_space.h"
#include "core/directive_words.h"
#include "core/messages.h"
#include "core/text_helpers.h"
#include "driver/analysis_run.h"
#include "driver/port_device.h"
#include "output/debug_info_file.h"
#include "output/debug_symbol_file.h"
#include "output/label_file.h"
#include "output/rom_image.h"
#include "output/rom_map.h"
#include "output/sfc_image.h"
#include "output/symbol_file.h"
#include "source/prepared_source.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

SourceText Hex6(std::int32_t value) { return HexText(static_cast<std::uint32_t>(value), 6); }

// Because the counters start again in each pass, the totals reported at the end are those of the
// last pass alone: 200 lines counted per pass give Lines=200, not 600. Symbols and StartAddress
// are left as they are.
void ResetPassState(Context& ctx) {
    SourceState& s = ctx.source;
    s.LineNumber = 0;
    s.LineCount = 0;
    s.StatementCount = 0;
    s.StatementInLine = 0;
    s.ErrorCount = 0;
    ctx.location.LocationCounter = ctx.location.StartAddress;
    ctx.directives.carriedBaseDepth = ctx.directives.BaseDepth;
}

void WriteLabelled(Context& ctx, std::string_view label, std::int32_t value) {
    SourceText line(label);
    line += DecimalText(value);
    WriteMessage(ctx, line);
}

// Every listing line written, then the ListingFile closed.
void FinishListing(Run& run) {
    // Finish comes before Close because the sink may still have lines to write into the file.
    // Moving the pointer out first leaves run.listing null even if Finish throws.
    if (std::unique_ptr<ListingSink> listing = std::move(run.listing)) listing->Finish();
    if (run.listingFile.IsOpen()) run.listingFile.Close();
}

// The writing pass's files: the ObjectFile, and the listing with -d or -l.
void OpenWritingPass(Run& run) {
    const RunOptions& opt = run.ctx.run.options;
    CreateObjectFile(run);
    if (run.analysis) return;
    if (opt.generateSourceListing) {
        // Listing lines for the file only (not the console) are formatted
        // and written beside the pass (into a new temporary file); without
        // a thread they are written as they come.
        const bool beside = !opt.displayAssembly;
        run.listingFile.Create(run.ctx.run.listingFileName.view(), beside, &run.outputs);
        if (beside) {
            try {
                run.listing = std::make_unique<ThreadedListing>(run.listingFile);
            } catch (const std::system_error&) {
                // std::system_error is what the standard library throws when a thread cannot be
                // started. The null pointer left here makes the code below fall back to a
                // DirectListing.
                run.listing.reset();
            }
        }
        if (!run.listing) run.listingFile.TruncateNow();
    }
    // Reached without a sink when the console wants the listing, or when no thread could be had.
    // With displayAssembly alone the file pointer is null; with neither option no sink is made and
    // the pass gets a null listing.
    if (!run.listing && (opt.displayAssembly || opt.generateSourceListing))
        run.listing = std::make_unique<DirectListing>(opt.displayAssembly,
                                                      opt.generateSourceListing ? &run.listingFile : nullptr);
}

}  // namespace

// Looks only at the main source's own statements, in file order, and the first ORG decides: if its
// operand fails, later ones are not tried. On 1 or 2 StartAddress keeps the value it had, which
// RunPasses then reports as the default.
int FindStartAddress(Context& ctx) {
    // Cleared so that an old error number is not reported as the reason the open failed; ENOENT
    // stands in when the open sets none.
    errno = 0;
    std::shared_ptr<const PreparedSource> file = OpenPreparedSource(ctx, ctx.run.mainSourceName.view());
    if (!file) FailIo("open", ctx.run.mainSourceName.view(), errno ? errno : ENOENT);
    Statement stmt;
    for (std::size_t i = 0; i < file->LineCount(); ++i) {
        const PreparedSource::Line& line = file->LineAt(i);
        for (std::uint32_t k = 0; k < line.statementCount; ++k) {
            file->Fields(line, file->StatementAt(line, k), stmt);
            if (DirectiveKindOf(stmt.mnemonic.view()) == DirectiveKind::Origin) {
                std::int32_t value = 0;
                if (EvaluateExpression(ctx, stmt.operand.view(), value) != 0) return 2;
                if (value < 0 || value > kHighestAddress) return 2;  // no 24-bit address
                ctx.location.StartAddress = value;
                return 0;
            }
        }
    }
    return 1;
}

int RunPasses(Run& run) {
    Context& ctx = run.ctx;
    RunState& d = ctx.run;
    SourceState& s = ctx.source;

    // Indexed by the result of FindStartAddress, so the order must match its 0, 1 and 2.
    static constexpr std::string_view kStartMessages[] = {
        "Starting address defined as $",
        "No start address defined, defaulting to $",
        "Error in start address definition, defaulting to $",
    };
    int start = FindStartAddress(ctx);
    SourceText startLine(kStartMessages[start]);
    startLine += Hex6(ctx.location.StartAddress);
    WriteMessage(ctx, startLine);

    for (Pass pass : {Pass::One, Pass::Two, Pass::Three}) {
        d.pass = pass;
        WriteMessage(ctx, "");
        WriteLabelled(ctx, "Pass ", PassNumberOf(pass));
        if (IsWritingPass(pass)) OpenWritingPass(run);
        ResetPassState(ctx);
        PassTools tools;
        // Must follow OpenWritingPass, which creates the sink; in the other passes this is null.
        tools.listing = run.listing.get();
        tools.reuse = &run.reuse;
        if (AssembleSource(ctx, tools) > 0) {
            WriteMessage(ctx, "Fatal error, unable to continue assembling.");
            if (run.analysis) {
                run.analysis->PassesEnded(ctx);
                CloseObjectFile(run);
                return 1;
            }
            // The stop may come in a pass that opened no ObjectFile. The ErrorListing is closed
            // last, after the fatal message has gone into it, and status 1 lets KeepOutputs keep
            // that file alone.
            if (run.objectFile.IsOpen()) CloseObjectFile(run);
            FinishListing(run);
            CloseErrorListing(run);
            return 1;
        }
        if (IsWritingPass(pass)) {
            // The listing first: a listing that fails to be written leaves
            // no ObjectFile behind either.
            FinishListing(run);
            CloseObjectFile(run);
            // Nothing reads the sources or the remembered results after the
            // last pass: given back before the ROM image takes its memory.
            if (pass == Pass::Three) {
                ReleasePreparedSources(ctx);
                run.reuse.Release();
            }
            if (run.analysis) continue;
            BuildRomImage(ctx, &run.outputs);
            WriteMessage(ctx, " ");
            WriteMessage(ctx, "Source code assembled.");
            // Errors in statements only add this warning: the image is already built, and
            // RunPasses still returns 0.
            if (s.ErrorCount > 0) {
                WriteMessage(ctx, "");
                WriteMessage(ctx, "Although the source code was assembled, the program may not run");
                WriteMessage(ctx, "properly due to errors detected during the assembling process.");
            }
            run.imageSent = SendToCopier(ctx, run.port, &run.outputs, CopierDevice(run));
        }
    }

    if (run.analysis) {
        run.analysis->PassesEnded(ctx);
        ReleaseSymbolPool(ctx);
        return 0;
    }
    WriteConsole(ctx, "");
    if (d.options.displayAssembly) {
        // The symbol list goes to the console only, in pool order.
        for (std::int32_t i = 0; i < ctx.symbols.SymbolCount; ++i) {
            const SymbolRecord& r = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
            SourceText line(SymbolName(r));
            line += '=';
            line += Hex6(r.value);
            WriteConsole(ctx, line);
        }
    }
    if (d.options.generateSymbolTable) WriteSymbolFile(ctx, &run.outputs);

    SourceText range("[$");
    range += Hex6(ctx.location.StartAddress);
    range += "-$";
    range += Hex6(ctx.location.LocationCounter);
    range += "]";
    WriteMessage(ctx, range);
    WriteLabelled(ctx, "Lines=", s.LineCount);
    WriteLabelled(ctx, "Statements=", s.StatementCount);
    WriteLabelled(ctx, "Symbols=", ctx.symbols.SymbolCount);
    WriteLabelled(ctx, "Errors=", s.ErrorCount);
    // The closing blank line goes to the ErrorListing alone, so it bypasses WriteMessage.
    run.errorListing.WriteLine("");
    CloseErrorListing(run);
    // Last, so that a refused image leaves every other output complete
    // (and kept: OutputRefused).
    WriteSfcImage(ctx, &run.outputs);
    WriteDebugSymbolFile(ctx, &run.outputs);
    WriteDebugInfoFile(ctx, run.facts, &run.outputs);
    WriteLabelFile(ctx, run.facts, &run.outputs);
    WriteRomMaps(ctx, run.facts, &run.outputs);
    // Given back only after the symbol count, the symbol file and the debug outputs are done with
    // the context.
    ReleaseSymbolPool(ctx);
    return 0;
}

}  // namespace koble
