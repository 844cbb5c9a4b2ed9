// The command line beyond the seven legacy options. Two constant tables, one
// of long options and one of short ones, so that a new option is one row
// (and, when it takes a value, one function). The legacy parser then sees
// the legacy option words and the source alone, so an old command line keeps
// its meaning; a parameter that is not understood is reported, never
// dropped in silence.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "toolchain/toolchain_options.h"

namespace koble {

// A parameter that is no option: a source name, or (beginning with "/") a
// DOS switch unless it names an existing file. After "--" every parameter
// is taken as a name as it stands.
struct Operand {
    std::string text;
    bool afterEndOfOptions = false;
};

// What a parse gives besides the options themselves.
struct ParsedCommandLine {
    ToolchainOptions options;
    bool help = false;
    bool version = false;
    std::vector<std::string> legacyOptions;   // the legacy words (-l, -$, ...) for ReadOptions
    std::vector<Operand> operands;            // in order
    std::vector<std::string> unknownOptions;  // one-letter options that are none, in order
    std::string error;                        // an option given wrongly: the one line to report
    // The warning options as given, resolved when the parse ends: a warning
    // named on its own (-WNAME, -Wno-NAME, NAME in a list) keeps the last
    // such setting; the others follow --warnings, all and -Wall.
    bool allWarnings = false;
    std::bitset<WarningCatalogue.size()> warningsNamed;
    std::bitset<WarningCatalogue.size()> warningsNamedOn;
};

// How an option takes its value. Required: "--name=VALUE" or "--name VALUE"
// ("-X VALUE" or "-XVALUE" for a short one); Optional: only "--name=VALUE";
// Attached (short options only): only "-XVALUE", never the next word.
enum class OptionValue : std::uint8_t { None, Required, Optional, Attached };

// Takes the value (empty when none was given); false with error set ("needs
// ..." or "takes ...", without the option's name, which the caller adds)
// when the value is not one the option takes.
using ApplyOption = bool (*)(ParsedCommandLine& parsed, std::string_view value, std::string& error);

// One long option: "--name", "--name=VALUE", "--name VALUE".
struct LongOption {
    std::string_view name;
    OptionValue value;
    std::string_view valueName;    // for --help
    std::string_view description;  // for --help
    ApplyOption apply;
};

// One short option. A null apply marks a legacy word, handed on to ReadOptions.
struct ShortOption {
    std::string_view name;  // "-I", "-MD"
    OptionValue value;
    std::string_view helpName;     // as --help shows it
    std::string_view description;  // for --help
    ApplyOption apply;
};

// Parses the parameters; never reports anything.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Whether the run's console is to show nothing (--quiet, but not beside
// --help or --version).
bool QuietWanted(const std::vector<std::string>& args);

// What the legacy set-up goes on with.
struct LegacyCommandLine {
    std::vector<std::string> options;  // the legacy option words
    std::string source;                // the source parameter as found, or empty
};

// Start-up of the additions, before the banner: parses, reports a wrong
// option, --help and --version, decides on colour and reports what the
// command line holds that is not understood (a warning, an error under
// --strict). Returns -1 to go on, with legacy set, or the exit status to end
// with.
int ReadToolchainOptions(Run& run, const std::vector<std::string>& args, LegacyCommandLine& legacy);

// The source parameter among the operands: the first not beginning with "/",
// or one that does and names an existing file (an absolute path); its index,
// or -1.
int FindSourceOperand(const std::vector<Operand>& operands, FileSystem& fs);

// The --help text, one line per option, legacy options included, within 80 columns.
std::string HelpText();
// The --version text: program name and version, the first banner line, the licence.
std::string VersionText();

}  // namespace koble
