// The label file of --debug-labels (.mlb): one "TYPE:ADDRESS:NAME[:COMMENT]"
// line per name, ADDRESS an offset into that memory: ROM labels as SnesPrgRom
// offsets into the headerless image, work RAM as SnesWorkRam, registers as
// SnesRegister (and save RAM as SnesSaveRam).
#pragma once

#include "core/context.h"
#include "core/statement_facts.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// Writes the file when --debug-labels asked for it: the labels (and with
// --debug-symbols-registers the constants at register and work-RAM
// addresses) that reach a memory, each with the comment of the line that
// defined it. Where several share a place only the first defined is a
// line, and the others are named in its comment. Within a run the file is
// handed to its transaction, outputs.
void WriteLabelFile(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs = nullptr);

}  // namespace koble
