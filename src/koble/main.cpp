// koble: the 65816 cross-assembler's command-line entry point.
#include <iostream>
#include <string>
#include <vector>

#include "driver/koble.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return koble::RunKoble(args, std::cout, std::cerr, koble::ProcessEnvironment());
}
