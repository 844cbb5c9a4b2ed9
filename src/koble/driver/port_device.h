// The parallel-port device of -s: --port=DEVICE, else the environment
// variable KOBLE_PORT, else /dev/parport0.
#pragma once

#include <string>

#include "driver/run.h"

namespace koble {

std::string CopierDevice(const Run& run);

}  // namespace koble
