// A copier transfer stopped by SIGINT, SIGTERM or SIGHUP: the signal is
// only recorded while the transfer runs (platform/run_signals.h); the
// transfer then breaks off at the next byte, the control lines get back the
// levels they had before it (as after every transfer), the port is
// released, and the run ends with "File transfer interrupted." and the
// status 128 + the signal's number.
#pragma once

#include <cstdint>

#include "core/context.h"

namespace koble {

class PortLayer;

constexpr const char* MessageTransferInterrupted = "File transfer interrupted.";

// True once a signal asked the transfer to stop.
bool TransferInterrupted();

// Remembers the control register as found before the readiness test, and
// writes it back once at the end of every transfer, sent, broken off or
// interrupted, so that the strobe line is not left at the level of an odd
// byte count. The write is made even when the value is the one there (that
// changes no line). Without a transfer (the copier never got ready) the
// register is left untouched, unless a signal came.
class ControlLinesKeeper {
public:
    explicit ControlLinesKeeper(PortLayer& port);
    ~ControlLinesKeeper();
    ControlLinesKeeper(const ControlLinesKeeper&) = delete;
    ControlLinesKeeper& operator=(const ControlLinesKeeper&) = delete;

    // The copier was ready: from here on the strobe may change.
    void TransferBegins() { transferBegun_ = true; }

private:
    PortLayer& port_;
    std::uint8_t control_;
    bool transferBegun_ = false;
};

// After the port is released: when a signal came, writes the message and
// ends the run (throws RunInterrupted).
void EndInterruptedTransfer(Context& ctx);

}  // namespace koble
