/*
 * Joins the parts of a failure into one message and throws it.
 */
#include "core/run_error.h"

#include <cstring>
#include <utility>

namespace koble {

// The base is built first, so the message copies the parameters before the members move from them.
RuntimeIoError::RuntimeIoError(std::string whatFailed_, std::string fileName_, std::string reason_)
    : std::runtime_error(whatFailed_ + ": " + fileName_ + ": " + reason_),
      whatFailed(std::move(whatFailed_)),
      fileName(std::move(fileName_)),
      reason(std::move(reason_)) {}

void FailIo(std::string_view whatFailed, std::string_view fileName, int errorNumber) {
    // An errorNumber of 0 skips strerror.
    throw RuntimeIoError(std::string(whatFailed), std::string(fileName),
                         errorNumber ? std::strerror(errorNumber) : "unknown error");
}

}  // namespace koble
