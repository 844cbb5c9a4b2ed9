// The symbol file written with -$.
#pragma once

#include "core/context.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// Within a run the file is handed to its transaction, outputs.
void WriteSymbolFile(Context& ctx, OutputTransaction* outputs = nullptr);

}  // namespace koble
