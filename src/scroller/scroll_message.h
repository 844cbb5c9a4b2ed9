// The text that scrolls through the band near the bottom of the screen.
#pragma once

#include <string_view>

namespace scroller {

// Three full stops in front; seven spaces at the end leave a gap before the text starts over.
inline constexpr std::string_view kScrollMessage =
    "...koble is back: the three-pass 65816 cross-assembler for the SNES, rebuilt from its DOS days as a "
    "C++20 program for Linux. This intro came along, too: sine bars in the VGA palette and a scroller at "
    "70 Hz. Press any key!       ";

inline constexpr std::size_t kScrollMessageLength = 228;
static_assert(kScrollMessage.size() == kScrollMessageLength);

}  // namespace scroller
