#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace koble {

// PPRSTATUS hands back the raw status byte, whose bit 7 the hardware already
// inverts from the Busy line: set means ready, as the copier protocol reads it.
static_assert(PARPORT_STATUS_BUSY == kStatusReady);
// PPRCONTROL and PPWCONTROL use the raw register polarity of bit 0.
static_assert(PARPORT_CONTROL_STROBE == kControlStrobe);

PpdevPort::PpdevPort(std::string devicePath) : devicePath_(std::move(devicePath)) {}

PpdevPort::~PpdevPort() { Close(); }

int PpdevPort::Open() {
    Close();
    failed_ = false;
    fd_ = ::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return errno;
    if (::ioctl(fd_, PPCLAIM) != 0) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        return err;
    }
    claimed_ = true;
    return 0;
}

void PpdevPort::Close() {
    if (fd_ < 0) return;
    if (claimed_) ::ioctl(fd_, PPRELEASE);
    claimed_ = false;
    ::close(fd_);
    fd_ = -1;
}

bool PpdevPort::Register(unsigned long request, unsigned char& byte) {
    if (failed_ || fd_ < 0 || ::ioctl(fd_, request, &byte) != 0) failed_ = true;
    return !failed_;
}

std::uint8_t PpdevPort::ReadStatus() {
    unsigned char status = 0;
    return Register(PPRSTATUS, status) ? status : 0;
}

void PpdevPort::WriteData(std::uint8_t value) {
    unsigned char data = value;
    Register(PPWDATA, data);
}

std::uint8_t PpdevPort::ReadControl() {
    unsigned char control = 0;
    return Register(PPRCONTROL, control) ? control : 0;
}

void PpdevPort::WriteControl(std::uint8_t value) {
    unsigned char control = value;
    Register(PPWCONTROL, control);
}

}  // namespace koble
