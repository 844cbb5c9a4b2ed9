/*
 * Acts on a signal recorded during a copier transfer: restores the port's control register from a
 * destructor and, in a separate later step, turns the signal into a RunInterrupted exception.
 */
#include "copierlink/transfer_interruption.h"

#include "platform/port_layer.h"
#include "platform/run_signals.h"

namespace koble {

bool TransferInterrupted() { return DeferredSignal() != 0; }

ControlLinesKeeper::ControlLinesKeeper(PortLayer& port) : port_(port), control_(port.ReadControl()) {}

ControlLinesKeeper::~ControlLinesKeeper() {
    // The keeper holds only a reference, so the port must outlive it.
    if (transferBegun_ || TransferInterrupted()) port_.WriteControl(control_);
}

void EndInterruptedTransfer(Context& ctx) {
    const int signalNumber = DeferredSignal();
    if (signalNumber == 0) return;
    ctx.console << MessageTransferInterrupted << '\n';
    throw RunInterrupted(signalNumber);
}

}  // namespace koble
