// How many processors this process may run on: the ones its affinity mask
// allows (taskset, a container's cpuset), not all the machine has. Threads
// beyond that only take turns with the ones already working.
#pragma once

namespace koble {

// At least 1.
unsigned UsableCores();

}  // namespace koble
