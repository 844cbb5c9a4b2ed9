// The source-level debug information of --debug-info (dbginfo 2.0, the text
// format with one record a line that SNES debuggers read): the source files,
// one segment per 32 KB bank of the emulator image (and one per run of code
// assembled for another address than where it sits, a BASE block), a span
// per statement that placed bytes, a line record per source line, the
// symbols with the lines that define and use them.
#pragma once

#include "core/context.h"
#include "core/statement_facts.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// Writes the file when --debug-info asked for it, from the facts of the
// writing pass. Within a run the file is handed to its transaction, outputs.
void WriteDebugInfoFile(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs = nullptr);

}  // namespace koble
