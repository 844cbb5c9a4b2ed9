#include "sdl_vga.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "window_fit.h"

namespace scroller {
namespace {

// Left to itself SDL falls back to an invisible window when no display answers;
// unless a driver is asked for by name, only drivers that show something are tried.
void ChooseVisibleVideoDrivers() {
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (requested != nullptr && *requested != '\0') {
        return;
    }
    // libwayland complains on stderr when it has no runtime folder to find its socket in.
    const bool waylandReachable = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev" || (name == "wayland" && !waylandReachable)) {
            continue;
        }
        if (!drivers.empty()) {
            drivers += ',';
        }
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// The part of the first display that windows may take (without panels and
// docks); false when SDL knows no display.
bool UsableArea(ScreenRect& area) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0 && SDL_GetDisplayBounds(0, &bounds) != 0) {
        return false;
    }
    area = ScreenRect{bounds.x, bounds.y, bounds.w, bounds.h};
    return area.width > 0 && area.height > 0;
}

}  // namespace

DisplayRect LetterboxRect(int outputWidth, int outputHeight) {
    DisplayRect rect;
    if (outputWidth * 3 > outputHeight * 4) {
        rect.height = outputHeight;
        rect.width = outputHeight * 4 / 3;
    } else {
        rect.width = outputWidth;
        rect.height = outputWidth * 3 / 4;
    }
    rect.x = (outputWidth - rect.width) / 2;
    rect.y = (outputHeight - rect.height) / 2;
    return rect;
}

SdlVga::~SdlVga() {
    CloseWindow();
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }
}

int SdlVga::Open(int windowWidth, int windowHeight) {
    // Scaled without smoothing: hard pixel edges, as on the monitor.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (!videoStarted_) {
        ChooseVisibleVideoDrivers();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            openError_ = SDL_GetError();
            return 1;
        }
        videoStarted_ = true;
    }
    int x = SDL_WINDOWPOS_CENTERED;
    int y = SDL_WINDOWPOS_CENTERED;
    fitted_ = false;
    if (windowWidth == kFitTheScreen || windowHeight == kFitTheScreen) {
        ScreenRect place{0, 0, kDefaultWindowWidth, kDefaultWindowHeight};
        ScreenRect area;
        if (UsableArea(area)) {
            place = FitWindow(area, FrameBorders{}, kDefaultWindowWidth, kDefaultWindowHeight);
            x = place.x;
            y = place.y;
            fitted_ = true;
        }
        windowWidth = place.width;
        windowHeight = place.height;
    }
    window_ = SDL_CreateWindow("scroller", x, y, windowWidth, windowHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                     kScreenHeight);
    }
    if (texture_ == nullptr) {
        openError_ = SDL_GetError();
        CloseWindow();
        return 1;
    }
    // Never a minimum above the size the screen allowed.
    SDL_SetWindowMinimumSize(window_, std::min(kScreenWidth, windowWidth),
                             std::min(kScreenHeight * 6 / 5, windowHeight));
    return 0;
}

void SdlVga::FitShownWindow() {
    // A window manager's frame is known only once the window is shown.
    FrameBorders frame;
    ScreenRect area;
    if (!fitted_ || SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0 ||
        (frame.top == 0 && frame.left == 0 && frame.bottom == 0 && frame.right == 0) || !UsableArea(area)) {
        return;
    }
    fitted_ = false;
    const ScreenRect place = FitWindow(area, frame, kDefaultWindowWidth, kDefaultWindowHeight);
    SDL_SetWindowSize(window_, place.width, place.height);
    SDL_SetWindowPosition(window_, place.x, place.y);
}

void SdlVga::CloseWindow() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
}

void SdlVga::SetVideoMode(std::uint8_t mode) {
    adapter_.ResetForModeSet();
    if (mode != kVideoModeGraphics) {
        // Back to text mode: the intro's picture is gone.
        CloseWindow();
        return;
    }
    if (window_ != nullptr) {
        SDL_ShowWindow(window_);
        FitShownWindow();
    }
    StartRetraceClock();
}

void SdlVga::WritePort(std::uint16_t port, std::uint8_t value) { adapter_.WritePort(port, value); }

std::uint8_t SdlVga::ReadPort(std::uint16_t port) {
    if (port != kInputStatusPort) {
        return 0xFF;
    }
    if (retraceReported_) {
        retraceReported_ = false;
        return 0;
    }
    if (ticksPerSecond_ == 0) {
        StartRetraceClock();  // read before any mode set: the clock starts now
    }
    SleepUntilRetrace();
    PresentFrame();
    PumpEvents();
    retraceReported_ = true;
    return kVerticalRetraceBit;
}

void SdlVga::StartRetraceClock() {
    if (ticksPerSecond_ == 0) {
        ticksPerSecond_ = SDL_GetPerformanceFrequency();
        periodTicks_ = ticksPerSecond_ * kDotsPerFrame / kDotClockHz;
        periodRemainder_ = ticksPerSecond_ * kDotsPerFrame % kDotClockHz;
    }
    carriedRemainder_ = 0;
    retraceReported_ = false;
    nextRetrace_ = SDL_GetPerformanceCounter();
    AdvanceRetraceClock();
}

void SdlVga::AdvanceRetraceClock() {
    nextRetrace_ += periodTicks_;
    carriedRemainder_ += periodRemainder_;
    if (carriedRemainder_ >= kDotClockHz) {
        carriedRemainder_ -= kDotClockHz;
        ++nextRetrace_;
    }
}

void SdlVga::SleepUntilRetrace() {
    std::uint64_t now = SDL_GetPerformanceCounter();
    while (now < nextRetrace_) {
        // Whole milliseconds, rounded up: the retrace may be shown a little late, never early.
        const std::uint64_t milliseconds = ((nextRetrace_ - now) * 1000 + ticksPerSecond_ - 1) / ticksPerSecond_;
        SDL_Delay(static_cast<Uint32>(milliseconds));
        now = SDL_GetPerformanceCounter();
    }
    // The retrace beginning now. A caller a little behind gets the following retraces
    // at once, so the frame count keeps up with the clock; one that stalled for longer
    // (a suspended process) starts a new timeline rather than racing through the backlog.
    AdvanceRetraceClock();
    if (now >= nextRetrace_ && (now - nextRetrace_) / periodTicks_ >= kMaxRetraceBacklog) {
        StartRetraceClock();
    }
}

void SdlVga::PresentFrame() {
    if (texture_ == nullptr) {
        return;
    }
    std::array<Uint32, kDacEntryCount> colours{};
    const DacPalette& palette = adapter_.Palette();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = 0xFF000000u | static_cast<Uint32>(WidenDacValue(palette[i].red)) << 16 |
                     static_cast<Uint32>(WidenDacValue(palette[i].green)) << 8 | WidenDacValue(palette[i].blue);
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        return;
    }
    const std::uint8_t* source = adapter_.Framebuffer().data();
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < kScreenWidth; ++x) {
            row[x] = colours[*source++];
        }
    }
    SDL_UnlockTexture(texture_);

    int outputWidth = 0;
    int outputHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const DisplayRect rect = LetterboxRect(outputWidth, outputHeight);
    const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    ++framesPresented_;
}

bool SdlVga::ReadWindowPixels(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
        return false;
    }
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4) == 0;
}

void SdlVga::PushKey(std::uint8_t code) {
    // A full buffer drops the key, as the BIOS does.
    if (keyCount_ < keys_.size()) {
        keys_[(keyHead_ + keyCount_) % keys_.size()] = code;
        ++keyCount_;
    }
}

void SdlVga::HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        closeRequested_ = true;
        return;
    }
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
        return;
    }
    const SDL_Scancode scancode = event.key.keysym.scancode;
    const bool modifierOnly = (scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI) ||
                              scancode == SDL_SCANCODE_CAPSLOCK || scancode == SDL_SCANCODE_NUMLOCKCLEAR ||
                              scancode == SDL_SCANCODE_SCROLLLOCK;
    if (modifierOnly) {
        return;  // shift, control and the like put nothing in the keyboard buffer
    }
    const SDL_Keycode sym = event.key.keysym.sym;
    if (sym > 0 && sym < 0x7F) {
        PushKey(static_cast<std::uint8_t>(sym));
    } else {
        // Keys without a character code come as two codes, 0 and then the key's own number.
        PushKey(0);
        PushKey(static_cast<std::uint8_t>(scancode & 0xFF));
    }
}

void SdlVga::PumpEvents() {
    if (!videoStarted_) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
}

bool SdlVga::KeyWaiting() {
    PumpEvents();
    return keyCount_ > 0 || closeRequested_;
}

std::uint8_t SdlVga::ReadKey() {
    SDL_Event event;
    while (keyCount_ == 0 && !closeRequested_ && videoStarted_ && SDL_WaitEvent(&event) != 0) {
        HandleEvent(event);
    }
    if (keyCount_ == 0) {
        return 0;
    }
    const std::uint8_t code = keys_[keyHead_];
    keyHead_ = (keyHead_ + 1) % keys_.size();
    --keyCount_;
    return code;
}

}  // namespace scroller
