// The VGA adapter and keyboard on an SDL2 window. The adapter's memory is kept
// here; at each vertical retrace (70.086 times a second, as mode 13h refreshes)
// the framebuffer is shown through the DAC palette in a resizable window at the
// 4:3 shape of a VGA monitor, letterboxed, scaled without smoothing.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vga.h"
#include "vga_adapter.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace scroller {

// Where the 320 x 200 picture goes in the window: the largest centred 4:3 rectangle.
struct DisplayRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};
DisplayRect LetterboxRect(int outputWidth, int outputHeight);

// The refresh of mode 13h: a 25.175 MHz dot clock and 800 x 449 dots per frame.
inline constexpr std::uint64_t kDotClockHz = 25'175'000;
inline constexpr std::uint64_t kDotsPerFrame = 800 * 449;

class SdlVga final : public Vga {
public:
    static constexpr int kDefaultWindowWidth = 960;
    static constexpr int kDefaultWindowHeight = 720;
    static constexpr std::size_t kKeyBufferSize = 16;
    // Retraces a slow caller may fall behind by before the clock gives up on them (about 0.25 s).
    static constexpr std::uint64_t kMaxRetraceBacklog = 18;

    SdlVga() = default;
    ~SdlVga() override;
    SdlVga(const SdlVga&) = delete;
    SdlVga& operator=(const SdlVga&) = delete;

    // Open's size that asks for the largest 4:3 window, up to the default size,
    // that fits the display's usable area, centred there (window_fit.h).
    static constexpr int kFitTheScreen = 0;

    // Starts SDL's video and makes the window (hidden until mode 13h is set).
    // Returns 0, or 1 when no display can be opened; OpenError() then says why.
    int Open(int windowWidth = kFitTheScreen, int windowHeight = kFitTheScreen);
    const std::string& OpenError() const { return openError_; }

    // 13h shows the window and starts the retrace clock; any other mode closes the window.
    void SetVideoMode(std::uint8_t mode) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    // The input status register sleeps until the next retrace is due (a caller
    // running late finds it due at once), shows the picture and reports the
    // retrace; the read after that finds it over.
    std::uint8_t ReadPort(std::uint16_t port) override;
    std::span<std::uint8_t, kVideoMemorySize> VideoMemory() override { return adapter_.Framebuffer(); }
    // A key press or the window's close button leaves something waiting.
    bool KeyWaiting() override;
    // The key's character code; 0 and then a second code for keys without one;
    // 0 when the window was closed.
    std::uint8_t ReadKey() override;

    // Shows the framebuffer through the DAC now (the retrace does this by itself).
    void PresentFrame();
    // The window's pixels as last drawn, each 0xAARRGGBB, row by row. False if they cannot be read.
    bool ReadWindowPixels(std::vector<std::uint32_t>& pixels, int& width, int& height);
    std::uint64_t FramesPresented() const { return framesPresented_; }
    bool WindowOpen() const { return window_ != nullptr; }

private:
    void CloseWindow();
    void FitShownWindow();
    void HandleEvent(const SDL_Event& event);
    void PumpEvents();
    void PushKey(std::uint8_t code);
    void StartRetraceClock();
    void AdvanceRetraceClock();
    void SleepUntilRetrace();

    VgaAdapter adapter_;
    std::string openError_;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint64_t framesPresented_ = 0;
    bool fitted_ = false;  // placed by FitWindow and not yet refitted to its frame

    // The retrace clock, in performance-counter ticks; the period's fraction is carried
    // so the long-run rate is exact.
    std::uint64_t ticksPerSecond_ = 0;
    std::uint64_t periodTicks_ = 0;
    std::uint64_t periodRemainder_ = 0;   // out of kDotClockHz
    std::uint64_t carriedRemainder_ = 0;  // out of kDotClockHz
    std::uint64_t nextRetrace_ = 0;
    bool retraceReported_ = false;

    std::array<std::uint8_t, kKeyBufferSize> keys_{};
    std::size_t keyHead_ = 0;
    std::size_t keyCount_ = 0;
    bool closeRequested_ = false;
};

}  // namespace scroller
