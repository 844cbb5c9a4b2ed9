/*
 * Picks the copier's device name, treating an empty option or environment value as if it were not
 * given.
 */
#include "driver/port_device.h"

#include "platform/ppdev_port.h"

namespace koble {

std::string CopierDevice(const Run& run) {
    if (!run.toolchain.port.empty()) return run.toolchain.port;
    if (run.environment.port && !run.environment.port->empty()) return *run.environment.port;
    return DefaultParallelPort;
}

}  // namespace koble
