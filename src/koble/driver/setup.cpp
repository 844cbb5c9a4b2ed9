/*
 * Takes a run from its raw arguments to the point where the passes can begin. StartUp drives the
 * steps: it has the newer options parsed first, finds the source file, derives a base name from it
 * and lets ReadOptions build the default output names and reset the assembler state. Later steps
 * then adjust and check those names before the error listing is created. The small name helpers
 * work on text alone, while the search for the source parameter may also ask the file system.
 */
#include "driver/setup.h"

#include <cerrno>

#include "core/messages.h"
#include "core/text_helpers.h"
#include "driver/cartridge_step.h"
#include "driver/command_line.h"
#include "driver/output_clashes.h"
#include "driver/output_names.h"
#include "driver/output_options.h"
#include "driver/run_outcome.h"
#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

constexpr std::string_view kBanner = "65816 Vantor Assembler Version 1.11";
constexpr std::string_view kContact = "Linux rebuild: see the project's README.md for help and contact";

constexpr std::string_view kUsage[] = {
    "     USAGE: koble [options] source",
    "",
    "     Options: -$ ... Generate symbol table   (default off)",
    "              -d ... Display assembly        (default off)",
    "              -f ... Show forward reference  (default on)",
    "              -l ... Generate source listing (default off)",
    "              -p ... Pad SMC file to 32K     (default off)",
    "              -s ... Send file to I/O port   (default off)",
    "              -z ... Internal debugging      (default off)",
    "",
};

// Ties an option word to the RunOptions member it sets, so that a further on/off option needs only
// a row in the table.
struct OptionWord {
    std::string_view word;
    bool RunOptions::*flag;
    // Stored as it stands when the word is found. "-f" stores false because the usage text gives
    // its option as on by default, so the word turns it off.
    bool value;
};

constexpr OptionWord kOptions[] = {
    {"-z", &RunOptions::internalDebugging, true},
    {"-$", &RunOptions::generateSymbolTable, true},
    {"-d", &RunOptions::displayAssembly, true},
    {"-f", &RunOptions::showForwardReference, false},
    {"-l", &RunOptions::generateSourceListing, true},
    {"-p", &RunOptions::padSmcFile, true},
    {"-s", &RunOptions::sendFile, true},
};

// The early ends' console lines, for a console that shows nothing.
void QuietError(Context& ctx, const std::string& text) {
    ctx.errors << "koble: error: " << text << '\n';
    ctx.errors.flush();
}

SourceText Derived(std::string_view base, std::string_view extension) {
    SourceText name(base);
    name += extension;
    return name;
}

}  // namespace

// Returns the parameter as written, without adding an extension, or an empty string when none
// qualifies.
std::string FindSourceParameter(const std::vector<std::string>& args, FileSystem& fs) {
    for (const std::string& a : args) {
        if (a.empty()) continue;
        if (a[0] == '-') continue;
        // Both spellings are tried, so "/work/game" is taken when only "/work/game.asm" exists.
        if (a[0] == '/') {
            // A DOS switch, unless it is an absolute path to an existing file.
            if (CanOpenForReading(a, fs) || CanOpenForReading(SourceNameFor(a).view(), fs)) return a;
            continue;
        }
        return a;
    }
    return std::string();
}

namespace {

// Where the last component of a name begins: behind the last "/" or backslash.
std::size_t LastComponent(std::string_view name) {
    std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

SourceText SourceNameFor(const std::string& parameter) {
    SourceText name(parameter);
    // The search begins at the last component so that a dot in a folder does not count:
    // "v1.2/game" becomes "v1.2/game.asm", while "game.s" stays as it is.
    if (name.find('.', LastComponent(name.view())) == SourceText::npos) name += ".asm";
    return name;
}

SourceText BaseNameOf(std::string_view sourceName) {
    // The first dot counts, so "src/game.v2.asm" gives "src/game". Without a dot, npos makes
    // substr keep the whole name, and ".asm" gives an empty base name, which AfterReadOptions
    // warns about.
    std::size_t dot = sourceName.find('.', LastComponent(sourceName));
    return SourceText(sourceName.substr(0, dot));
}

std::string_view Banner() { return kBanner; }

// "src/game" with the folder "out" or "out/" gives "out/game". The early return for an empty
// folder also protects the call of back(), which needs at least one character.
SourceText OutputBaseName(std::string_view baseName, std::string_view outputFolder) {
    if (outputFolder.empty()) return SourceText(baseName);
    SourceText name(outputFolder);
    if (outputFolder.back() != '/') name += '/';
    name += baseName.substr(LastComponent(baseName));
    return name;
}

int ReadOptions(Context& ctx, std::string_view baseName, const std::vector<std::string>& args) {
    RunState& d = ctx.run;
    d.symbolFileName = Derived(baseName, ".sym");
    d.listingFileName = Derived(baseName, ".lst");
    d.errorFileName = Derived(baseName, ".err");
    d.objectFileName = Derived(baseName, ".bin");
    d.romFileName = Derived(baseName, ".smc");

    // State left in the context by earlier use is cleared here, the symbol count together with its
    // index so that the two agree.
    ctx.location.StartAddress = 0x008000;
    ctx.directives = DirectiveState{};
    ctx.source.IncludeDepth = 0;
    ctx.symbols.SymbolCount = 0;
    ctx.symbols.index.clear();

    // The options go back to their defaults before the words are applied. Words must match
    // exactly; one that matches no row is passed over without a message.
    d.options = RunOptions{};
    for (const std::string& a : args)
        for (const OptionWord& o : kOptions)
            if (a == o.word) d.options.*o.flag = o.value;

    return AllocateSymbolPool(ctx, SymbolPoolSize);
}

int StartUp(Run& run, const std::vector<std::string>& allArgs) {
    Context& ctx = run.ctx;
    // The legacy parser sees the legacy option words and the source alone.
    LegacyCommandLine legacy;
    // A status of 0 or more ends the run here, before the banner is written; a negative one means
    // go on, with legacy filled in.
    if (int status = ReadToolchainOptions(run, allArgs, legacy); status >= 0) return status;
    WriteConsole(ctx, "");
    WriteConsole(ctx, kBanner);
    WriteConsole(ctx, kContact);
    WriteConsole(ctx, "");
    // Tests all the arguments and not just the legacy ones, so a command line of newer options
    // without a source does not get the usage text.
    if (allArgs.empty()) {
        for (std::string_view line : kUsage) WriteConsole(ctx, line);
        ctx.console.flush();
        // The stream is tested after the flush, since a failed write may show only then. The hint
        // is left out when the usage text could not be written.
        if (ctx.console) {
            ctx.errors << "Try 'koble --help' for the new options.\n";
            ctx.errors.flush();
        }
        return 0;
    }
    FileSystem& fs = FileSystemOf(ctx);
    SourceText sourceName = SourceNameFor(legacy.source);
    // Cleared first, so that a value left by an earlier call is not taken for the reason this open
    // failed.
    errno = 0;
    if (!CanOpenForReading(sourceName.view(), fs)) {
        // Out of descriptors or memory, the name says nothing of the file.
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) FailIo("open", sourceName.view(), errno);
        WriteConsole(ctx, "Invalid source filename.");
        if (run.toolchain.quiet) QuietError(ctx, "Invalid source filename: '" + std::string(sourceName.view()) + "'");
        return 1;
    }
    ctx.run.mainSourceName = sourceName;
    // The extension goes first and the folder is replaced after that: "src/game.asm" with the
    // output folder "out" becomes "src/game" and then "out/game".
    const SourceText baseName = OutputBaseName(BaseNameOf(sourceName.view()).view(), run.toolchain.outputFolder);
    if (ReadOptions(ctx, baseName.view(), legacy.options) != 0) {
        WriteConsole(ctx, "Not enough memory available, 400 KB required.");
        if (run.toolchain.quiet) QuietError(ctx, "Not enough memory available, 400 KB required.");
        return 1;
    }
    // These steps must follow ReadOptions, which replaces the whole option set and would wipe out
    // anything stored there earlier. The depfile's name is settled by AfterReadOptions before
    // clashes between outputs are looked for.
    AddImageForCartridge(run);
    ReadOutputOptions(ctx, baseName.view(), run.toolchain);
    RefuseCutOutputNames(ctx, baseName.view());
    AfterReadOptions(run, baseName.view());
    RefuseOutputClashes(run, false);
    CreateErrorListing(run);
    if (run.analysis) return -1;  // it writes no file
    SourceText first("Error listing for ");
    first += UpperCaseOutsideQuotes(sourceName.view());
    run.errorListing.WriteLine(first.view());
    run.errorListing.WriteLine("");
    return -1;
}

}  // namespace koble
