/*
 * Adds the flash cartridge transfer to a run: one function makes sure an image is asked for, the
 * other sends it and settles the exit status. The first has to act before the outputs are chosen.
 */
#include "driver/cartridge_step.h"

#include "core/console_failure.h"
#include "flashlink/cartridge_send.h"

namespace koble {

namespace {

constexpr const char* MessageIgnoring = "Ignoring usb2snes send due to errors.";

}  // namespace

void AddImageForCartridge(Run& run) {
    // A present but empty name stands for BASE.sfc; a name the user gave is kept.
    if (run.toolchain.cartridge.send && !run.toolchain.sfc) run.toolchain.sfc = std::string();
}

int SendToCartridgeAfterRun(Run& run, int exitStatus) {
    const CartridgeOptions& options = run.toolchain.cartridge;
    if (!options.send) return exitStatus;
    Context& ctx = run.ctx;
    if (ctx.source.ErrorCount != 0) {
        ctx.console << MessageIgnoring << '\n';
        FinishConsole(ctx.console);
        return exitStatus;
    }
    CartridgeSendContext send{ctx.console, ctx.errors};
    send.errorsIsTerminal = run.environment.errorsIsTerminal;
    send.environmentUrl = run.environment.usb2snes;
    send.link = run.cartridgeLink;
    const bool sent = SendToCartridge(options, ctx.run.options.sfcFileName, send);
    // The console is finished before the result is looked at, so both outcomes get it.
    FinishConsole(ctx.console);
    if (sent) return exitStatus;
    return run.toolchain.strict ? 1 : 2;
}

}  // namespace koble
