#include "driver/run_environment.h"

#include <unistd.h>

#include <cstdlib>

namespace koble {

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

RunEnvironment ProcessEnvironment() {
    RunEnvironment env;
    env.errorsIsTerminal = ::isatty(STDERR_FILENO) == 1;
    env.noColor = Variable("NO_COLOR");
    env.port = Variable("KOBLE_PORT");
    env.usb2snes = Variable("KOBLE_USB2SNES");
    return env;
}

}  // namespace koble
