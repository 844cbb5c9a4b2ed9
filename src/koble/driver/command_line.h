// The command line beyond the seven legacy options: the GNU long options
// (one constant table, so that a new option is one row and one function),
// -I and -MD, --help and --version. The legacy parser then sees the
// parameters without these, so an old command line keeps its meaning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "toolchain/toolchain_options.h"

namespace koble {

// What a parse gives besides the options themselves.
struct ParsedCommandLine {
    ToolchainOptions options;
    bool help = false;
    bool version = false;
    std::vector<std::string> legacyArgs;      // for FindSourceParameter and ReadOptions
    // Parameters that look like options and are none, in order; a "/" one
    // may still turn out to be the source (an absolute path).
    std::vector<std::string> unknownOptions;
    std::string error;                        // a new option given wrongly
};

enum class OptionValue : std::uint8_t { None, Required, Optional };

// One long option: "--name", "--name=VALUE" or "--name[=VALUE]".
struct LongOption {
    std::string_view name;
    OptionValue value;
    std::string_view valueName;    // for --help
    std::string_view description;  // for --help
    // Takes the value (empty when none was given); false with error set
    // when the value is not one the option takes. Null for an option that
    // is handed on with the legacy parameters to the reader that checks and
    // applies it (the emulator outputs, driver/output_options.h).
    bool (*apply)(ParsedCommandLine& parsed, std::string_view value, std::string& error);
};

// Parses the parameters; never reports anything.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// Start-up of the additions, before the banner: parses, reports a wrong
// option, --help and --version, decides on colour and gives the warnings
// about the command line. Returns -1 to go on, with legacyArgs set, or the
// exit status to end with.
int ReadToolchainOptions(Run& run, const std::vector<std::string>& args, std::vector<std::string>& legacyArgs);

// The --help text, one line per option, legacy options included.
std::string HelpText();
// The --version text: program name and version, then the first banner line.
std::string VersionText();

}  // namespace koble
