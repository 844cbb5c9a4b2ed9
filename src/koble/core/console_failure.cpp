/*
 * Finds the error number behind a failed console stream through its buffer's type, and flushes
 * before testing so that a late write failure still shows.
 */
#include "core/console_failure.h"

#include <cerrno>

#include "core/run_error.h"

namespace koble {

int ConsoleFailure(const std::ostream& stream) {
    if (const auto* record = dynamic_cast<const ConsoleFailureRecord*>(stream.rdbuf()))
        if (record->Failure() != 0) return record->Failure();
    return EIO;
}

void FinishConsole(std::ostream& stream, const char* name) {
    stream.flush();
    if (!stream) FailIo("write", name, ConsoleFailure(stream));
}

}  // namespace koble
