// The writers of the diagnostic records: GNU lines (with the source line and
// caret, the include chain and the notes) as each record is given, and the
// JSON array and the SARIF log of --diagnostics=json and =sarif at the end of
// the run. Standard error or the SARIF file only; never the console or the
// ErrorListing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "toolchain/diagnostic_record.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// The 1-based display column of the byte at byteColumn of line: a tab goes
// on to the next multiple of tabStop, a UTF-8 character counts once, any
// other byte once; past the end of the line each byte counts once.
std::int32_t DisplayColumn(std::string_view line, std::int32_t byteColumn, int tabStop = 8);
// The 1-based column in Unicode code points (a tab counts once), as SARIF counts.
std::int32_t CodePointColumn(std::string_view line, std::int32_t byteColumn);
// The column of locus's first (or, with last, last) byte in unit.
std::int32_t ColumnIn(const SourceLocus& locus, ColumnUnit unit, bool last = false);

// Gives a diagnostic: written at once as GNU lines, or kept for the JSON and
// SARIF writers; told to the state's listener either way.
void EmitDiagnostic(Context& ctx, ToolchainState& tc, Diagnostic d);

// The GNU lines of a record (with the caret when the options ask for it).
std::string GnuText(ToolchainState& tc, const Diagnostic& d);
// The JSON array of the records, in the layout of GCC's -fdiagnostics-format=json.
std::string JsonText(const std::vector<Diagnostic>& records, ColumnUnit unit);
// The SARIF 2.1.0 log of the records; currentFolder (absolute) is what
// relative file names are relative to.
std::string SarifText(const std::vector<Diagnostic>& records, std::string_view currentFolder, bool executionSuccessful);

// At the end of a run (completed or not): writes the JSON array or the
// SARIF log of everything given. A SARIF file that cannot be written is a
// run-time error.
void FinishDiagnostics(Context& ctx, ToolchainState& tc, bool executionSuccessful);

}  // namespace koble
