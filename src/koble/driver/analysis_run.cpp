/*
 * Runs the set-up and the passes inside one call and turns run-time I/O errors and lack of memory
 * into status 2. The caller's hooks and file system are wired into the Run before StartUp; the Run
 * ends with the call.
 */
#include "driver/analysis_run.h"

#include <memory>
#include <new>

#include "core/run_error.h"
#include "driver/pass_driver.h"
#include "driver/run.h"
#include "driver/setup.h"
#include "encoder/operand.h"

namespace koble {

int AnalyseProgram(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, FileSystem& files,
                   AnalysisHooks& hooks) {
    try {
        auto run = std::make_unique<Run>(console, errors, nullptr, true);
        run->analysis = &hooks;
        run->ctx.source.analyzeOperand = &AnalyzeOperand;
        run->files = std::make_unique<FolderListingMemo>(files);
        run->ctx.source.fileSystem = run->files.get();
        const int status = StartUp(*run, args);
        if (status >= 0) return status;
        // This pointer belongs to the run, so the caller may use it only until this function
        // returns.
        hooks.reports = run->reports.get();
        // Set after StartUp, because ReadToolchainOptions points ctx.diagnostics at the reports
        // and would displace an earlier watcher.
        if (hooks.watcher) run->ctx.diagnostics = hooks.watcher;
        return RunPasses(*run);
    } catch (const RuntimeIoError& e) {
        errors << "koble: runtime error: " << e.whatFailed << ": " << e.fileName << ": " << e.reason << '\n';
        return 2;
    } catch (const std::bad_alloc&) {
        errors << "koble: runtime error: memory: out of memory\n";
        return 2;
    }
}

}  // namespace koble
