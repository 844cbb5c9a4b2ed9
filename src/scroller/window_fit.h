// Where the window goes on the screen: the largest 4:3 size, up to the
// default 960 x 720, that fits the display's usable area with the window's
// frame, centred in that area.
#pragma once

namespace scroller {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What the window manager's frame adds on each side of the window.
struct FrameBorders {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The window's inside: 4:3 (its width a multiple of 4, so the height is
// exact), at most maxWidth x maxHeight, with its frame inside area and
// centred there. An area too small for anything gives a 4 x 3 window.
ScreenRect FitWindow(const ScreenRect& area, const FrameBorders& frame, int maxWidth, int maxHeight);

}  // namespace scroller
