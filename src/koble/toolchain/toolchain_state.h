// What the reports of the long options keep during a run, beside the
// context: where the statement being handled stands, the files read, the
// warnings given, the register widths and the source lines read again for
// the columns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolchain/diagnostic_record.h"
#include "core/statement_facts.h"
#include "toolchain/toolchain_options.h"
#include "toolchain/width_tracker.h"

namespace koble {

// Where the statement being handled stands: the file that holds its line
// (by include depth), the line's number in that file and the statement's
// place among the line's statements. Told by the statement loop.
struct StatementPlace {
    int depth = 0;
    std::int32_t line = 0;
    std::uint32_t statement = 0;
};

struct ToolchainState {
    ToolchainOptions options;
    bool color = false;               // diagnostics coloured (decided at start-up)
    std::string currentFolder;        // for the names in diagnostics and the depfile
    StatementPlace place;

    // Every source and binary file read, by the name it was opened with, in
    // the order first read (kept only for a depfile).
    std::vector<std::string> filesRead;
    std::unordered_set<std::string> filesReadSet;

    // Warnings: how many were given, and which were given already (a file
    // included twice is warned about once).
    int warningsGiven = 0;
    int errorWarningsGiven = 0;    // of those, the ones -Werror=NAME names
    std::unordered_set<std::string> warned;
    // The include depth at which a file was found including itself (0: none).
    int selfIncludeDepth = 0;
    // Files scanned for a byte-order mark and long lines.
    std::unordered_set<std::string> scannedFiles;
    // Statement checks (numbers, register widths) run in passes 2 and 3.
    bool checkStatements = false;
    WidthTracker widths;

    // Source files read again for the columns of diagnostics.
    struct CachedLines {
        std::string text;                // the DOS text of the file
        std::vector<std::size_t> starts; // where each line begins
    };
    std::unordered_map<std::string, CachedLines> lineCache;

    // Every diagnostic given, in order, for the JSON and SARIF writers (which
    // print them all at the end of the run) and for whoever reads them after
    // the run; kept only for those formats or when keepDiagnostics is set.
    std::vector<Diagnostic> diagnostics;
    bool keepDiagnostics = false;
    // Told of each diagnostic as it is given (for a caller that reports them
    // its own way); may be empty.
    std::function<void(const Diagnostic&)> listener;
    // The include chain of the last GNU line, which "In file included from"
    // is written for only when it changes.
    std::vector<SourceLocus> lastIncludeChain;
    bool anyGnuLine = false;
    // The facts of the writing pass, when an output needs them (null: not
    // gathered), and where the statement being handled began.
    StatementFacts* facts = nullptr;
    std::uint64_t statementOffset = 0;
    std::int32_t statementAddress = 0;
};

}  // namespace koble
