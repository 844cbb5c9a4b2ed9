// What the reports of the long options keep during a run, beside the
// context: where the statement being handled stands, the files read, the
// warnings given, the register widths and the source lines read again for
// the columns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/statement_facts.h"
#include "toolchain/diagnostic_record.h"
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

// A statement's place kept for later: its file (ToolchainState::placeFiles),
// line and place among the line's statements. Its SourceLocus (the file's
// shown name, the column, the line as read) is worked out when a diagnostic
// needs it.
struct PlaceRef {
    std::uint32_t file = 0;
    std::int32_t line = 0;
    std::uint32_t statement = 0;
};

// An error of a pass before the final one, held until the final pass has
// shown whether it meets it again.
struct HeldError {
    int code = 0;
    Diagnostic record;     // as the modern channels give it
    bool settled = false;  // repeated by the final pass, or given
};

// Where an instruction of the final pass stands, and what its operand names:
// kept small, since every instruction has one; its place as a SourceLocus
// and its text are worked out only for the few a warning is about.
struct ProgramStatement {
    std::uint64_t ordinal = 0;  // among the final pass's statements
    PlaceRef place;
    // Mnemonic and operand as written ("REP #$20"), in ToolchainState::programText.
    std::size_t textAt = 0;
    std::uint16_t textSize = 0;
    std::uint16_t mnemonicSize = 0;  // the mnemonic as written, suffix included, at textAt
    // The operand when it is one symbol's name (it ends the text); 0: none.
    std::uint16_t targetSize = 0;
    bool targetIsLabel = false;  // that symbol was defined by a label
    std::int32_t targetValue = 0;
};

// A declaration in a comment ("; koble: a16 i8"), where it was written.
struct Declaration {
    RegisterWidth accumulator = RegisterWidth::Unknown;
    RegisterWidth index = RegisterWidth::Unknown;
    PlaceRef place;
    bool Any() const { return accumulator != RegisterWidth::Unknown || index != RegisterWidth::Unknown; }
};

// A statement whose object bytes lie in the 64 bytes of the ROM header and
// the vectors (offsets from the start of the ObjectFile).
struct HeaderOverlap {
    SourceLocus place;
    std::uint64_t ordinal = 0;
    std::string text;
    std::int64_t from = 0;
    std::int64_t to = 0;  // behind the last byte
};

struct ToolchainState {
    ToolchainOptions options;
    bool color = false;         // diagnostics coloured (decided at start-up)
    std::string currentFolder;  // for the names in diagnostics and the depfile
    StatementPlace place;

    // Every source and binary file read, by the name it was opened with, in
    // the order first read (kept only for a depfile).
    std::vector<std::string> filesRead;
    std::unordered_set<std::string> filesReadSet;

    // Warnings: how many were given, and which were given already (a file
    // included twice is warned about once).
    int warningsGiven = 0;
    int errorWarningsGiven = 0;  // of those, the ones -Werror=NAME names
    std::unordered_set<std::string> warned;
    // The include depth at which a file was found including itself (0: none).
    int selfIncludeDepth = 0;
    // Files scanned for a byte-order mark and long lines.
    std::unordered_set<std::string> scannedFiles;
    // Statement checks (numbers, the program's instructions, names, the
    // header area) run in the final pass.
    bool checkStatements = false;
    // The instructions of the final pass in source order, for the register
    // widths and the far calls; after the pass, the widths in force at each
    // (programInfo[i] says where instruction i stands).
    std::vector<TrackedInstruction> program;
    std::vector<ProgramStatement> programInfo;
    std::string programText;                    // the texts of programInfo, one after another
    std::vector<Declaration> declarationsUsed;  // per instruction (none: Any() false)
    // The lines the last pass before the final one read: room for as many
    // instructions is made before the final pass (a line holds one, mostly).
    std::size_t earlierPassLines = 0;
    std::shared_ptr<const WidthResults> widths;  // null: not tracked
    WidthMemo* widthMemo = nullptr;              // the last run's, when a caller keeps one
    // A declaration in a comment waits for the next instruction.
    Declaration pendingDeclaration;
    std::string declarationFile;  // the line last read for one
    std::int32_t declarationLine = 0;
    // Names of 18 characters and more, by the symbol they make, as first met;
    // the pairs already warned about.
    std::unordered_map<std::string, std::pair<std::string, SourceLocus>> longNames;
    std::unordered_set<std::string> clashingPairs;
    // Where the ObjectFile stood when the statement began; the statements
    // whose bytes lie where the ROM header goes.
    std::int64_t objectAtStatement = 0;
    std::uint64_t statementOrdinal = 0;  // statements of the final pass so far
    std::vector<HeaderOverlap> headerOverlaps;

    // Errors of the passes before the final one, by place (file, line,
    // statement), in the order met; how many were given in the end.
    std::unordered_map<std::string, std::vector<HeldError>> heldErrors;
    std::vector<std::string> heldOrder;
    std::unordered_set<std::int32_t> heldLines;  // the line numbers of those places
    int earlierPassErrors = 0;
    // Where each symbol was first defined in this pass (for the note of a
    // redefinition), by its name as the symbol table keeps it.
    std::unordered_map<std::string, PlaceRef> firstDefinitions;
    // The files of the places kept, by the names they were opened with.
    std::vector<std::string> placeFiles;

    // The names diagnostics show, by the name each file was opened with.
    std::unordered_map<std::string, std::string> shownNames;
    // Source files read again for the columns of diagnostics.
    struct CachedLines {
        std::string text;                 // the DOS text of the file
        std::vector<std::size_t> starts;  // where each line begins
    };
    std::unordered_map<std::string, CachedLines> lineCache;
    // The file last asked for (most statements ask for the one before them).
    std::string lastLinesName;
    const CachedLines* lastLines = nullptr;

    // Every diagnostic given, in order, for the JSON and SARIF writers (which
    // print them all at the end of the run) and for whoever reads them after
    // the run; kept only for those formats or when keepDiagnostics is set.
    std::vector<Diagnostic> diagnostics;
    bool keepDiagnostics = false;
    // The JSON array or SARIF log has been written.
    bool diagnosticsWritten = false;
    // Told of each diagnostic as it is given (for a caller that reports them
    // its own way); may be empty.
    std::function<void(const Diagnostic&)> listener;
    // Whether the GNU lines are written (a listener may take them all instead).
    bool gnuLines = true;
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
