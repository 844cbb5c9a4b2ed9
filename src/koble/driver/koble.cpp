#include "driver/koble.h"

#include <exception>
#include <memory>
#include <new>

#include "driver/context.h"
#include "driver/dos_files.h"
#include "driver/pass_driver.h"
#include "driver/setup.h"

namespace koble {

int RunKoble(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, PortLayer* port,
             bool rememberResults) {
    try {
        auto ctx = std::make_unique<Context>(console, errors);
        ctx->copier.port = port;
        ctx->driver.rememberResults = rememberResults;
        int status = StartUp(*ctx, args);
        if (status >= 0) {
            console.flush();
            return status;
        }
        status = RunPasses(*ctx);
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
