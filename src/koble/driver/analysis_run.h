// A run for tools that only look at a program (the language server): the
// same set-up and the same three passes as the command line, over a file
// system the caller gives, writing no file at all. What the run finds comes
// out through a DiagnosticObserver that stands before the reports of the
// long options, and through the sink the object bytes go to.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/diagnostic_observer.h"
#include "core/output_sink.h"

namespace koble {

class FileSystem;
class ToolchainObserver;

class AnalysisHooks {
public:
    // Told everything the run tells its reports; it passes on to reports
    // itself (null: the reports alone are told).
    DiagnosticObserver* watcher = nullptr;
    // Where pass 3's object bytes go (null: nowhere).
    OutputSink* objectBytes = nullptr;
    // The reports of the long options, set by the run when its options ask
    // for them.
    ToolchainObserver* reports = nullptr;

    // The passes ended (also after a fatal stop), while the symbols are still there.
    virtual void PassesEnded(Context& ctx) { (void)ctx; }

protected:
    ~AnalysisHooks() = default;
};

// Runs koble with the program parameters args as the command line would,
// reading through files; console text goes to console, the reports of the
// long options and the run-time errors to errors. Returns the exit status
// the command line would give before its outputs (0, 1, or 2 after a
// run-time error). An exception thrown by the watcher leaves it.
int AnalyseProgram(const std::vector<std::string>& args, std::ostream& console, std::ostream& errors, FileSystem& files,
                   AnalysisHooks& hooks);

}  // namespace koble
