#include "driver/koble.h"

#include <exception>
#include <memory>
#include <new>

#include "core/run_error.h"
#include "driver/pass_driver.h"
#include "driver/run.h"
#include "driver/run_outcome.h"
#include "driver/setup.h"
#include "encoder/operand.h"

namespace koble {

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, PortLayer* port,
             bool rememberResults, FileSystem* files) {
    return RunKoble(args, console, errors, RunEnvironment{}, port, rememberResults, files);
}

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors,
             const RunEnvironment& env, PortLayer* port, bool rememberResults, FileSystem* files) {
    try {
        auto run = std::make_unique<Run>(console, errors, port, rememberResults);
        run->environment = env;
        // The preparing workers work the operand forms out ahead of the encoders.
        run->ctx.source.analyzeOperand = &AnalyzeOperand;
        run->ctx.source.fileSystem = files;
        int status = StartUp(*run, args);
        if (status >= 0) {
            console.flush();
            return status;
        }
        status = FinishRun(*run, RunPasses(*run));
        console.flush();
        return status;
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
