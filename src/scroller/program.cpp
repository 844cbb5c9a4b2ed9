/*
 * RunIntro starts only after Open succeeds; the SdlVga outlives it and shuts SDL down on return.
 */
#include "program.h"

#include "intro.h"
#include "sdl_vga.h"

namespace scroller {

int RunScrollerProgram(std::ostream& errors) {
    SdlVga vga;
    if (vga.Open() != 0) {
        errors << "scroller: no display could be opened: " << vga.OpenError() << '\n';
        return 1;
    }
    return RunIntro(vga);
}

}  // namespace scroller
