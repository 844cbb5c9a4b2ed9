// The debug-symbol file (--debug-symbols=FILE) in the [labels] format that
// SNES debuggers load: "bb:aaaa NAME" per symbol, sorted by address.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/context.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h

// One line: bank and address of the value's low 24 bits in lower-case hex,
// a blank, the name.
std::string DebugSymbolLine(std::int32_t value, std::string_view name);

// Writes the file when --debug-symbols asked for it: in [labels] the symbols
// last defined by a label field (and with --debug-symbols-registers the
// constants at register and work-RAM addresses), by address; where several
// share an address, the first defined is the line and the others follow as
// "; alias" comment lines. With --debug-symbols-all the = and EQU constants
// follow in [definitions] ("vvvvvvvv NAME", in the order first defined; no
// section without constants). Within a run the file is handed
// to its transaction, outputs.
void WriteDebugSymbolFile(Context& ctx, OutputTransaction* outputs = nullptr);

}  // namespace koble
