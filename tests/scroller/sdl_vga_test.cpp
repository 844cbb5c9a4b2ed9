// The SDL window layer under SDL's dummy video driver with the software
// renderer: what is presented is read back from the window and compared.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "intro.h"
#include "program.h"
#include "sdl_vga.h"

namespace scroller {
namespace {

// Drives the window layer without a real screen and compares what it shows, pixel by pixel, with
// colours worked out from the DAC values. The display variables have to be set before Open, so
// each test that opens a window calls this first. A known palette and picture are loaded through
// the same ports and video memory the intro uses, then presented and read back as ARGB pixels.
// Later tests push SDL events to act as the keyboard, and finally run the whole intro on the
// window through a wrapper that forwards each call.
void UseHeadlessDisplay() {
    // The last argument lets the value replace one already in the environment, such as the false
    // driver name set by the program test.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
}

std::uint32_t Argb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Alpha is the top byte and always full, then red, green and blue: (4, 48, 251) gives
    // 0xFF0430FB.
    return 0xFF000000u | static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | b;
}

// The DAC value of entry i for the test picture: all three components differ per entry.
DacColour TestColour(int i) {
    // The masks keep each component within the DAC's six bits. Entry 0 is (0, 7, 63), and the
    // colours repeat every 64 entries.
    return DacColour{static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i * 5 + 7) & 63),
                     static_cast<std::uint8_t>(63 - (i & 63))};
}

void LoadTestPicture(SdlVga& vga) {
    vga.SetVideoMode(kVideoModeGraphics);
    // The index is written once; the data port steps on by itself after each three values, so the
    // loop must send all 256 entries in order.
    vga.WritePort(kDacWriteIndexPort, 0);
    for (int i = 0; i < 256; ++i) {
        const DacColour c = TestColour(i);
        vga.WritePort(kDacDataPort, c.red);
        vga.WritePort(kDacDataPort, c.green);
        vga.WritePort(kDacDataPort, c.blue);
    }
    auto screen = vga.VideoMemory();
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            // Each row starts three indexes further on than the one above, so a picture shifted by
            // one pixel or one row shows up as a wrong colour.
            screen[static_cast<std::size_t>(y * kScreenWidth + x)] = static_cast<std::uint8_t>((x + 3 * y) & 0xFF);
        }
    }
}

TEST(DacWidening, SixBitValuesSpreadOverEightBits) {
    EXPECT_EQ(WidenDacValue(0), 0);
    // The expected values are four times the input plus its top two bits: 32 gives 128 + 2 = 130,
    // and 63 gives 252 + 3 = 255, full brightness.
    EXPECT_EQ(WidenDacValue(1), 4);
    EXPECT_EQ(WidenDacValue(32), 130);
    EXPECT_EQ(WidenDacValue(42), 170);
    EXPECT_EQ(WidenDacValue(63), 255);
}

TEST(LetterboxRect, TheLargestCentred4By3Rectangle) {
    struct Case {
        int width, height;
        DisplayRect rect;
    };
    // The tighter side sets the size and the rest is halved: at 800 x 480 the height allows 640
    // columns, leaving 160, so the picture starts at 80. At 321 x 240 the one spare column halves
    // to 0.
    const std::vector<Case> cases{
        {960, 720, {0, 0, 960, 720}},     {800, 480, {80, 0, 640, 480}},  // wide window: bars left and right
        {640, 600, {0, 60, 640, 480}},                                    // tall window: bars above and below
        {1280, 1024, {0, 32, 1280, 960}}, {321, 240, {0, 0, 320, 240}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LetterboxRect(c.width, c.height), c.rect) << c.width << "x" << c.height;
    }
}

TEST(SdlVga, PresentsTheFramebufferThroughThePaletteAt4By3) {
    UseHeadlessDisplay();
    SdlVga vga;
    ASSERT_EQ(vga.Open(640, 480), 0) << vga.OpenError();
    LoadTestPicture(vga);
    vga.PresentFrame();

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(vga.ReadWindowPixels(pixels, width, height)) << SDL_GetError();
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // Each picture pixel is a 2 x 2.4 block; look at the middle of every block.
    for (int y = 0; y < kScreenHeight; ++y) {
        // The middle of a block 2.4 rows high, rounded down: picture row 1 is read at window row
        // 3, and row 199 at 478.
        const int wy = (2 * y + 1) * 480 / 400;
        for (int x = 0; x < kScreenWidth; ++x) {
            const int wx = 2 * x + 1;
            const DacColour c = TestColour((x + 3 * y) & 0xFF);
            ASSERT_EQ(pixels[static_cast<std::size_t>(wy * width + wx)],
                      Argb(WidenDacValue(c.red), WidenDacValue(c.green), WidenDacValue(c.blue)))
                << "picture pixel " << x << "," << y;
        }
    }
    // Entry 1 is (1, 12, 62): widened by hand to (4, 48, 251).
    EXPECT_EQ(pixels[static_cast<std::size_t>(1 * width + 3)], Argb(4, 48, 251));
    // Row 199 ends at the bottom of the window: rows 478 and 479 still show it.
    EXPECT_EQ(pixels[static_cast<std::size_t>(479 * width + 0)], pixels[static_cast<std::size_t>(478 * width + 0)]);
    EXPECT_EQ(vga.FramesPresented(), 1u);
}

TEST(SdlVga, AWideWindowShowsThePictureBetweenBlackBars) {
    UseHeadlessDisplay();
    SdlVga vga;
    ASSERT_EQ(vga.Open(800, 480), 0) << vga.OpenError();
    LoadTestPicture(vga);
    // Entry 0 is not black in the test palette, so the bars are told apart from the picture.
    ASSERT_NE(TestColour(0), (DacColour{0, 0, 0}));
    vga.PresentFrame();

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(vga.ReadWindowPixels(pixels, width, height)) << SDL_GetError();
    ASSERT_EQ(width, 800);
    for (int y = 0; y < height; y += 7) {
        // The picture covers columns 80 to 719, so 79 and 720 are the bar columns that touch it.
        for (int x : {0, 40, 79, 720, 760, 799}) {
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * width + x)], Argb(0, 0, 0)) << x << "," << y;
        }
    }
    const DacColour first = TestColour(0);
    // The index of the bottom right pixel: 319 + 597 = 916, which wraps to 148.
    const DacColour last = TestColour((319 + 3 * 199) & 0xFF);
    EXPECT_EQ(pixels[80], Argb(WidenDacValue(first.red), WidenDacValue(first.green), WidenDacValue(first.blue)));
    EXPECT_EQ(pixels[static_cast<std::size_t>(479 * width + 719)],
              Argb(WidenDacValue(last.red), WidenDacValue(last.green), WidenDacValue(last.blue)));
}

TEST(SdlVga, EachRetracePresentsOnePictureAndTheNextReadFindsItOver) {
    UseHeadlessDisplay();
    SdlVga vga;
    ASSERT_EQ(vga.Open(320, 240), 0) << vga.OpenError();
    vga.SetVideoMode(kVideoModeGraphics);
    std::vector<int> bits;
    // Here a single read covers each state, so six reads make three retraces and three presented
    // pictures.
    for (int i = 0; i < 6; ++i) {
        bits.push_back(vga.ReadPort(kInputStatusPort) & kVerticalRetraceBit);
    }
    EXPECT_EQ(bits, (std::vector<int>{8, 0, 8, 0, 8, 0}));
    EXPECT_EQ(vga.FramesPresented(), 3u);
    EXPECT_EQ(vga.ReadPort(0x3C9), 0xFF);
}

SDL_Event KeyDown(SDL_Keycode sym, SDL_Scancode scancode) {
    // The braces zero the remaining fields, so the press carries no modifier state.
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = scancode;
    return event;
}

TEST(SdlVga, KeyPressesAndClosingTheWindowEndTheWait) {
    UseHeadlessDisplay();
    SdlVga vga;
    ASSERT_EQ(vga.Open(320, 240), 0) << vga.OpenError();
    vga.SetVideoMode(kVideoModeGraphics);
    EXPECT_FALSE(vga.KeyWaiting());

    SDL_Event shift = KeyDown(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT);
    // SDL copies the event into its queue, so a local variable will do.
    SDL_PushEvent(&shift);
    EXPECT_FALSE(vga.KeyWaiting()) << "a modifier alone is no key";

    SDL_Event a = KeyDown(SDLK_a, SDL_SCANCODE_A);
    SDL_Event f1 = KeyDown(SDLK_F1, SDL_SCANCODE_F1);
    SDL_PushEvent(&a);
    SDL_PushEvent(&f1);
    ASSERT_TRUE(vga.KeyWaiting());
    EXPECT_EQ(vga.ReadKey(), 'a');
    EXPECT_EQ(vga.ReadKey(), 0);  // F1 has no character: two codes
    EXPECT_EQ(vga.ReadKey(), SDL_SCANCODE_F1);
    EXPECT_FALSE(vga.KeyWaiting());

    // Closing the window counts as a waiting key, which ends a loop that only asks KeyWaiting; the
    // code read for it is 0.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_TRUE(vga.KeyWaiting());
    EXPECT_EQ(vga.ReadKey(), 0);

    vga.SetVideoMode(kVideoModeText);
    EXPECT_FALSE(vga.WindowOpen());
}

// Passes everything to the window; at the third retrace it reads the window back
// and presses a key.
class KeyAtThirdRetrace final : public Vga {
public:
    explicit KeyAtThirdRetrace(SdlVga& window) : window_(window) {}
    void SetVideoMode(std::uint8_t mode) override { window_.SetVideoMode(mode); }
    void WritePort(std::uint16_t port, std::uint8_t value) override { window_.WritePort(port, value); }
    std::uint8_t ReadPort(std::uint16_t port) override {
        // The window goes first: the read that returns the retrace bit also presents the picture,
        // so the pixels fetched below belong to this retrace.
        const std::uint8_t value = window_.ReadPort(port);
        // The count stands last in the condition so that it rises only on a status read with the
        // bit set; comparing with 3 makes this happen once.
        if (port == kInputStatusPort && (value & kVerticalRetraceBit) != 0 && ++retraces_ == 3) {
            // The pixels have to be taken here, because the window is already closed when RunIntro
            // returns.
            window_.ReadWindowPixels(pixels, width, height);
            SDL_Event key = KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
            SDL_PushEvent(&key);
        }
        return value;
    }
    std::span<std::uint8_t, kVideoMemorySize> VideoMemory() override { return window_.VideoMemory(); }
    bool KeyWaiting() override { return window_.KeyWaiting(); }
    std::uint8_t ReadKey() override { return window_.ReadKey(); }

    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;

private:
    // Held by reference, so the window must outlive this object; the test declares it first.
    SdlVga& window_;
    int retraces_ = 0;
};

TEST(SdlVga, TheIntroRunsOnTheWindowUntilAKeyAndClosesIt) {
    UseHeadlessDisplay();
    SdlVga window;
    ASSERT_EQ(window.Open(320, 240), 0) << window.OpenError();
    KeyAtThirdRetrace vga(window);
    EXPECT_EQ(RunIntro(vga), 0);
    // The key pushed at the third retrace ends the loop before a fourth picture is presented.
    EXPECT_EQ(window.FramesPresented(), 3u);
    EXPECT_FALSE(window.WindowOpen());

    // The third retrace shows the palette of frame 2: bar 1 at entry 11 of the table,
    // palette index 108, which is screen row 107; its top colours (7, 7, 63) and (15, 15, 63).
    ASSERT_EQ(vga.width, 320);
    ASSERT_EQ(vga.height, 240);
    const auto at = [&](int x, int pictureRow) {
        // The middle of a block 1.2 rows high: picture rows 106, 107 and 108 are read at window
        // rows 127, 129 and 130.
        return vga.pixels[static_cast<std::size_t>((2 * pictureRow + 1) * 240 / 400 * 320 + x)];
    };
    // The row just above the bar is still black, which fixes the bar's top edge at row 107.
    EXPECT_EQ(at(160, 106), Argb(0, 0, 0));
    // The DAC values 7 and 63 widen to 28 and 255; on the next row 15 widens to 60.
    EXPECT_EQ(at(160, 107), Argb(28, 28, 255));
    EXPECT_EQ(at(160, 108), Argb(60, 60, 255));
}

TEST(ScrollerProgram, WithoutADisplayItSaysSoInOneLineAndReturns1) {
    // A driver name SDL does not know makes opening the display fail.
    setenv("SDL_VIDEODRIVER", "no-such-display", 1);
    std::ostringstream errors;
    EXPECT_EQ(RunScrollerProgram(errors), 1);
    const std::string text = errors.str();
    const std::string start = "scroller: no display could be opened: ";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(text.rfind(start, 0), 0u) << text;
    // The extra 1 stands for the closing newline, so at least one character of reason is needed.
    EXPECT_GT(text.size(), start.size() + 1) << "SDL's reason follows";
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    // The environment is shared by the whole process, so the false name must not stay behind.
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace scroller
