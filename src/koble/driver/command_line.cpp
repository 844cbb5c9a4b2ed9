/*
 * Turns the program's parameters into settings for a run. ParseCommandLine walks the parameters
 * once, finds each option in one of two tables and lets the row's apply function fill a
 * ParsedCommandLine; warnings and the options that depend on --send are settled after the walk, as
 * they depend on the whole line. ReadToolchainOptions then answers help and version requests,
 * judges what was not understood, and moves the settings into the Run before it creates the
 * reports. The help text is built from the same tables.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/console_failure.h"
#include "core/run_error.h"
#include "core/text_helpers.h"
#include "driver/setup.h"
#include "driver/source_kind.h"
#include "platform/dos_files.h"
#include "platform/file_status.h"
#include "platform/system_file_system.h"
#include "toolchain/warnings.h"
#include "version.h"

namespace koble {

namespace {

// The apply functions share one contract: store the value and return true, or return false with an
// error worded to follow "option '--name' ", which the parser puts in front.
bool ApplyHelp(ParsedCommandLine& parsed, std::string_view, std::string&) {
    // Only the wish is noted and reading goes on, so a wrong option further along still ends in an
    // error instead of the help.
    parsed.help = true;
    return true;
}

// The language server is started by the program's entry when --lsp is its
// only parameter; here it came with others.
bool ApplyLsp(ParsedCommandLine&, std::string_view, std::string& error) {
    error = "takes no other parameters (the server reads its settings from koble.toml)";
    return false;
}

bool ApplyVersion(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.version = true;
    return true;
}

// The last --diagnostics given decides.
bool ApplyDiagnostics(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    ToolchainOptions& o = parsed.options;
    // Without this, "--diagnostics=sarif:a.log --diagnostics=gnu" would keep the file name of the
    // format that was replaced.
    o.sarifFile.clear();
    if (value == "gnu") {
        o.diagnostics = DiagnosticsFormat::Gnu;
    } else if (value == "json") {
        o.diagnostics = DiagnosticsFormat::Json;
    } else if (value == "sarif") {
        o.diagnostics = DiagnosticsFormat::Sarif;
    } else if (value.substr(0, 6) == "sarif:" && value.size() > 6) {
        // The length test above sends a bare "sarif:" to the error branch; "sarif:a.log" leaves
        // "a.log" after the six characters.
        o.diagnostics = DiagnosticsFormat::Sarif;
        o.sarifFile = std::string(value.substr(6));
    } else if (value == "legacy") {
        o.diagnostics = DiagnosticsFormat::Legacy;
    } else {
        error = "takes gnu, json, sarif, sarif:FILE or legacy, not '" + std::string(value) + "'";
        return false;
    }
    return true;
}

bool ApplyColumnUnit(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    if (value == "display") {
        parsed.options.columnUnit = ColumnUnit::Display;
    } else if (value == "byte") {
        parsed.options.columnUnit = ColumnUnit::Byte;
    } else {
        error = "takes display or byte, not '" + std::string(value) + "'";
        // The unit set earlier stays as it was, but the error stops the reading of the command
        // line anyway.
        return false;
    }
    return true;
}

bool ApplyCaret(ParsedCommandLine& parsed, std::string_view, std::string&) {
    // --diagnostics-caret and its "no-" form write the same field, so the later of the two counts.
    parsed.options.caret = true;
    return true;
}

bool ApplyNoCaret(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.caret = false;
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
        error = "takes auto, always or never, not '" + std::string(value) + "'";
        return false;
    }
    return true;
}

bool ApplyStrict(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.strict = true;
    return true;
}

// A value is never empty (ParseCommandLine refuses an empty one), except
// that an Optional option given without one is applied with an empty value.

bool ApplyIncludeFolder(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    // Repeated options add up here, in the order given; most options with one value replace the
    // earlier one instead.
    parsed.options.includeFolders.emplace_back(value);
    return true;
}

bool ApplyDepfile(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.depfile = std::string(value);
    return true;
}

bool ApplyDepfileBesideOutputs(ParsedCommandLine& parsed, std::string_view, std::string&) {
    // Kept apart from the depfile name, since the name BASE.d depends on a base that is not known
    // while options are read.
    parsed.options.depfileBesideOutputs = true;
    return true;
}

// "--sfc" alone names BASE.sfc.
bool ApplySfc(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    // The field tells three cases apart: not set means no image, empty means the default name, and
    // any other text is the file name. "--sfc=" cannot produce the empty case, as ParseLongOption
    // refuses it.
    parsed.options.sfc = std::string(value);
    return true;
}

bool ApplyDebugSymbols(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.debugSymbols = std::string(value);
    return true;
}

bool ApplyDebugSymbolsAll(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.debugSymbolsAll = true;
    return true;
}

bool ApplyDebugSymbolsRegisters(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.debugSymbolsRegisters = true;
    return true;
}

// "--debug-info" alone (and -g) names BASE.dbg.
bool ApplyDebugInfo(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    // As with sfc, setting an empty text still asks for the file. -g takes no value and reaches
    // this with an empty one.
    parsed.options.debugInfo = std::string(value);
    return true;
}

bool ApplyDebugLabels(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.debugLabels = std::string(value);
    return true;
}

bool ApplyMap(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.map = std::string(value);
    return true;
}

bool ApplyMapPicture(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.mapPicture = std::string(value);
    return true;
}

bool ApplyPort(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.port = std::string(value);
    return true;
}

bool ApplyOutputFolder(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    // Tested while the command line is read, so a missing folder ends the run with status 1 before
    // any set-up that follows.
    if (!IsFolder(std::string(value))) {
        error = "needs an existing folder, not '" + std::string(value) + "'";
        return false;
    }
    parsed.options.outputFolder = std::string(value);
    return true;
}

bool ApplyPhonyPrerequisites(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.phonyPrerequisites = true;
    return true;
}

bool ApplyMakeTarget(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    // Each -MT adds one more target and keeps the text unchanged.
    parsed.options.makeTargets.emplace_back(value);
    return true;
}

bool ApplyQuiet(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.quiet = true;
    return true;
}

// The name must match a catalogue row exactly; unlike long options, a warning cannot be shortened.
// Null means there is no such warning.
const WarningRow* FindWarning(std::string_view name) {
    for (const WarningRow& row : WarningCatalogue)
        if (row.name == name) return &row;
    return nullptr;
}

// One item of a warning list or one -W option: "all", "error", "error=NAME",
// "NAME" or "no-NAME". The items "extra" and "error=NAME" are the -W forms'.
bool ApplyWarningItem(ParsedCommandLine& parsed, std::string_view item, bool gccForm, std::string& error) {
    ToolchainOptions& o = parsed.options;
    if (item == "all" || (gccForm && item == "extra")) {
        // Only a flag is set, and ResolveWarnings combines it with the names later. So "-Wno-NAME
        // -Wall" and "-Wall -Wno-NAME" both leave NAME off.
        parsed.allWarnings = true;
        return true;
    }
    if (item == "error") {
        // Turns no warning on; it only changes how those that are on count.
        o.warningsAreErrors = true;
        return true;
    }
    // The "-W" is already gone: "-Werror=NAME" arrives as "error=NAME". In a --warnings list this
    // form is not known, so the whole item is looked up as a name and refused.
    const bool errorOne = gccForm && item.substr(0, 6) == "error=";
    const bool off = !errorOne && item.substr(0, 3) == "no-";
    // The prefix is stripped by its length: six characters for "error=", three for "no-".
    const std::string_view name = errorOne ? item.substr(6) : off ? item.substr(3) : item;
    const WarningRow* row = FindWarning(name);
    if (row == nullptr) {
        error = "names no warning: '" + std::string(name) + "' (the warnings are listed by koble --help)";
        return false;
    }
    const std::size_t index = WarningIndex(row->id);
    // Two bits per warning are needed: one says that the user named it, the other which way. A
    // warning not named follows allWarnings.
    parsed.warningsNamed.set(index);
    // When the same warning is named twice, the later mention overwrites the earlier one.
    parsed.warningsNamedOn.set(index, !off);
    if (errorOne) o.errorWarnings.set(index);
    return true;
}

// A list of "all", "error", "NAME" and "no-NAME"; --warnings turns every
// warning on that the list does not name.
bool ApplyWarnings(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    // Set before the loop, so that "--warnings" alone, with an empty list, turns everything on.
    parsed.allWarnings = true;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        // Without a comma the position is npos and the item is the whole rest. For "error,no-NAME"
        // the first turn takes "error" and leaves "no-NAME".
        const std::string_view item = value.substr(0, comma);
        // A trailing comma leaves an empty rest, which simply ends the loop.
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (!ApplyWarningItem(parsed, item, false, error)) return false;
    }
    return true;
}

bool ApplyWarningOption(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    // The single item may use the forms "extra" and "error=NAME", which a list may not.
    return ApplyWarningItem(parsed, value, true, error);
}

// The options of --send mean nothing without it: the first one given is
// remembered, and refused after the whole command line is read.
void NeedsSend(ParsedCommandLine& parsed, std::string_view option) {
    // Keeps the first option's name for the message; later ones do not replace it.
    if (parsed.options.cartridge.needsSend.empty()) parsed.options.cartridge.needsSend = std::string(option);
}

bool ApplySend(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    return ReadSendTarget(value, parsed.options.cartridge, error);
}

bool ApplyDevice(ParsedCommandLine& parsed, std::string_view value, std::string&) {
    parsed.options.cartridge.device = std::string(value);
    // --send may still follow, so nothing can be refused here.
    NeedsSend(parsed, "--device");
    return true;
}

bool ApplyRemoteFolder(ParsedCommandLine& parsed, std::string_view value, std::string& error) {
    NeedsSend(parsed, "--remote-dir");
    return ReadRemoteFolder(value, parsed.options.cartridge, error);
}

bool ApplyVerify(ParsedCommandLine& parsed, std::string_view, std::string&) {
    parsed.options.cartridge.verify = true;
    NeedsSend(parsed, "--verify");
    return true;
}

// Needs the complete command line, since "--device NAME --send=usb2snes" is as valid as the other
// order.
void RefuseCartridgeOptionsAlone(ParsedCommandLine& parsed) {
    const CartridgeOptions& o = parsed.options.cartridge;
    // An error found while reading is kept, as it came first and may have hidden a --send behind
    // it.
    if (parsed.error.empty() && !o.send && !o.needsSend.empty())
        parsed.error = "option '" + o.needsSend + "' needs --send=usb2snes";
}

// A plain array, so that a new option is one row and no count to mend.
constexpr LongOption LongOptions[] = {
    {"include-dir", OptionValue::Required, "DIR", "the same as -I DIR", ApplyIncludeFolder},
    {"output-dir", OptionValue::Required, "DIR",
     "write every output into the existing folder DIR (the base name kept), unless it is named by an option of "
     "its own",
     ApplyOutputFolder},
    {"depfile", OptionValue::Required, "FILE", "after a completed run, write a make rule: the outputs, the files read",
     ApplyDepfile},
    {"sfc", OptionValue::Optional, "FILE", "also write the ROM image for emulators (default BASE.sfc)", ApplySfc},
    {"debug-symbols", OptionValue::Required, "FILE", "also write the labels for SNES debuggers to FILE",
     ApplyDebugSymbols},
    {"debug-symbols-all", OptionValue::None, "",
     "with --debug-symbols, list the = and EQU constants too, in [definitions]", ApplyDebugSymbolsAll},
    {"debug-symbols-registers", OptionValue::None, "",
     "name the constants at register and work-RAM addresses in the label files", ApplyDebugSymbolsRegisters},
    {"debug-info", OptionValue::Optional, "FILE",
     "also write source-level debug information (dbginfo 2.0) for SNES debuggers (default BASE.dbg)", ApplyDebugInfo},
    {"debug-labels", OptionValue::Required, "FILE", "also write the labels as a .mlb label file to FILE",
     ApplyDebugLabels},
    {"map", OptionValue::Required, "FILE", "also write a map of the ROM's banks to FILE", ApplyMap},
    {"map-picture", OptionValue::Required, "FILE", "also draw that map as an SVG picture in FILE", ApplyMapPicture},
    {"diagnostics", OptionValue::Required, "FORMAT",
     "legacy (default): the console only; gnu: also each message on standard error as FILE:LINE:COLUMN: "
     "error: TEXT with the source line and a caret; json: GCC's JSON array; sarif[:FILE]: a SARIF 2.1.0 log",
     ApplyDiagnostics},
    {"diagnostics-column-unit", OptionValue::Required, "UNIT",
     "count those columns as display (a tab to the next multiple of 8, default) or byte", ApplyColumnUnit},
    {"diagnostics-caret", OptionValue::None, "", "show the source line and a caret under gnu (default)", ApplyCaret},
    {"no-diagnostics-caret", OptionValue::None, "", "leave the source line and caret out under gnu", ApplyNoCaret},
    {"color", OptionValue::Required, "WHEN", "colour those reports: auto (on a terminal, default), always, never",
     ApplyColor},
    {"warnings", OptionValue::Optional, "LIST",
     "give the warnings below on standard error; LIST: all, error, NAME, no-NAME", ApplyWarnings},
    {"strict", OptionValue::None, "",
     "exit status 1 after errors, a failed -s or --send, a warning under --warnings=error, or a command line "
     "that is not understood",
     ApplyStrict},
    {"quiet", OptionValue::None, "",
     "nothing on standard output; each message once on standard error, in the gnu form unless --diagnostics "
     "names another",
     ApplyQuiet},
    {"port", OptionValue::Required, "DEVICE", "the parallel port for -s (default: $KOBLE_PORT, else /dev/parport0)",
     ApplyPort},
    {"send", OptionValue::Required, "usb2snes[:URL]",
     "after a completed run without errors, send BASE.sfc to a flash cartridge and boot it (default URL: "
     "$KOBLE_USB2SNES, else ws://127.0.0.1:23074, then port 8080)",
     ApplySend},
    {"device", OptionValue::Required, "NAME", "with --send, the device to use when the server lists several",
     ApplyDevice},
    {"remote-dir", OptionValue::Required, "DIR", "with --send, the folder on the cartridge's card (default /koble)",
     ApplyRemoteFolder},
    {"verify", OptionValue::None, "", "with --send, read the file back and compare its CRC-32 before booting",
     ApplyVerify},
    {"lsp", OptionValue::None, "",
     "serve the Language Server Protocol to an editor on standard input and output (given alone)", ApplyLsp},
    {"help", OptionValue::None, "", "show this help and end (also -h, -?)", ApplyHelp},
    {"version", OptionValue::None, "", "show the version and end", ApplyVersion},
};

// The legacy words first, as the usage text has them.
constexpr ShortOption ShortOptions[] = {
    {"-$", OptionValue::None, "-$", "write the symbol file (BASE.sym)", nullptr},
    {"-d", OptionValue::None, "-d", "show the listing lines and a symbol dump on the console", nullptr},
    {"-f", OptionValue::None, "-f", "leave out the pass-1 message \"Symbol does not exist, forward reference?\"",
     nullptr},
    {"-l", OptionValue::None, "-l", "write the source listing (BASE.lst)", nullptr},
    {"-p", OptionValue::None, "-p", "pad the ROM image to whole 32 KB banks", nullptr},
    {"-s", OptionValue::None, "-s", "send the ROM image to a copier on the parallel port", nullptr},
    {"-z", OptionValue::None, "-z", "trace every line and statement on the console", nullptr},
    {"-I", OptionValue::Required, "-I DIR, -IDIR", "look for INCSRC and INCBIN files in DIR too (repeatable)",
     ApplyIncludeFolder},
    {"-o", OptionValue::Required, "-o FILE", "the same as --sfc=FILE", ApplySfc},
    {"-MD", OptionValue::None, "-MD", "write the make rule of --depfile to BASE.d", ApplyDepfileBesideOutputs},
    {"-MF", OptionValue::Required, "-MF FILE", "the same as --depfile=FILE", ApplyDepfile},
    {"-MP", OptionValue::None, "-MP", "add to the make rule an empty rule for every file read but the source",
     ApplyPhonyPrerequisites},
    {"-MT", OptionValue::Required, "-MT TARGET",
     "the make rule's target instead of the outputs (repeatable; written as given)", ApplyMakeTarget},
    {"-q", OptionValue::None, "-q", "the same as --quiet", ApplyQuiet},
    {"-g", OptionValue::None, "-g", "write the debug information of --debug-info to BASE.dbg", ApplyDebugInfo},
    {"-W", OptionValue::Attached, "-Wall, -WNAME, -Wno-NAME",
     "the same as --warnings=NAME, --warnings=no-NAME; -Wall (or -Wextra): every warning; -Werror: the same as "
     "--warnings=error; -Werror=NAME: NAME, and it counts as an error under --strict",
     ApplyWarningOption},
    {"-h", OptionValue::None, "-h, -?", "the same as --help", ApplyHelp},
    {"-?", OptionValue::None, "", "", ApplyHelp},
};

// Descriptions start after this many characters, which leaves 79 - 24 = 55 for their text.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kHelpWidth = 79;

// "  OPTION  DESCRIPTION", the description wrapped at word boundaries within
// kHelpWidth columns and indented to kHelpColumn; an option too long for its
// column has its description begin on the next line.
void AddHelpLine(std::string& text, std::string_view option, std::string_view description) {
    // Two spaces in front and one behind: an option of up to 21 characters makes a line of at most
    // 24 and shares it with its description.
    std::string line = "  ";
    line += option;
    line += ' ';
    if (line.size() > kHelpColumn) {
        // The option stands alone on its line, so the separating space behind it goes.
        line.pop_back();
        text += line;
        text += '\n';
        line.clear();
    }
    while (!description.empty()) {
        while (line.size() < kHelpColumn) line += ' ';
        std::size_t room = kHelpWidth - kHelpColumn;
        std::size_t cut = description.size();
        if (cut > room) {
            // The search may start at the character just behind the room, so a text whose 56th
            // character is a space fills all 55 columns.
            cut = description.rfind(' ', room);
            // With no space to break at, the word is cut hard. A cut of 0 would take nothing from
            // the description and the loop would not end.
            if (cut == std::string_view::npos || cut == 0) cut = room;
        }
        line += description.substr(0, cut);
        text += line;
        text += '\n';
        line.clear();
        // The spaces at the break are dropped, or the next line would be indented further than the
        // others.
        description = description.substr(cut);
        while (!description.empty() && description[0] == ' ') description.remove_prefix(1);
    }
    // Reached with text only when the description was empty and the option fitted its column; the
    // loop clears the line after each one it writes.
    if (!line.empty()) {
        text += line;
        text += '\n';
    }
}

// The option a "--name" stands for: the one of that name, else the one it
// is the start of when no other is; null with error set otherwise.
const LongOption* FindLongOption(std::string_view name, std::string& error) {
    // Each row is visited for an exact match, while beginnings are only counted on the way.
    const LongOption* found = nullptr;
    int candidates = 0;
    for (const LongOption& o : LongOptions) {
        // An exact name wins at once, even when longer names begin with it: "--map" is not
        // ambiguous because of "--map-picture".
        if (o.name == name) return &o;
        // An empty name, as in "--=x", would be the beginning of every option; the test makes it
        // an unrecognised one instead.
        if (!name.empty() && o.name.substr(0, name.size()) == name) {
            found = &o;
            ++candidates;
        }
    }
    // "--veri" can only be verify and is accepted, while "--ver" fits verify and version and goes
    // on to the ambiguity message.
    if (candidates == 1) return found;
    if (candidates == 0) {
        error = "unrecognised option '--" + std::string(name) + "'";
    } else {
        error = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
        for (const LongOption& o : LongOptions)
            if (o.name.substr(0, name.size()) == name) error += " '--" + std::string(o.name) + "'";
    }
    return nullptr;
}

// Gives the messages a word for the value even when the table row has none.
std::string ValueName(const LongOption& option) {
    return option.valueName.empty() ? std::string("a value") : std::string(option.valueName);
}

// The long option at args[i] ("--name", "--name=value" or "--name value"),
// applied; i moves past a value taken from the next parameter.
void ParseLongOption(ParsedCommandLine& parsed, const std::vector<std::string>& args, std::size_t& i) {
    const std::string& a = args[i];
    // The first "=" divides the parameter, so a value may contain more of them: "--depfile=a=b"
    // has the name "depfile" and the value "a=b".
    const std::size_t equals = a.find('=');
    const std::string_view name =
        std::string_view(a).substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const bool hasValue = equals != std::string::npos;
    // This view points into the text of args, which has to outlive the apply call; what is kept
    // longer must be copied there.
    std::string_view value = hasValue ? std::string_view(a).substr(equals + 1) : std::string_view();
    const LongOption* option = FindLongOption(name, parsed.error);
    // FindLongOption has already put its message into parsed.error, which stops the loop in
    // ParseCommandLine.
    if (option == nullptr) return;
    // Messages show the full name, also when the user typed a shortened one.
    const std::string shown = "--" + std::string(option->name);
    // Even an empty value counts: "--quiet=" is refused too.
    if (option->value == OptionValue::None && hasValue) {
        parsed.error = "option '" + shown + "' takes no value";
        return;
    }
    // Only a required value is looked for in the next parameter. In "--sfc game.asm" the value is
    // optional, so the name game.asm remains a source operand.
    if (option->value == OptionValue::Required && !hasValue) {
        if (i + 1 == args.size()) {
            parsed.error = "option '" + shown + "' needs " + ValueName(*option) + ": " + shown + "=" +
                           ValueName(*option) + " or " + shown + " " + ValueName(*option);
            return;
        }
        // The next parameter is taken whatever it looks like, even with a leading "-". Moving i
        // keeps the caller from reading it again.
        value = args[++i];
    }
    // Tells "--sfc", which asks for the default name, from "--sfc=", which is refused.
    if (option->value != OptionValue::None && (hasValue || option->value == OptionValue::Required) && value.empty()) {
        parsed.error = "option '" + shown + "' needs " + ValueName(*option) + ", not an empty value";
        return;
    }
    std::string error;
    // The apply function's text is completed with the option's name here; it must not write
    // parsed.error itself.
    if (!option->apply(parsed, value, error)) parsed.error = "option '" + shown + "' " + error;
}

// The short option at args[i], applied; false when the table has none.
bool ParseShortOption(ParsedCommandLine& parsed, const std::vector<std::string>& args, std::size_t& i) {
    const std::string& a = args[i];
    // The first row that accepts the parameter decides, so the table's order matters if one name
    // becomes the beginning of another.
    for (const ShortOption& o : ShortOptions) {
        if (o.apply == nullptr || o.value == OptionValue::None) {
            // Options without a value must match as a whole: "-qx" is not -q, and short options
            // cannot be joined into one parameter.
            if (a != o.name) continue;
            if (o.apply == nullptr) {
                // Rows without an apply function are the legacy words; they are collected in the
                // order given and handed on through LegacyCommandLine.
                parsed.legacyOptions.push_back(a);
                return true;
            }
            std::string error;
            // The value passed is empty, which for -g means the default file name.
            if (!o.apply(parsed, std::string_view(), error))
                parsed.error = "option '" + std::string(o.name) + "' " + error;
            return true;
        }
        // Here the name only has to begin the parameter, so that "-Iinc" gives the value "inc".
        if (a.compare(0, o.name.size(), o.name) != 0) continue;
        std::string_view value = std::string_view(a).substr(o.name.size());
        if (value.empty()) {
            // An Attached value cannot come from the next parameter, so a bare "-W" matches no row
            // and ends up as an unknown option.
            if (o.value == OptionValue::Attached) continue;
            if (i + 1 == args.size()) {
                parsed.error = "option '" + std::string(o.name) + "' needs a value: " + std::string(o.helpName);
                return true;
            }
            // The reference a still names the option itself after i has moved, so the message
            // further down shows the option, not its value.
            value = args[++i];
            if (value.empty()) {
                parsed.error =
                    "option '" + std::string(o.name) + "' needs a value that is not empty: " + std::string(o.helpName);
                return true;
            }
        }
        std::string error;
        // The parameter is shown as typed, since for "-WNAME" the row's own name, "-W", would say
        // too little.
        if (!o.apply(parsed, value, error)) parsed.error = "option '" + std::string(a) + "' " + error;
        return true;
    }
    // Not an error yet: the caller collects it, and whether it is a warning or a refusal depends
    // on --strict and -Wno-unknown-option.
    return false;
}

// Must run after the last option is read, because a name given anywhere outranks "all" given
// anywhere.
void ResolveWarnings(ParsedCommandLine& parsed) {
    ToolchainOptions& o = parsed.options;
    // For "-Wall -Wno-NAME", NAME is marked as named and not on, so it gets false, while the
    // others get true from allWarnings.
    for (std::size_t w = 0; w < o.enabledWarnings.size(); ++w)
        o.enabledWarnings.set(w, parsed.warningsNamed.test(w) ? parsed.warningsNamedOn.test(w) : parsed.allWarnings);
    // -Werror=NAME names a warning that is on.
    o.enabledWarnings |= o.errorWarnings;
    // Taken last, so that a warning turned on by -Werror=NAME alone also counts.
    o.warnings = o.enabledWarnings.any();
}

// An empty result means that the folder could not be found out, for instance because it was
// removed.
std::string CurrentFolder() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE says that the buffer was too small; it grows from 4096 to 8192 bytes and so on.
        // Any other error would repeat forever, so it ends the search.
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    // getcwd ends the path with a zero byte somewhere in the buffer; the string is cut there, or
    // it would carry the unused zeros along.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool ColorWanted(const ToolchainOptions& options, const RunEnvironment& env) {
    // An explicit always or never outranks both the terminal test and NO_COLOR.
    if (options.color != ColorMode::Auto) return options.color == ColorMode::Always;
    // NO_COLOR set to an empty text counts as not set.
    const bool noColor = env.noColor.has_value() && !env.noColor->empty();
    return env.errorsIsTerminal && !noColor;
}

void WriteCommandLineError(Context& ctx, std::string_view text) {
    // An option's value is shown as given, but for control characters.
    ctx.errors << "koble: error: " << WithControlsEscaped(text) << "; try 'koble --help'\n";
    ctx.errors.flush();
}

}  // namespace

// Does not report anything itself: the first error is left in the result for the caller. Since
// reading stops there, the fields then cover only the parameters before it.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    bool endOfOptions = false;
    // The parse functions may move i past a value they took, so each turn starts at the first
    // parameter not yet used.
    for (std::size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
        const std::string& a = args[i];
        if (endOfOptions) {
            // Marked as coming after "--", so that a name beginning with "-" or "/" is taken as a
            // file name and not as a switch.
            parsed.operands.push_back({a, true});
        } else if (a == "--") {
            endOfOptions = true;
        } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            ParseLongOption(parsed, args, i);
        } else if (!a.empty() && a[0] == '-') {
            // A lone "-" comes here as well, matches no row and is an unknown option; it does not
            // mean standard input.
            if (!ParseShortOption(parsed, args, i)) parsed.unknownOptions.push_back(a);
        } else {
            // Empty parameters land here too; they stay in the list, and the later steps pass over
            // them.
            parsed.operands.push_back({a, false});
        }
    }
    ResolveWarnings(parsed);
    RefuseCartridgeOptionsAlone(parsed);
    return parsed;
}

// Reads the whole command line again, independent of any Run. Help and version texts are what the
// user asked to see, so they outrank --quiet.
bool QuietWanted(const std::vector<std::string>& args) {
    const ParsedCommandLine parsed = ParseCommandLine(args);
    return parsed.options.quiet && !parsed.help && !parsed.version;
}

// Returns the position of the first operand that can be the source, or -1 when there is none. The
// position is used to tell the source from the operands that are then reported as ignored.
int FindSourceOperand(const std::vector<Operand>& operands, FileSystem& fs) {
    for (std::size_t i = 0; i < operands.size(); ++i) {
        const Operand& o = operands[i];
        if (o.afterEndOfOptions) {
            // Behind "--" any text that is not empty will do, with no test for a switch.
            if (!o.text.empty()) return static_cast<int>(i);
            continue;
        }
        // Only a parameter beginning with "/" may still be a DOS switch.
        if (FindSourceParameter({o.text}, fs) == o.text && !o.text.empty()) return static_cast<int>(i);
    }
    // ReadToolchainOptions passes this on as an empty source name.
    return -1;
}

// The option and warning parts come from the tables, so a new row shows up by itself; the exit
// statuses and environment variables are plain text and must be kept in step by hand.
std::string HelpText() {
    std::string text = "Usage: koble [options] source\n";
    text += "Assembles a 65816 source for the SNES into BASE.bin, BASE.smc and BASE.err next\n";
    text += "to it; BASE is the source name up to the first \".\" of its last part (\".asm\" is\n";
    text += "added to a name without one).\n";
    text += "\nOptions (a long option's value follows \"=\" or is the next parameter; \"--\"\n";
    text += "ends the options):\n";
    // The row for "-?" has no help name, because the -h row already shows both.
    for (const ShortOption& row : ShortOptions)
        if (!row.helpName.empty()) AddHelpLine(text, row.helpName, row.description);
    for (const LongOption& o : LongOptions) {
        std::string option = "--";
        option += o.name;
        if (o.value != OptionValue::None) {
            // The brackets mark a value that may be left out: "--sfc[=FILE]" against
            // "--depfile=FILE".
            option += o.value == OptionValue::Optional ? "[=" : "=";
            option += o.valueName;
            if (o.value == OptionValue::Optional) option += ']';
        }
        AddHelpLine(text, option, o.description);
    }
    text += "\nWarnings of --warnings and -W, each switched off by -Wno-NAME:\n";
    for (const WarningRow& row : WarningCatalogue) AddHelpLine(text, row.name, row.summary);
    text += "\nAn unknown option or a second source name is warned about (under --strict: an\n";
    text += "error).\n";
    text += "Environment: KOBLE_PORT names the port of -s, KOBLE_USB2SNES the server of\n";
    text += "--send=usb2snes; NO_COLOR (not empty) turns colour off.\n";
    text += "Exit status: 0 after a completed run (with --strict: without errors); 1 after\n";
    text += "an invalid source name, a fatal error or a wrong option; 2 after a failed file\n";
    text += "operation or a refused output name (also with --strict) and after a failed\n";
    text += "--send (1 with --strict); 128 + the signal's number after SIGINT, SIGTERM or\n";
    text += "SIGHUP (also with --strict). Outputs replace the earlier ones only when the run\n";
    text += "completes.\n";
    return text;
}

std::string VersionText() {
    // The version macro is joined to its neighbours as a string literal, so it has to be defined
    // as one.
    std::string text = "koble " KOBLE_VERSION "\n";
    text += Banner();
    text += '\n';
    text += "Copyright (c) 2026 The koble developers\n";
    text += "License: MIT <https://opensource.org/licenses/MIT>; there is no warranty.\n";
    text += "Report problems at <" KOBLE_ISSUES ">.\n";
    return text;
}

// Returns -1 when the run should go on, else the exit status to end with. The run's settings and
// legacy are filled only in the first case.
int ReadToolchainOptions(Run& run, const std::vector<std::string>& args, LegacyCommandLine& legacy) {
    Context& ctx = run.ctx;
    ParsedCommandLine parsed = ParseCommandLine(args);
    // Looked at before help and version, so a wrong option next to --help gives the error.
    if (!parsed.error.empty()) {
        WriteCommandLineError(ctx, parsed.error);
        return 1;
    }
    if (parsed.help || parsed.version) {
        // With both asked for, only the help is shown.
        ctx.console << (parsed.help ? HelpText() : VersionText());
        ctx.console.flush();
        // The flush comes first so that a failed write, such as to a full disk, has reached the
        // stream's state before it is tested.
        if (!ctx.console) FailIo("write", "console", ConsoleFailure(ctx.console));
        return 0;
    }

    // What is not understood: options that are none (a "/" switch that
    // names no file among them) and every name after the source.
    FileSystem& fs = FileSystemOf(ctx);
    // May be -1; each later use of the position tests for that or compares in a way that -1
    // matches no operand.
    const int source = FindSourceOperand(parsed.operands, fs);
    // An unknown option is warned about unless -Wno-unknown-option asks
    // otherwise; a second source always.
    const std::size_t unknownIndex = WarningIndex(Warning::UnknownOption);
    // True only after an explicit -Wno-unknown-option; when the warning was not named at all,
    // unknown options are still reported.
    const bool unknownSilenced = parsed.warningsNamed.test(unknownIndex) && !parsed.warningsNamedOn.test(unknownIndex);
    // Holds both wordings, because whether a problem is a warning or a refusal is decided after
    // all of them are collected.
    struct Problem {
        bool unknownOption;
        std::string warning;  // what the run does about it
        std::string error;    // why --strict refuses the run
    };
    std::vector<Problem> problems;
    for (const std::string& a : parsed.unknownOptions)
        problems.push_back({true, "unknown option '" + a + "' is ignored", "unrecognised option '" + a + "'"});
    for (std::size_t i = 0; i < parsed.operands.size(); ++i) {
        const Operand& o = parsed.operands[i];
        if (static_cast<int>(i) == source || o.text.empty()) continue;
        // An empty answer for this operand alone means that it was taken as a switch, not a name.
        // Behind "--" that question is not asked, and the operand is a second source name.
        if (!o.afterEndOfOptions && FindSourceParameter({o.text}, fs).empty())
            problems.push_back(
                {true, "unknown option '" + o.text + "' is ignored", "unrecognised option '" + o.text + "'"});
        else
            problems.push_back({false,
                                "a second source name, '" + o.text + "', is ignored (koble assembles one source)",
                                "a second source name, '" + o.text + "' (koble assembles one source)"});
    }
    if (source >= 0) {
        // The check is made on the name the source will be opened under, not on the text as typed.
        const SourceText name = SourceNameFor(parsed.operands[static_cast<std::size_t>(source)].text);
        const std::string reason = NotSourceTextReason(name.view(), fs);
        if (!reason.empty())
            problems.push_back({false,
                                "'" + std::string(name.view()) + "' does not look like a source text (" + reason +
                                    "); it is assembled as one",
                                "'" + std::string(name.view()) + "' is no source text: " + reason});
    }
    // Done before the --strict test, so silenced unknown options do not refuse a strict run
    // either.
    if (unknownSilenced)
        problems.erase(
            std::remove_if(problems.begin(), problems.end(), [](const Problem& p) { return p.unknownOption; }),
            problems.end());
    if (!problems.empty() && parsed.options.strict) {
        // Only the first problem is shown: unknown options come before surplus operands, and the
        // doubt about the source itself comes last.
        WriteCommandLineError(ctx, problems.front().error);
        return 1;
    }
    if (!problems.empty()) {
        // Given as the other warnings are, with their colour and count.
        parsed.options.warnings = true;
        // ResolveWarnings has already run, so the warning's bit is set directly; without
        // --warnings it would still be off.
        if (!unknownSilenced) parsed.options.enabledWarnings.set(unknownIndex);
    }

    // Quiet, the messages are shown on standard error only.
    if (parsed.options.quiet && parsed.options.diagnostics == DiagnosticsFormat::Legacy)
        parsed.options.diagnostics = DiagnosticsFormat::Gnu;
    // From here on parsed.options is moved from and must not be read; changes to the settings
    // belong above this line. The other members of parsed are still intact.
    run.toolchain = std::move(parsed.options);
    ctx.source.includeFolders = run.toolchain.includeFolders;
    // Any problem has set the warnings option above, and WantsReports has to answer true for it,
    // as the loop below uses run.reports without a test.
    if (run.toolchain.WantsReports()) {
        run.reports = std::make_unique<ToolchainObserver>(run.toolchain, ColorWanted(run.toolchain, run.environment),
                                                          CurrentFolder());
        // The run owns the reports; ctx only borrows the pointer, which must not outlive the run.
        ctx.diagnostics = run.reports.get();
    }
    // The problems wait until now because the reports need the final format and colour before they
    // can show anything.
    for (const Problem& p : problems) {
        if (p.unknownOption)
            Warn(ctx, run.reports->state, Warning::UnknownOption, SourceLocus{}, WithControlsEscaped(p.warning));
        else
            WriteDiagnostic(ctx, run.reports->state, SourceLocus{}, DiagnosticKind::Warning,
                            WithControlsEscaped(p.warning));
    }
    // Legacy options are passed on unread, for the caller to interpret.
    legacy.options = std::move(parsed.legacyOptions);
    // The name is given as typed, not as SourceNameFor made it for the check above; empty means
    // that no source was named.
    legacy.source = source < 0 ? std::string() : parsed.operands[static_cast<std::size_t>(source)].text;
    return -1;
}

}  // namespace koble
