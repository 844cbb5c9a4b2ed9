// One run of a program for the language server: the command line's set-up
// and three passes (driver/analysis_run.h) with an observer that keeps the
// facts of the final pass and turns the GNU diagnostics of the long options
// into diagnostics with codes and related places.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "lsp/program_facts.h"
#include "toolchain/width_tracker.h"

namespace koble {

// What a program's last run leaves for its next one: its register widths,
// and how many statements and bytes of fields it kept (room for as many is
// made at once).
struct LastRun {
    WidthMemo widths;
    std::size_t statements = 0;
    std::size_t fieldBytes = 0;
};

// Assembles the program that args name (mainPath is its main source,
// absolute); nothing when cancel was set while it ran. last (may be null)
// holds what the program's last run left, and then what this one leaves.
std::optional<ProgramFacts> AssembleProgram(const std::vector<std::string>& args, const std::string& mainPath,
                                            FileSystem& files, const std::atomic<bool>& cancel,
                                            LastRun* last = nullptr);

}  // namespace koble
