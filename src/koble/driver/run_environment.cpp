/*
 * Collects the process settings a run depends on into one value.
 */
#include "driver/run_environment.h"

#include <cstdlib>

#include "platform/file_status.h"

namespace koble {

namespace {

// A variable set to empty text yields an empty string, not nullopt, so callers can tell it from an
// unset one.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

RunEnvironment ProcessEnvironment() {
    RunEnvironment env;
    env.errorsIsTerminal = StandardErrorIsTerminal();
    env.noColor = Variable("NO_COLOR");
    env.port = Variable("KOBLE_PORT");
    env.usb2snes = Variable("KOBLE_USB2SNES");
    return env;
}

}  // namespace koble
