// Why the console could not be written: a console stream that keeps the
// system's reason for its first failed write (platform/console_stream.h)
// tells it through this, so that the run-time error names the real cause.
#pragma once

#include <ostream>

namespace koble {

class ConsoleFailureRecord {
public:
    // The error number of the first failed write; 0 while none failed.
    virtual int Failure() const = 0;

protected:
    ~ConsoleFailureRecord() = default;
};

// The reason a console stream failed: its buffer's record when it keeps one,
// EIO otherwise.
int ConsoleFailure(const std::ostream& stream);

// Flushes the console; a failure ends the run (the run-time error "write"
// on name, "console" for standard output, with the system's reason).
void FinishConsole(std::ostream& stream, const char* name = "console");

// What standard error is called in the run-time error line.
inline constexpr const char* kStandardErrorName = "standard error";

}  // namespace koble
