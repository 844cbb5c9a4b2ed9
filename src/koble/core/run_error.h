// The run-time error: a failing file or console operation ends the run at
// once with one line on standard error and exit status 2.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace koble {

class RuntimeIoError : public std::runtime_error {
public:
    RuntimeIoError(std::string whatFailed, std::string fileName, std::string reason);
    std::string whatFailed;
    std::string fileName;
    std::string reason;
};

// An output that a completed assembly cannot be given (the emulator image of
// a ROM too large for it): a run-time error, but the run's other outputs
// are complete and are kept.
class OutputRefused : public RuntimeIoError {
public:
    using RuntimeIoError::RuntimeIoError;
};

// Reports a failed operation: never returns.
[[noreturn]] void FailIo(std::string_view whatFailed, std::string_view fileName, int errorNumber);

}  // namespace koble
