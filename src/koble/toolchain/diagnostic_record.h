// One diagnostic as every writer sees it: the GNU lines, the JSON array and
// the SARIF log of --diagnostics= are all printed from these records, and
// whoever else reports on a run (an editor's server) reads the same ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koble {

enum class DiagnosticKind : std::uint8_t { Error, Warning, Note };

// A place in a source file: the file by its display name, a 1-based line
// and the bytes at fault. Columns count bytes of the line as read (a tab is
// one); the writers turn them into display columns when asked to. An empty
// file stands for the command line ("koble: ...").
struct SourceLocus {
    std::string file;
    std::int32_t line = 0;
    std::int32_t column = 0;     // first byte at fault, 1-based (0: none known)
    std::int32_t endColumn = 0;  // last byte at fault, 1-based; 0 or below column: the column alone
    std::string lineText = {};   // the line as read, without its line end; empty: not shown

    std::int32_t LastColumn() const { return endColumn >= column ? endColumn : column; }
};

struct Diagnostic {
    DiagnosticKind kind = DiagnosticKind::Error;
    // The rule: the catalogue's name of the message ("symbol-missing") or the
    // warning's name ("long-line"); empty for a note.
    std::string rule;
    // The legacy code and class of an error (0: none, e.g. a warning).
    int code = 0;
    int errorClass = 0;
    // The option that controls it, as GCC names it ("-Wlong-line"); empty: none.
    std::string option;
    std::string message;
    SourceLocus locus;
    // The INCSRC statements that led to locus.file, innermost first.
    std::vector<SourceLocus> includedFrom = {};
    // Related places: the first definition, the REP/SEP that set a width.
    std::vector<Diagnostic> children = {};
};

}  // namespace koble
