/*
 * Sorts the command line into options applied at once, words kept for the legacy reader and
 * unknown options to warn about, and builds the help and version texts. ReadToolchainOptions
 * drives it: ParseCommandLine fills a ParsedCommandLine, sending long options through the
 * LongOptions table to its Apply functions, and only a result without error is moved into the Run.
 * The reports observer is then made from the moved options, and it must exist before unknown
 * options are warned about, because its state tells whether that warning is on.
 */
#include "driver/command_line.h"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/run_error.h"
#include "driver/setup.h"
#include "platform/system_file_system.h"
#include "toolchain/warnings.h"
#include "version.h"

namespace koble {

namespace {

bool ApplyHelp(ParsedCommandLine& parsed, std::string_view, std::string&) {
    // Only noted here; the text is printed after the whole line has parsed, so a wrong option
    // later on the line still ends in an error instead of the help.
    parsed.help = true;
    return true;
}

bool ApplyVersion(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.version = true;
    return true;
}

bool ApplyDiagnostics(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value == "gnu") {
        parsed.options.diagnostics = DiagnosticsFormat::Gnu;
    } else if (value == "legacy") {
        parsed.options.diagnostics = DiagnosticsFormat::Legacy;
    } else {
        error = "invalid value '" + std::string(value) + "' for --diagnostics (valid: gnu, legacy)";
        return false;
    }
    return true;
}

bool ApplyColor(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value == "auto") {
        parsed.options.color = ColorMode::Auto;
    } else if (value == "always") {
        parsed.options.color = ColorMode::Always;
    } else if (value == "never") {
        parsed.options.color = ColorMode::Never;
    } else {
        error = "invalid value '" + std::string(value) + "' for --color (valid: auto, always, never)";
        return false;
    }
    return true;
}

bool ApplyStrict(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.strict = true;
    return true;
}

// Serves --include-dir and both forms of -I. Folders are appended, so they keep their command-line
// order and a repeated one stays twice.
bool ApplyIncludeFolder(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "an include folder must not be empty";
        return false;
    }
    parsed.options.includeFolders.emplace_back(value);
    return true;
}

bool ApplyDepfile(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--depfile needs a file name";
        return false;
    }
    parsed.options.depfile = std::string(value);
    return true;
}

// A list of "all", "error", "NAME" and "no-NAME", applied in order; the first
// --warnings turns every warning on.
bool ApplyWarnings(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    ToolchainOptions& o = parsed.options;
    // Must be tested before o.warnings is set below. A first --warnings=no-NAME thus means all but
    // NAME, and a second one takes another warning away instead of starting over.
    if (!o.warnings) o.enabledWarnings.set();
    o.warnings = true;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view item = value.substr(0, comma);
        // Without a comma the rest becomes empty and the loop ends; "all," ends the same way,
        // since nothing follows its comma.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (item == "all") {
            o.enabledWarnings.set();
            continue;
        }
        if (item == "error") {
            o.warningsAreErrors = true;
            continue;
        }
        const bool off = item.substr(0, 3) == "no-";
        const std::string_view name = off ? item.substr(3) : item;
        bool known = false;
        for (const WarningRow& row : WarningCatalogue) {
            if (row.name != name) continue;
            // Sets the bit for "NAME" and clears it for "no-NAME". In "all,no-NAME" the later item
            // wins; in "no-NAME,all" the warning ends up on.
            o.enabledWarnings.set(WarningIndex(row.id), !off);
            known = true;
        }
        if (!known) {
            error = "unknown warning '" + std::string(item) + "' in --warnings (see koble --help)";
            return false;
        }
    }
    return true;
}

bool ApplyPort(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value.empty()) {
        error = "--port needs a device";
        return false;
    }
    parsed.options.port = std::string(value);
    return true;
}

// The row order is also the order in --help, and valueName appears both there and in the "needs a
// value" message. A null apply means the parameter is handed on in legacyArgs instead of being
// applied here.
constexpr std::array<LongOption, 12> LongOptions{{
    {"include-dir", OptionValue::Required, "DIR", "the same as -I DIR", ApplyIncludeFolder},
    {"depfile", OptionValue::Required, "FILE", "after a completed run, write a make rule: the outputs, the files read",
     ApplyDepfile},
    {"sfc", OptionValue::Optional, "FILE", "also write the ROM image for emulators (default BASE.sfc)", nullptr},
    {"debug-symbols", OptionValue::Required, "FILE", "also write the labels for SNES debuggers to FILE", nullptr},
    {"debug-symbols-all", OptionValue::None, "", "with --debug-symbols, list the = and EQU constants too", nullptr},
    {"diagnostics", OptionValue::Required, "gnu",
     "also report the errors on standard error as FILE:LINE:COLUMN: error: TEXT", ApplyDiagnostics},
    {"color", OptionValue::Required, "WHEN", "colour those reports: auto (on a terminal, default), always, never",
     ApplyColor},
    {"warnings", OptionValue::Optional, "LIST",
     "give the warnings below on standard error; LIST: all, error, NAME, no-NAME", ApplyWarnings},
    {"strict", OptionValue::None, "", "exit status 1 after errors, a failed -s, or a warning under --warnings=error",
     ApplyStrict},
    {"port", OptionValue::Required, "DEVICE", "the parallel port for -s (default: $KOBLE_PORT, else /dev/parport0)",
     ApplyPort},
    {"help", OptionValue::None, "", "show this help and end", ApplyHelp},
    {"version", OptionValue::None, "", "show the version and end", ApplyVersion},
}};

// The legacy options and the new short ones, for --help.
struct HelpRow {
    std::string_view option;
    std::string_view description;
};
constexpr std::array<HelpRow, 9> ShortOptions{{
    {"-$", "write the symbol file (BASE.sym)"},
    {"-d", "show the listing lines and a symbol dump on the console"},
    {"-f", "leave out the pass-1 message \"Symbol does not exist, forward reference?\""},
    {"-l", "write the source listing (BASE.lst)"},
    {"-p", "pad the ROM image to whole 32 KB banks"},
    {"-s", "send the ROM image to a copier on the parallel port"},
    {"-z", "trace every line and statement on the console"},
    {"-I DIR, -IDIR", "look for INCSRC and INCBIN files in DIR too (repeatable)"},
    {"-MD", "write the make rule of --depfile to BASE.d"},
}};

// Decides only whether a word counts as unknown; ParseCommandLine puts it in legacyArgs either
// way. The match is exact, so "-L" is not "-l".
constexpr std::array<std::string_view, 7> LegacyOptionWords = {"-z", "-$", "-d", "-f", "-l", "-p", "-s"};

constexpr std::size_t HelpColumn = 24;

const LongOption* FindLongOption(std::string_view name) {
    for (const LongOption& o : LongOptions)
        if (o.name == name) return &o;
    return nullptr;
}

bool IsLegacyOption(std::string_view a) {
    for (std::string_view w : LegacyOptionWords)
        if (a == w) return true;
    return false;
}

void AddHelpLine(std::string& text, std::string_view option, std::string_view description) {
    std::string line = "  ";
    line += option;
    // This space separates the columns even when padding adds none: an option of 21 characters
    // makes 2 + 21 + 1 = 24, already HelpColumn.
    line += ' ';
    while (line.size() < HelpColumn) line += ' ';
    line += description;
    text += line;
    text += '\n';
}

// The long option in a parameter "--name[=value]", applied.
void ParseLongOption(ParsedCommandLine& parsed, const std::string& a) {
    // The first "=" splits the parameter, so later ones belong to the value: "--depfile=a=b" has
    // its "=" at 9, giving the 7-character name "depfile" and the value "a=b".
    const std::size_t equals = a.find('=');
    const std::string_view name =
        std::string_view(a).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const bool hasValue = equals != std::string::npos;
    const std::string_view value = hasValue ? std::string_view(a).substr(equals + 1) : std::string_view();
    const LongOption* option = FindLongOption(name);
    if (option == nullptr) {
        // Kept out of legacyArgs, so the legacy reader does not see it and it can only lead to a
        // warning.
        parsed.unknownOptions.push_back(a);
        return;
    }
    // Comes before the value checks below, so "--debug-symbols" without a value is passed on too
    // and raises no error here.
    if (option->apply == nullptr) {
        // Its reader checks it, and ignores it with a value it takes none of.
        parsed.legacyArgs.push_back(a);
        if (option->value == OptionValue::None && hasValue) parsed.unknownOptions.push_back(a);
        return;
    }
    if (option->value == OptionValue::None && hasValue) {
        parsed.error = "option '--" + std::string(name) + "' takes no value";
        return;
    }
    // Only a missing "=" is caught here. "--port=" goes through with an empty value, and the apply
    // function has to refuse it.
    if (option->value == OptionValue::Required && !hasValue) {
        parsed.error = "option '--" + std::string(name) + "' needs a value: --" + std::string(name) + "=" +
                       std::string(option->valueName);
        return;
    }
    std::string error;
    if (!option->apply(parsed, value, error)) parsed.error = error;
}

std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    // ERANGE means the path did not fit, so the buffer doubles from 4096 to 8192 and so on; after
    // another failure the folder is empty text.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    // Cuts the buffer at the terminator getcwd wrote; otherwise the text would keep its trailing
    // zero characters.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool ColorWanted(const ToolchainOptions& options, const RunEnvironment& env) {
    // "always" and "never" decide alone; the terminal and NO_COLOR count only for "auto", and an
    // empty NO_COLOR counts as not set.
    if (options.color != ColorMode::Auto) return options.color == ColorMode::Always;
    const bool noColor = env.noColor.has_value() && !env.noColor->empty();
    return env.errorsIsTerminal && !noColor;
}

}  // namespace

// Stops at the first error, so parsed.error holds that one. "--" alone is too short for a long
// option and ends up in legacyArgs, also listed as unknown.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            ParseLongOption(parsed, a);
        } else if (a == "-I") {
            if (i + 1 == args.size()) {
                parsed.error = "option '-I' needs a folder: -I DIR";
                break;
            }
            // Takes the next word whatever it looks like: "-I -l" makes "-l" a folder. The error
            // goes straight into parsed.error, which ends the loop.
            ApplyIncludeFolder(parsed, args[++i], parsed.error);
        } else if (a.size() > 2 && a.compare(0, 2, "-I") == 0) {
            ApplyIncludeFolder(parsed, std::string_view(a).substr(2), parsed.error);
        } else if (a == "-MD") {
            parsed.options.depfileBesideOutputs = true;
        } else {
            parsed.legacyArgs.push_back(a);
            // Each word starting with "/" is listed, though it may be the source's absolute path;
            // ReadToolchainOptions sorts that out once the source is known.
            if (!a.empty() && ((a[0] == '-' && !IsLegacyOption(a)) || a[0] == '/'))
                parsed.unknownOptions.push_back(a);
        }
    }
    return parsed;
}

std::string HelpText() {
    std::string text = "Usage: koble [options] source\n";
    text += "Assembles a 65816 source for the SNES into BASE.bin, BASE.smc and BASE.err next to it; BASE is\n";
    text += "the source name up to the first \".\" of its last part (\".asm\" is added to a name without one).\n";
    text += "\nOptions:\n";
    for (const HelpRow& row : ShortOptions) AddHelpLine(text, row.option, row.description);
    for (const LongOption& o : LongOptions) {
        // Builds forms such as "--warnings[=LIST]" for an optional value, "--depfile=FILE" for a
        // required one and plain "--strict" for none.
        std::string option = "--";
        option += o.name;
        if (o.value != OptionValue::None) {
            option += o.value == OptionValue::Optional ? "[=" : "=";
            option += o.valueName;
            if (o.value == OptionValue::Optional) option += ']';
        }
        AddHelpLine(text, option, o.description);
    }
    text += "\nWarnings of --warnings, each switched off by --warnings=no-NAME:\n";
    for (const WarningRow& row : WarningCatalogue) AddHelpLine(text, row.name, row.summary);
    text += "\nEnvironment: KOBLE_PORT names the port of -s; NO_COLOR (not empty) turns colour off.\n";
    text += "Exit status: 0 after a completed run (with --strict: without errors); 1 after an invalid\n";
    text += "source name, a fatal error or a wrong option; 2 after a failed file operation or a refused\n";
    text += "output name; 128 + the signal's number after SIGINT, SIGTERM or SIGHUP (2 and these also\n";
    text += "with --strict). Outputs replace the earlier ones only when the run completes.\n";
    return text;
}

std::string VersionText() {
    // The literals are joined at compile time, so KOBLE_VERSION has to be a string literal.
    std::string text = "koble " KOBLE_VERSION "\n";
    text += Banner();
    text += '\n';
    return text;
}

// Returns -1 when the run should go on, else the exit status to end with: 1 after a wrong option,
// 0 after the help or version text. legacyArgs is filled only with -1.
int ReadToolchainOptions(Run& run, const std::vector<std::string>& args, std::vector<std::string>& legacyArgs) {
    Context& ctx = run.ctx;
    ParsedCommandLine parsed = ParseCommandLine(args);
    if (!parsed.error.empty()) {
        ctx.errors << "koble: " << parsed.error << "\nTry 'koble --help' for more information.\n";
        ctx.errors.flush();
        return 1;
    }
    if (parsed.help || parsed.version) {
        // With both --help and --version given, only the help is shown.
        ctx.console << (parsed.help ? HelpText() : VersionText());
        ctx.console.flush();
        // Tested after the flush, since a failed write of buffered text may not show in the
        // stream's state before it.
        if (!ctx.console) FailIo("write", "console", EIO);
        return 0;
    }
    run.toolchain = std::move(parsed.options);
    // Copied from run.toolchain, because parsed.options has just been moved from.
    ctx.source.includeFolders = run.toolchain.includeFolders;
    if (run.toolchain.WantsReports()) {
        run.reports = std::make_unique<ToolchainObserver>(run.toolchain, ColorWanted(run.toolchain, run.environment),
                                                          CurrentFolder());
        // run.reports owns the observer and ctx.diagnostics only points to it, so the pointer must
        // not be used after run.reports is reset or replaced.
        ctx.diagnostics = run.reports.get();
    }
    legacyArgs = std::move(parsed.legacyArgs);

    if (run.reports && WarningOn(run.reports->state, Warning::UnknownOption)) {
        // A "/" switch names no source and is ignored as an option too.
        const std::string source = FindSourceParameter(legacyArgs, FileSystemOf(ctx));
        for (const std::string& a : parsed.unknownOptions)
            if (!(a[0] == '/' && a == source))
                Warn(ctx, run.reports->state, Warning::UnknownOption, SourceLocus{},
                     "unknown option '" + a + "' is ignored");
    }
    return -1;
}

}  // namespace koble
