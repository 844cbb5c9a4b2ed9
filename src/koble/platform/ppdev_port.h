// The first parallel port on Linux through the kernel's ppdev interface:
// ordinary file access to the device, no port instructions, no root rights.
#pragma once

#include <string>

#include "platform/port_layer.h"

namespace koble {

constexpr const char* DefaultParallelPort = "/dev/parport0";

class PpdevPort : public PortLayer {
public:
    explicit PpdevPort(std::string devicePath = DefaultParallelPort);
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    int Open() override;
    void Close() override;
    std::string DeviceName() const override { return devicePath_; }

    // A register access that fails (the device went away) reads as a busy
    // copier, so the transfer ends through its ordinary time-out.
    std::uint8_t ReadStatus() override;
    void WriteData(std::uint8_t value) override;
    std::uint8_t ReadControl() override;
    void WriteControl(std::uint8_t value) override;

private:
    std::string devicePath_;
    // One register access; after any failure none is tried again.
    bool Register(unsigned long request, unsigned char& byte);
    int fd_ = -1;
    bool claimed_ = false;
    bool failed_ = false;
};

}  // namespace koble
