// A VGA adapter and keyboard held in memory, for driving the intro frame by
// frame. The retrace follows a frame clock that moves on with every read of the
// input status register; keys arrive from a script at given frames. Every port
// write is logged with the frame it fell in, so the order of palette work can be
// checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vga.h"
#include "vga_adapter.h"

namespace scroller {

// One logged OUT: the port, the value and the number of retraces that had ended before it.
struct PortWrite {
    std::uint16_t port = 0;
    std::uint8_t value = 0;
    std::uint64_t frame = 0;
};

class MemoryVga final : public Vga {
public:
    // Reads of the status register per frame; the last kRetraceReads of them see the retrace.
    static constexpr std::uint64_t kReadsPerFrame = 4;
    static constexpr std::uint64_t kRetraceReads = 2;
    static constexpr std::size_t kPortLogCapacity = 4096;
    static constexpr std::size_t kKeyCapacity = 16;
    static constexpr std::size_t kModeLogCapacity = 8;

    void SetVideoMode(std::uint8_t mode) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint8_t ReadPort(std::uint16_t port) override;
    std::span<std::uint8_t, kVideoMemorySize> VideoMemory() override { return adapter_.Framebuffer(); }
    bool KeyWaiting() override;
    // Returns 0 when no key is waiting.
    std::uint8_t ReadKey() override;

    // Puts a key code into the keyboard buffer once `frame` retraces have ended.
    // Codes scripted for the same frame arrive in the order given. Returns false when the script is full.
    bool ScriptKey(std::uint64_t frame, std::uint8_t code);
    // Key codes scripted or waiting that have not been read yet.
    std::size_t KeysLeft() const { return keyCount_ - keysRead_; }

    // The number of vertical retraces that have ended (seen as the bit going from set to clear).
    std::uint64_t FramesEnded() const { return framesEnded_; }

    // Modes set so far, oldest first (at most kModeLogCapacity are kept).
    std::span<const std::uint8_t> ModesSet() const { return {modes_.data(), modeCount_}; }

    // Port writes since the last ClearPortLog (at most kPortLogCapacity are kept).
    std::span<const PortWrite> PortLog() const { return {portLog_.data(), portLogCount_}; }
    void ClearPortLog() { portLogCount_ = 0; }

    const DacPalette& Palette() const { return adapter_.Palette(); }
    const std::array<std::uint8_t, kVideoMemorySize>& Framebuffer() const { return adapter_.Framebuffer(); }
    std::uint8_t Pixel(int x, int y) const {
        return adapter_.Framebuffer()[static_cast<std::size_t>(y * kScreenWidth + x)];
    }

private:
    struct ScriptedKey {
        std::uint64_t frame = 0;
        std::uint8_t code = 0;
    };

    VgaAdapter adapter_;
    std::uint64_t statusReads_ = 0;
    bool lastReadInRetrace_ = false;
    std::uint64_t framesEnded_ = 0;
    std::array<ScriptedKey, kKeyCapacity> keys_{};
    std::size_t keyCount_ = 0;
    std::size_t keysRead_ = 0;
    std::array<std::uint8_t, kModeLogCapacity> modes_{};
    std::size_t modeCount_ = 0;
    std::array<PortWrite, kPortLogCapacity> portLog_{};
    std::size_t portLogCount_ = 0;
};

}  // namespace scroller
