// The parallel port as the copier link sees it: three register operations on
// the first port (read status, write data, read and write control), plus
// taking the port for the transfer and giving it back, and the clock the
// waits for the copier are timed by. The real port and the simulated copier
// of the tests both stand behind this interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace koble {

// Status bit 7: set while the copier is ready for the next byte.
constexpr std::uint8_t kStatusReady = 0x80;
// Control bit 0: the strobe line, inverted once per byte sent.
constexpr std::uint8_t kControlStrobe = 0x01;

class PortLayer {
public:
    virtual ~PortLayer() = default;

    // Opens and claims the port; returns 0 or the system's error number.
    virtual int Open() = 0;
    // Releases and closes the port; harmless when it is not open.
    virtual void Close() = 0;
    // The device's name for messages (for example "/dev/parport0").
    virtual std::string DeviceName() const = 0;

    // The status register as the hardware presents it.
    virtual std::uint8_t ReadStatus() = 0;
    // Puts value on the data lines.
    virtual void WriteData(std::uint8_t value) = 0;
    // The control register, so that its other bits can be written back.
    virtual std::uint8_t ReadControl() = 0;
    virtual void WriteControl(std::uint8_t value) = 0;

    // A steady time for the waits on the status register: the system's
    // monotonic clock. A simulated port keeps its own time, so that a test's
    // long waits take no real time and end the same way in every run.
    virtual std::chrono::nanoseconds Now() { return std::chrono::steady_clock::now().time_since_epoch(); }
};

}  // namespace koble
