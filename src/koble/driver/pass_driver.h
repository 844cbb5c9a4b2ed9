// The pass driver: start address, three passes, the output steps and the run report.
#pragma once

#include "core/context.h"
#include "driver/run.h"

namespace koble {

// 0: ORG found and evaluated; 1: no ORG statement; 2: ORG operand not evaluable,
// or its value outside the 24-bit address space.
int FindStartAddress(Context& ctx);
// Runs everything after set-up; returns the exit status (0, or 1 after a fatal stop).
int RunPasses(Run& run);

}  // namespace koble
