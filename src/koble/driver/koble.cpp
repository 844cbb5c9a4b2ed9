#include "driver/koble.h"

#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <streambuf>

#include "core/console_failure.h"
#include "core/messages.h"
#include "core/run_error.h"
#include "driver/cartridge_step.h"
#include "driver/command_line.h"
#include "driver/pass_driver.h"
#include "driver/run.h"
#include "driver/run_outcome.h"
#include "driver/setup.h"
#include "encoder/operand.h"
#include "platform/run_signals.h"
#include "toolchain/diagnostic_writer.h"
#include "toolchain/toolchain_observer.h"

namespace koble {

namespace {

std::string RuntimeErrorText(const RuntimeIoError& e) {
    return "runtime error: " + e.whatFailed + ": " + e.fileName + ": " + e.reason;
}

// Under --diagnostics=json and =sarif the run-time error is one more record
// of the array or log, which is written now; false when it is to be written
// as a line.
bool ReportRuntimeError(Run& run, const std::string& text) {
    if (!run.reports) return false;
    ToolchainState& tc = run.reports->state;
    const DiagnosticsFormat format = tc.options.diagnostics;
    // After the array or log was written (an output refused at the end), the line follows it.
    if (tc.diagnosticsWritten) return false;
    if (format != DiagnosticsFormat::Json && format != DiagnosticsFormat::Sarif) return false;
    Diagnostic d;
    d.rule = std::string(RuntimeErrorRule().rule);
    d.message = text;
    tc.diagnostics.push_back(std::move(d));
    try {
        FinishDiagnostics(run.ctx, tc, false);
    } catch (const RuntimeIoError&) {
        // The SARIF file itself failed: the line says so.
        return false;
    }
    return true;
}

// The console of --quiet: takes everything and shows nothing.
class DiscardingBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class DiscardingStream : public std::ostream {
public:
    DiscardingStream() : std::ostream(&buffer_) {}

private:
    DiscardingBuffer buffer_;
};

}  // namespace

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, PortLayer* port,
             bool rememberResults, FileSystem* files) {
    return RunKoble(args, console, errors, RunEnvironment{}, port, rememberResults, files);
}

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
             const RunEnvironment& env, PortLayer* port, bool rememberResults, FileSystem* files) {
    RunSignals signals;
    // Whether a run-time error went into the array or log of --diagnostics=json or =sarif.
    bool runtimeErrorReported = false;
    try {
        DiscardingStream hidden;
        auto run = std::make_unique<Run>(QuietWanted(args) ? hidden : console, errors, port, rememberResults,
                                         env.checkReplays);
        try {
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
            if (run->reports) FinishDiagnostics(run->ctx, run->reports->state, passesRan && status == 0 && !refused);
            // The console and standard error are checked before any output
            // takes its final name.
            FinishConsole(console);
            FinishConsole(errors, kStandardErrorName);
            KeepOutputs(*run, status);
            if (refused) throw *refused;
            // The flash cartridge is sent the image as kept.
            if (passesRan && status == 0) exitStatus = SendToCartridgeAfterRun(*run, exitStatus);
            return exitStatus;
        } catch (const RuntimeIoError& e) {
            // While the run's reports are still there.
            runtimeErrorReported = ReportRuntimeError(*run, RuntimeErrorText(e));
            throw;
        }
    } catch (const RunInterrupted& e) {
        console.flush();
        return 128 + e.SignalNumber();
    } catch (const RuntimeIoError& e) {
        console.flush();
        if (!runtimeErrorReported) {
            errors << "koble: " << RuntimeErrorText(e) << '\n';
            errors.flush();
        }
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
