// Helpers of the robustness tests: reading the ErrorListing by pass and
// running koble in a child process (as an unprivileged user, or under a
// watchdog and a file size limit).
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace koble_test {

std::string Repeat(const std::string& piece, std::size_t times);

// The report lines a run ends with, as they reach the ErrorListing.
std::vector<std::string> Report(const std::string& range, int lines, int statements, int symbols, int errors);

// The last n lines of text.
std::vector<std::string> LastLines(const std::string& text, std::size_t n);

// Status of RunUnprivileged when the child could not become nobody.
constexpr int kCannotDropPrivileges = 99;

// Runs koble in dir as the user nobody when the tests run as root, so that a
// file without read permission really cannot be opened. The folder is made
// writable for everyone, since the run creates its outputs there.
RunResult RunUnprivileged(const TempDir& dir, const std::vector<std::string>& args);

// Runs koble in dir in a child process that a watchdog ends after 30 s, so
// that a run that would never end fails the test instead. A file size limit
// (when not 0) makes a run that writes without end fail its write instead.
RunResult RunWithWatchdog(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileSizeLimit = 0);

}  // namespace koble_test
