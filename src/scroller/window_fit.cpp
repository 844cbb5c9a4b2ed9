/*
 * Fits the window by turning the height limits into widths, taking the tightest of them and
 * centring the resulting 4:3 rectangle.
 */
#include "window_fit.h"

#include <algorithm>

namespace scroller {

ScreenRect FitWindow(const ScreenRect& area, const FrameBorders& frame, int maxWidth, int maxHeight) {
    const int roomWidth = area.width - frame.left - frame.right;
    const int roomHeight = area.height - frame.top - frame.bottom;
    // Dividing first rounds down: 700 rows of room allow 233 * 4 = 932 columns, 699 rows high.
    int width = std::min({maxWidth, maxHeight / 3 * 4, roomWidth, roomHeight / 3 * 4});
    width = std::max(4, width - width % 4);
    ScreenRect rect;
    rect.width = width;
    rect.height = width / 4 * 3;
    rect.x = area.x + frame.left + (roomWidth - rect.width) / 2;
    rect.y = area.y + frame.top + (roomHeight - rect.height) / 2;
    return rect;
}

}  // namespace scroller
