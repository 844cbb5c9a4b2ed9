#include "driver/pass_driver.h"

#include <cerrno>
#include <system_error>

#include "copierlink/copier_link.h"
#include "driver/diagnostics.h"
#include "output/listing_writer.h"
#include "output/rom_image.h"
#include "output/symbol_file.h"
#include "source/prepared_source.h"
#include "source/statement_loop.h"
#include "source/text_helpers.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

SourceText Hex6(std::int32_t value) { return HexText(static_cast<std::uint32_t>(value), 6); }

void ResetPassState(Context& ctx) {
    SourceState& s = ctx.source;
    s.LineNumber = 0;
    s.LineCount = 0;
    s.StatementCount = 0;
    s.StatementInLine = 0;
    s.ErrorCount = 0;
    ctx.driver.LocationCounter = ctx.driver.StartAddress;
}

void WriteLabelled(Context& ctx, std::string_view label, std::int32_t value) {
    SourceText line(label);
    line += DecimalText(value);
    WriteMessage(ctx, line);
}

// Every listing line written before the ListingFile is closed.
void FinishListing(Context& ctx) {
    if (!ctx.driver.listingWriter) return;
    std::shared_ptr<ListingWriter> writer = std::move(ctx.driver.listingWriter);
    writer->Finish();
}

}  // namespace

int FindStartAddress(Context& ctx) {
    errno = 0;
    std::shared_ptr<const PreparedSource> file = OpenPreparedSource(ctx, ctx.driver.mainSourceName.view());
    if (!file) FailIo("open", ctx.driver.mainSourceName.view(), errno ? errno : ENOENT);
    Statement stmt;
    for (std::size_t i = 0; i < file->LineCount(); ++i) {
        const PreparedSource::Line& line = file->LineAt(i);
        for (std::uint32_t k = 0; k < line.statementCount; ++k) {
            file->Fields(line, file->StatementAt(line, k), stmt);
            if (stmt.mnemonic == "ORG") {
                std::int32_t value = 0;
                if (EvaluateExpression(ctx, stmt.operand.view(), value) != 0) return 2;
                ctx.driver.StartAddress = value;
                return 0;
            }
        }
    }
    return 1;
}

int RunPasses(Context& ctx) {
    DriverState& d = ctx.driver;
    SourceState& s = ctx.source;

    static constexpr std::string_view kStartMessages[] = {
        "Starting address defined as $",
        "No start address defined, defaulting to $",
        "Error in start address definition, defaulting to $",
    };
    int start = FindStartAddress(ctx);
    SourceText startLine(kStartMessages[start]);
    startLine += Hex6(d.StartAddress);
    WriteMessage(ctx, startLine);

    for (int pass = 1; pass <= 3; ++pass) {
        d.PassNumber = pass;
        WriteMessage(ctx, "");
        WriteLabelled(ctx, "Pass ", pass);
        if (pass == 3) {
            d.objectFile.Create(d.objectFileName.view());
            if (d.options.generateSourceListing) {
                // Listing lines for the file only (not the console) are
                // formatted and written beside the pass, old contents
                // dropped first; without a thread they are written as they come.
                const bool beside = !d.options.displayAssembly;
                d.listingFile.Create(d.listingFileName.view(), beside);
                if (beside) {
                    try {
                        d.listingWriter = std::make_shared<ListingWriter>(d.listingFile);
                    } catch (const std::system_error&) {
                        d.listingWriter.reset();
                    }
                }
                if (!d.listingWriter) d.listingFile.TruncateNow();
            }
        }
        ResetPassState(ctx);
        if (AssembleSource(ctx) > 0) {
            WriteMessage(ctx, "Fatal error, unable to continue assembling.");
            if (d.objectFile.IsOpen()) d.objectFile.Close();
            FinishListing(ctx);
            if (d.listingFile.IsOpen()) d.listingFile.Close();
            d.errorListing.Close();
            return 1;
        }
        if (pass == 3) {
            d.objectFile.Close();
            FinishListing(ctx);
            if (d.listingFile.IsOpen()) d.listingFile.Close();
            BuildRomImage(ctx);
            WriteMessage(ctx, " ");
            WriteMessage(ctx, "Source code assembled.");
            if (s.ErrorCount > 0) {
                WriteMessage(ctx, "");
                WriteMessage(ctx, "Although the source code was assembled, the program may not run");
                WriteMessage(ctx, "properly due to errors detected during the assembling process.");
            }
            SendToCopier(ctx);
        }
    }

    WriteConsole(ctx, "");
    if (d.options.displayAssembly) {
        for (std::int32_t i = 0; i < ctx.symbols.SymbolCount; ++i) {
            const SymbolRecord& r = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
            SourceText line(SymbolName(r));
            line += '=';
            line += Hex6(r.value);
            WriteConsole(ctx, line);
        }
    }
    if (d.options.generateSymbolTable) WriteSymbolFile(ctx);

    SourceText range("[$");
    range += Hex6(d.StartAddress);
    range += "-$";
    range += Hex6(d.LocationCounter);
    range += "]";
    WriteMessage(ctx, range);
    WriteLabelled(ctx, "Lines=", s.LineCount);
    WriteLabelled(ctx, "Statements=", s.StatementCount);
    WriteLabelled(ctx, "Symbols=", ctx.symbols.SymbolCount);
    WriteLabelled(ctx, "Errors=", s.ErrorCount);
    d.errorListing.WriteLine("");
    d.errorListing.Close();
    ReleaseSymbolPool(ctx, SymbolPoolSize);
    return 0;
}

}  // namespace koble
