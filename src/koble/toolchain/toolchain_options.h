// The options of the additions for today's toolchains (GNU long options,
// diagnostics for editors, warnings, include folders, the make depfile, the
// port device, the flash cartridge), as read from the command line. Everything is off by default,
// and then nothing of it changes a byte of the legacy console, ErrorListing
// or outputs.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flashlink/cartridge_options.h"
#include "toolchain/warning_catalogue.h"

namespace koble {

enum class DiagnosticsFormat : std::uint8_t { Legacy, Gnu, Json, Sarif };
// How columns are counted in diagnostics: display columns (a tab to the next
// multiple of 8, as GCC counts them by default) or bytes.
enum class ColumnUnit : std::uint8_t { Display, Byte };
enum class ColorMode : std::uint8_t { Auto, Always, Never };

struct ToolchainOptions {
    DiagnosticsFormat diagnostics = DiagnosticsFormat::Legacy;  // --diagnostics=
    std::string sarifFile;                                      // --diagnostics=sarif:FILE (empty: standard error)
    ColumnUnit columnUnit = ColumnUnit::Display;                // --diagnostics-column-unit=
    bool caret = true;                                          // --no-diagnostics-caret turns it off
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
    std::string outputFolder;                                   // --output-dir=
    bool phonyPrerequisites = false;                            // -MP
    std::vector<std::string> makeTargets;                       // -MT, in order
    bool quiet = false;                                         // --quiet, -q
    bool debugSymbolsRegisters = false;                         // --debug-symbols-registers
    std::optional<std::string> debugInfo;                       // --debug-info[=FILE], -g; empty: BASE.dbg
    std::string debugLabels;                                    // --debug-labels=
    std::string map;                                            // --map=
    std::string mapPicture;                                     // --map-picture=
    CartridgeOptions cartridge;                                 // --send=usb2snes and its options

    bool WantsDepfile() const { return !depfile.empty() || depfileBesideOutputs; }
    // Whether the messages of the assembly are reported beside the legacy lines.
    bool ModernDiagnostics() const { return diagnostics != DiagnosticsFormat::Legacy; }
    // Whether an output needs the facts of the writing pass (where each
    // statement's bytes went), which the reports' observer gathers.
    bool WantsStatementFacts() const {
        return debugInfo.has_value() || !debugLabels.empty() || !map.empty() || !mapPicture.empty();
    }
    // Whether a run needs the reports of the toolchain floor at all.
    // (--strict needs them for the errors of the passes before the last.)
    bool WantsReports() const {
        return ModernDiagnostics() || warnings || WantsDepfile() || WantsStatementFacts() || strict;
    }
    // Whether the reports need to see every statement, not only the errors.
    bool WantsEveryStatement() const {
        return ModernDiagnostics() || warnings || WantsDepfile() || WantsStatementFacts();
    }
};

}  // namespace koble
