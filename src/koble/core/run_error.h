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

// Reports a failed operation: never returns.
[[noreturn]] void FailIo(std::string_view whatFailed, std::string_view fileName, int errorNumber);

}  // namespace koble
