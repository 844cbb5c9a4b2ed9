// The options of the additions for today's toolchains (GNU long options,
// diagnostics for editors, warnings, include folders, the make depfile, the
// port device), as read from the command line. Everything is off by default,
// and then nothing of it changes a byte of the legacy console, ErrorListing
// or outputs.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolchain/warning_catalogue.h"

namespace koble {

enum class DiagnosticsFormat : std::uint8_t { Legacy, Gnu };
enum class ColorMode : std::uint8_t { Auto, Always, Never };

struct ToolchainOptions {
    DiagnosticsFormat diagnostics = DiagnosticsFormat::Legacy;  // --diagnostics=
    ColorMode color = ColorMode::Auto;                          // --color=
    bool strict = false;                                        // --strict
    std::vector<std::string> includeFolders;                    // -I, --include-dir=
    std::string depfile;                                        // --depfile=
    bool depfileBesideOutputs = false;                          // -MD: BASE.d
    bool warnings = false;                                      // a warning is on
    std::bitset<WarningCatalogue.size()> enabledWarnings;       // --warnings[=...], -W...
    bool warningsAreErrors = false;                             // --warnings=error, -Werror
    std::bitset<WarningCatalogue.size()> errorWarnings;         // -Werror=NAME
    std::string port;                                           // --port=
    std::optional<std::string> sfc;                             // --sfc[=FILE]; empty: BASE.sfc
    std::string debugSymbols;                                   // --debug-symbols=
    bool debugSymbolsAll = false;                               // --debug-symbols-all

    bool WantsDepfile() const { return !depfile.empty() || depfileBesideOutputs; }
    // Whether a run needs the reports of the toolchain floor at all.
    bool WantsReports() const { return diagnostics == DiagnosticsFormat::Gnu || warnings || WantsDepfile(); }
};

}  // namespace koble
