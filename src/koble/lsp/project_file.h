// The project file of the language server, koble.toml in the workspace's
// folder: which file is the main source and with which options it is
// assembled. A small subset of TOML: "key = value" lines, values a quoted
// string or a list of them in [ ], "#" comments.
//
//   main = "src/game.asm"          # the main source (else: each open file no other includes)
//   include-dir = ["inc", "gfx"]   # -I folders, in order
//   warnings = "all,no-number"     # as --warnings=; "none" switches them off
//   options = ["-f"]               # any other command-line parameters
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koble {

struct ProjectSettings {
    bool found = false;  // a project file was read
    std::string folder;  // where it lies (names in it are relative to it)
    std::string main;    // absolute, or empty
    std::vector<std::string> includeFolders;
    std::string warnings = "all";  // the value of --warnings=, empty for none
    std::vector<std::string> options;
    std::vector<std::string> problems;  // lines that could not be read, with their numbers
};

// Reads the settings from text of a project file that lies in folder.
ProjectSettings ReadProjectSettings(std::string_view text, const std::string& folder);

// The command-line parameters of a run of mainSource with settings.
std::vector<std::string> ProgramParameters(const ProjectSettings& settings, const std::string& mainSource);

}  // namespace koble
