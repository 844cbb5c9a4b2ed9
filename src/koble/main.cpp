// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The koble developers
// koble: the 65816 cross-assembler's command-line entry point.
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "driver/koble.h"
#include "lsp/server.h"
#include "platform/console_stream.h"
#include "platform/memory_reserve.h"
#include "platform/system_memory.h"

int main(int argc, char** argv) {
    // Nothing here needs the heap, so that even a run that can obtain almost
    // no memory ends with the one-line run-time error.
    static koble::ConsoleStream console(STDOUT_FILENO);
    static koble::ConsoleStream errors(STDERR_FILENO);
    koble::ClaimStandardDescriptors();
    static constexpr char kOutOfMemory[] = "koble: runtime error: memory: out of memory\n";
    // Too little memory even to report it with an exception: said at once.
    bool reserved = koble::ReserveMemoryForErrors();
    if (reserved) {
        try {
            std::vector<std::string> args(argv + 1, argv + argc);
            // The language server for editors: the whole program is the server then.
            if (args.size() == 1 && args[0] == "--lsp") {
                koble::KeepFreedMemoryForReuse();
                return koble::RunLanguageServer({}, errors);
            }
            return koble::RunKoble(args, console, errors, koble::ProcessEnvironment());
        } catch (const std::bad_alloc&) {}
    }
    console.flush();
    errors << kOutOfMemory;
    errors.flush();
    return 2;
}
