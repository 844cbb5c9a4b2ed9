// The console of the program: standard output and standard error written
// straight to their descriptors through a buffer of fixed size, so that the
// start needs no heap memory, and so that a failing write keeps the
// system's own reason for the run-time error line.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>

#include "core/console_failure.h"

namespace koble {

class ConsoleBuffer : public std::streambuf, public ConsoleFailureRecord {
public:
    // A descriptor that is not open counts as failed from the start.
    explicit ConsoleBuffer(int fd);
    ~ConsoleBuffer() override;
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;
    // The error number of the first failed write; 0 while none failed.
    int Failure() const override { return failure_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    static constexpr std::size_t kSize = 8192;
    bool Drain();
    int fd_;
    int failure_ = 0;
    char buffer_[kSize];
};

class ConsoleStream : public std::ostream {
public:
    explicit ConsoleStream(int fd);
    ~ConsoleStream() override;
    int Failure() const { return buffer_.Failure(); }

private:
    ConsoleBuffer buffer_;
};

// Opens the null device on standard input, output and error where they are
// closed, so that no file the run opens takes their numbers. Call it after
// the console streams are made: a closed output stays failed for them.
void ClaimStandardDescriptors();

}  // namespace koble
