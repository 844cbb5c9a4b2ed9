// The additions at both ends of a run: after the options are read (the
// warning about the base name, the depfile's name) and after the passes
// (the depfile, the exit status of --strict).
#pragma once

#include <string_view>

#include "driver/run.h"

namespace koble {

// After ReadOptions derived the output names from baseName.
void AfterReadOptions(Run& run, std::string_view baseName);

// After the passes ended with status: stages the depfile among the run's
// outputs after a completed run (renamed with them by KeepOutputs) and
// returns the exit status, 1 under --strict when pass 3 counted errors,
// -s did not send the image or a warning was given under --warnings=error.
int FinishRun(Run& run, int status);

}  // namespace koble
