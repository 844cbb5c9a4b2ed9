// The VGA adapter and keyboard as the intro sees them: a BIOS mode call, three
// I/O ports, the mode 13h video memory and the keyboard buffer. The intro talks
// to nothing else, so it runs unchanged on an in-memory adapter in the tests and
// on the SDL window in the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace scroller {

inline constexpr std::uint8_t kVideoModeGraphics = 0x13;  // 320 x 200, 256 colours
inline constexpr std::uint8_t kVideoModeText = 0x03;      // 80 x 25 text

inline constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;  // palette entry to write next
inline constexpr std::uint16_t kDacDataPort = 0x3C9;        // red, green, blue (0 to 63) in turn
inline constexpr std::uint16_t kInputStatusPort = 0x3DA;    // input status register 1
inline constexpr std::uint8_t kVerticalRetraceBit = 0x08;   // set while the vertical retrace runs

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr std::size_t kVideoMemorySize = 64000;  // one byte (palette index) per pixel
inline constexpr int kDacEntryCount = 256;
inline constexpr std::uint8_t kDacMaxValue = 63;  // the DAC takes 6 bits per colour component

// The display hardware and the keyboard, as a DOS program reaches them.
class Vga {
public:
    virtual ~Vga() = default;

    // The BIOS video service (interrupt 10h, function 0): switch to the given mode.
    virtual void SetVideoMode(std::uint8_t mode) = 0;
    // An OUT instruction: write one byte to an I/O port.
    virtual void WritePort(std::uint16_t port, std::uint8_t value) = 0;
    // An IN instruction: read one byte from an I/O port.
    virtual std::uint8_t ReadPort(std::uint16_t port) = 0;
    // The mode 13h video memory (segment A000): rows of 320 bytes from the top-left pixel.
    virtual std::span<std::uint8_t, kVideoMemorySize> VideoMemory() = 0;
    // Whether a key code is waiting in the keyboard buffer.
    virtual bool KeyWaiting() = 0;
    // Takes one key code out of the keyboard buffer (waits for one if none is there).
    virtual std::uint8_t ReadKey() = 0;
};

}  // namespace scroller
