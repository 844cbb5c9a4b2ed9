// --send=usb2snes at the end of a run: after the outputs took their final
// names, so that a failed transfer leaves them complete.
#pragma once

#include "driver/run.h"

namespace koble {

// With --send, the emulator image is written even when --sfc (or -o) was
// not given: BASE.sfc.
void AddImageForCartridge(Run& run);

// After a completed run with the status exitStatus: without --send nothing;
// after assembly errors only the message that nothing is sent; else the
// transfer. Returns the run's exit status: 2 after a failed transfer (1
// under --strict, as for -s), else exitStatus.
int SendToCartridgeAfterRun(Run& run, int exitStatus);

}  // namespace koble
