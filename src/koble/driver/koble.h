// The assembler as a library call: one whole run of koble.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace koble {

class FileSystem;
class PortLayer;

// Runs koble with the program parameters (without the program name).
// Console text goes to console, run-time errors to errors. port replaces the
// real parallel port (tests). Returns the exit status: 0, 1, 2 after a
// run-time input/output error, or 128 + the signal's number when a signal
// stopped the copier transfer. Outputs take their final names only at the
// end (driver/run.h, KeepOutputs). rememberResults false makes every pass
// work out every statement anew (tests compare the two). files (tests)
// replaces the kernel's file system for what the run reads: sources and
// binaries.
int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
             PortLayer* port = nullptr, bool rememberResults = true, FileSystem* files = nullptr);

}  // namespace koble
