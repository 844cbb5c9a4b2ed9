// koble --lsp: a Language Server Protocol server over standard input and
// output. Every fact it gives comes from runs of the assembler itself (the
// command line's set-up and three passes) over the editor's unsaved texts.
#pragma once

#include <ostream>

namespace koble {

struct ServerOptions {
    int input = 0;
    int output = 1;
    // How long after the last change a run begins.
    int debounceMilliseconds = 40;
};

// Serves until the input ends or "exit" arrives; returns the exit status
// (0 after shutdown and exit, 1 otherwise). log receives what goes wrong.
int RunLanguageServer(const ServerOptions& options, std::ostream& log);

}  // namespace koble
