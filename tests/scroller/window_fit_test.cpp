// The window's size and place on the screen: the rule on its own, then the
// program's window on small virtual X displays (Xvfb), read back from the X
// server itself.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "intro.h"
#include "sdl_vga.h"
#include "window_fit.h"

#ifdef KOBLE_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace scroller {
namespace {

TEST(FitWindow, TheLargest4By3SizeCentredInTheUsableArea) {
    struct Case {
        ScreenRect area;
        FrameBorders frame;
        ScreenRect expected;
    };
    const std::vector<Case> cases{
        {{0, 0, 800, 600}, {}, {0, 0, 800, 600}},
        {{0, 0, 640, 480}, {}, {0, 0, 640, 480}},
        {{0, 0, 1024, 768}, {}, {32, 24, 960, 720}},     // never above 960 x 720
        {{0, 0, 1920, 1040}, {}, {480, 160, 960, 720}},  // a panel below
        {{0, 27, 800, 573}, {}, {18, 27, 764, 573}},     // a panel above: 573 rows of 764 x 573
        {{0, 0, 1366, 728}, {}, {203, 4, 960, 720}},
        {{1920, 0, 1280, 1024}, {}, {2080, 152, 960, 720}},     // a second monitor
        {{0, 0, 800, 600}, {24, 2, 2, 2}, {18, 24, 764, 573}},  // the frame fits too: 796 x 574 of room
        {{0, 0, 300, 200}, {}, {18, 1, 264, 198}},
        {{0, 0, 4, 3}, {}, {0, 0, 4, 3}},
    };
    for (const Case& c : cases) {
        const ScreenRect got = FitWindow(c.area, c.frame, 960, 720);
        EXPECT_EQ(got, c.expected) << c.area.width << "x" << c.area.height << " at " << c.area.x << "," << c.area.y;
        EXPECT_EQ(got.width * 3, got.height * 4);
    }
    const ScreenRect tiny = FitWindow({0, 0, 2, 2}, {}, 960, 720);
    EXPECT_EQ(tiny.width, 4);
    EXPECT_EQ(tiny.height, 3);
}

#ifdef KOBLE_HAVE_X11

// The folder of a program on PATH, or nothing.
std::optional<std::string> FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// An Xvfb server of the given size for the test's lifetime.
class VirtualDisplay {
public:
    VirtualDisplay(const std::string& xvfb, int width, int height) {
        int fds[2];
        if (::pipe(fds) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// What the X server shows: the window's place and the root window's pixels.
struct ScreenShot {
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
};

// Passes everything to the window; after the 40th retrace (the text has come
// in from the right by then) it reads the screen back from the X server and
// presses a key.
class ShotAtRetrace final : public Vga {
public:
    ShotAtRetrace(SdlVga& window, Display* display) : window_(window), display_(display) {}
    void SetVideoMode(std::uint8_t mode) override { window_.SetVideoMode(mode); }
    void WritePort(std::uint16_t port, std::uint8_t value) override { window_.WritePort(port, value); }
    std::uint8_t ReadPort(std::uint16_t port) override {
        const std::uint8_t value = window_.ReadPort(port);
        if (port == kInputStatusPort && (value & kVerticalRetraceBit) != 0 && ++retraces_ == 40) {
            Take();
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.keysym.sym = SDLK_ESCAPE;
            key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
            SDL_PushEvent(&key);
        }
        return value;
    }
    std::span<std::uint8_t, kVideoMemorySize> VideoMemory() override { return window_.VideoMemory(); }
    bool KeyWaiting() override { return window_.KeyWaiting(); }
    std::uint8_t ReadKey() override { return window_.ReadKey(); }

    std::optional<ScreenShot> shot;

private:
    // Without a window manager the program's window is the one shown child of
    // the root window.
    void Take() {
        XSync(display_, False);
        const Window root = DefaultRootWindow(display_);
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, root, &rootReturn, &parent, &children, &count) == 0) {
            return;
        }
        ScreenShot s;
        int shown = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
                ++shown;
                s.windowX = attributes.x;
                s.windowY = attributes.y;
                s.windowWidth = attributes.width;
                s.windowHeight = attributes.height;
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        if (shown != 1) {
            return;
        }
        XWindowAttributes rootAttributes{};
        XGetWindowAttributes(display_, root, &rootAttributes);
        s.width = rootAttributes.width;
        s.height = rootAttributes.height;
        XImage* image = XGetImage(display_, root, 0, 0, static_cast<unsigned>(s.width), static_cast<unsigned>(s.height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return;
        }
        s.pixels.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                s.pixels[static_cast<std::size_t>(y * s.width + x)] = XGetPixel(image, x, y) & 0xFFFFFFu;
            }
        }
        XDestroyImage(image);
        shot = std::move(s);
    }

    SdlVga& window_;
    Display* display_;
    int retraces_ = 0;
};

// Reads exactly size bytes; false at the end of the pipe.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Runs the program's window on the X display in a child process (SDL's X11
// driver and the libraries it loads keep state of their own until the
// process ends) and brings back what the X server showed at the 40th retrace.
std::optional<ScreenShot> RunOnDisplay(const std::string& display, std::string& failure) {
    int fds[2];
    if (::pipe(fds) != 0) {
        failure = "no pipe";
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // The window's pixels through X itself, not through OpenGL.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        Display* x = XOpenDisplay(display.c_str());
        std::optional<ScreenShot> shot;
        if (x != nullptr) {
            SdlVga window;
            if (window.Open() == 0) {
                ShotAtRetrace vga(window, x);
                RunIntro(vga);
                shot = vga.shot;
            }
        }
        int header[6] = {};
        if (shot) {
            header[0] = shot->windowX;
            header[1] = shot->windowY;
            header[2] = shot->windowWidth;
            header[3] = shot->windowHeight;
            header[4] = shot->width;
            header[5] = shot->height;
        }
        bool written = ::write(fds[1], header, sizeof header) == static_cast<ssize_t>(sizeof header);
        if (shot && written) {
            const std::size_t bytes = shot->pixels.size() * sizeof(std::uint32_t);
            written = ::write(fds[1], shot->pixels.data(), bytes) == static_cast<ssize_t>(bytes);
        }
        ::_exit(shot && written ? 0 : 1);
    }
    ::close(fds[1]);
    ScreenShot shot;
    int header[6] = {};
    bool complete = ReadAll(fds[0], header, sizeof header);
    shot.windowX = header[0];
    shot.windowY = header[1];
    shot.windowWidth = header[2];
    shot.windowHeight = header[3];
    shot.width = header[4];
    shot.height = header[5];
    if (complete && shot.width > 0 && shot.height > 0) {
        shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
        complete = ReadAll(fds[0], shot.pixels.data(), shot.pixels.size() * sizeof(std::uint32_t));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !complete) {
        failure = "no window, or not one window shown on the X display";
        return std::nullopt;
    }
    return shot;
}

TEST(WindowOnAVirtualScreen, FullyOnScreenAt4By3WithTheTextBandShown) {
    const std::optional<std::string> xvfb = FindProgram("Xvfb");
    if (!xvfb) {
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb)";
    }
    for (const auto& [screenWidth, screenHeight] : {std::pair{800, 600}, std::pair{640, 480}}) {
        SCOPED_TRACE(std::to_string(screenWidth) + "x" + std::to_string(screenHeight));
        VirtualDisplay server(*xvfb, screenWidth, screenHeight);
        ASSERT_FALSE(server.Name().empty()) << "Xvfb did not start";
        std::string failure;
        const std::optional<ScreenShot> shot = RunOnDisplay(server.Name(), failure);
        ASSERT_TRUE(shot.has_value()) << failure;

        // The whole window on the screen, 4:3, as large as the screen allows.
        EXPECT_EQ(shot->width, screenWidth);
        EXPECT_EQ(shot->height, screenHeight);
        EXPECT_GE(shot->windowX, 0);
        EXPECT_GE(shot->windowY, 0);
        EXPECT_LE(shot->windowX + shot->windowWidth, screenWidth);
        EXPECT_LE(shot->windowY + shot->windowHeight, screenHeight);
        EXPECT_EQ(shot->windowWidth * 3, shot->windowHeight * 4);
        EXPECT_EQ(shot->windowWidth, screenWidth);

        // Yellow text pixels stand on the screen in the band's rows (185 to 192
        // of the 200), and nowhere else.
        int inBand = 0;
        int elsewhere = 0;
        for (int y = 0; y < shot->height; ++y) {
            const int row = (y - shot->windowY) * kScreenHeight / shot->windowHeight;
            for (int x = 0; x < shot->width; ++x) {
                if (shot->pixels[static_cast<std::size_t>(y * shot->width + x)] != 0xFFFF00u) {
                    continue;
                }
                ++(row >= kTextBandTop && row < kTextBandTop + kTextBandRows ? inBand : elsewhere);
            }
        }
        EXPECT_GT(inBand, 0);
        EXPECT_EQ(elsewhere, 0);
    }
}

#endif  // KOBLE_HAVE_X11

}  // namespace
}  // namespace scroller
