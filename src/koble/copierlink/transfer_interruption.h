// A copier transfer stopped by SIGINT, SIGTERM or SIGHUP: the signal is
// only recorded while the transfer runs (platform/run_signals.h); the
// transfer then breaks off at the next byte, the control lines get back the
// levels they had before it, the port is released, and the run ends with
// "File transfer interrupted." and the status 128 + the signal's number.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace koble {

class PortLayer;

constexpr const char* MessageTransferInterrupted = "File transfer interrupted.";

// True once a signal asked the transfer to stop.
bool TransferInterrupted();

// Remembers the control register when the transfer begins, and writes it
// back when the transfer was interrupted.
class ControlLinesKeeper {
public:
    explicit ControlLinesKeeper(PortLayer& port);
    ~ControlLinesKeeper();
    ControlLinesKeeper(const ControlLinesKeeper&) = delete;
    ControlLinesKeeper& operator=(const ControlLinesKeeper&) = delete;

private:
    PortLayer& port_;
    std::uint8_t control_;
};

// After the port is released: when a signal came, writes the message and
// ends the run (throws RunInterrupted).
void EndInterruptedTransfer(Context& ctx);

}  // namespace koble
