#include "driver/koble.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "core/console_failure.h"
#include "core/run_error.h"
#include "driver/pass_driver.h"
#include "driver/run.h"
#include "driver/run_outcome.h"
#include "driver/setup.h"
#include "encoder/operand.h"
#include "platform/run_signals.h"

namespace koble {

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, PortLayer* port,
             bool rememberResults, FileSystem* files) {
    return RunKoble(args, console, errors, RunEnvironment{}, port, rememberResults, files);
}

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
             const RunEnvironment& env, PortLayer* port, bool rememberResults, FileSystem* files) {
    RunSignals signals;
    try {
        auto run = std::make_unique<Run>(console, errors, port, rememberResults);
        run->environment = env;
        // The preparing workers work the operand forms out ahead of the encoders.
        run->ctx.source.analyzeOperand = &AnalyzeOperand;
        run->files = std::make_unique<FolderListingMemo>(files ? *files : SystemFileSystem());
        run->ctx.source.fileSystem = run->files.get();
        int status = StartUp(*run, args);
        // An emulator output refused after a completed assembly: the other
        // outputs are kept, and the refusal is the run's run-time error.
        std::optional<OutputRefused> refused;
        const bool passesRan = status < 0;
        if (passesRan) {
            try {
                status = RunPasses(*run);
            } catch (const OutputRefused& e) {
                refused = e;
                status = 0;
            }
        }
        // The exit status (--strict) after the passes; the depfile joins the
        // outputs only when the run completed. What is kept follows the
        // run's own status.
        int exitStatus = status;
        if (passesRan && !refused) exitStatus = FinishRun(*run, status);
        // The console is checked before any output takes its final name.
        FinishConsole(console);
        KeepOutputs(*run, status);
        if (refused) throw *refused;
        return exitStatus;
    } catch (const RunInterrupted& e) {
        console.flush();
        return 128 + e.SignalNumber();
    } catch (const RuntimeIoError& e) {
        console.flush();
        errors << "koble: runtime error: " << e.whatFailed << ": " << e.fileName << ": " << e.reason << '\n';
        errors.flush();
        return 2;
    } catch (const std::bad_alloc&) {
        console.flush();
        errors << "koble: runtime error: memory: out of memory\n";
        errors.flush();
        return 2;
    } catch (const std::exception& e) {
        // A safety net: no input is known to get here.
        console.flush();
        errors << "koble: runtime error: internal: " << e.what() << '\n';
        errors.flush();
        return 2;
    }
}

}  // namespace koble
