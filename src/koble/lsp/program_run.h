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

namespace koble {

struct WidthMemo;

// Assembles the program that args name (mainPath is its main source,
// absolute); nothing when cancel was set while it ran. widths (may be null)
// holds the register widths of the program's last run, and then this one's.
std::optional<ProgramFacts> AssembleProgram(const std::vector<std::string>& args, const std::string& mainPath,
                                            FileSystem& files, const std::atomic<bool>& cancel,
                                            WidthMemo* widths = nullptr);

}  // namespace koble
