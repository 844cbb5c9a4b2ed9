// The base protocol of the language server: messages framed by a
// "Content-Length" header over a pair of descriptors. Reading never trusts
// the other side: a header block without a usable length, a body larger than
// a message may be, or a stream cut short are reported, and reading goes on
// with the next header block.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace koble {

class MessageReader {
public:
    static constexpr std::size_t kLargestBody = std::size_t{256} << 20;
    static constexpr std::size_t kLargestHeaderBlock = 64 * 1024;

    explicit MessageReader(int fd) : fd_(fd) {}

    enum class Outcome { Message, Malformed, End };
    // The next body, or why there is none (error says what was wrong).
    Outcome Next(std::string& body, std::string& error);

private:
    // The next header line without its CR LF; false at the end of input.
    bool ReadLine(std::string& line, bool& tooLong);
    bool ReadBytes(std::string& out, std::size_t count);
    bool Fill();

    int fd_;
    std::string buffer_;
    std::size_t at_ = 0;
    bool ended_ = false;
};

class MessageWriter {
public:
    explicit MessageWriter(int fd) : fd_(fd) {}
    // Writes one framed body; false once the other side is gone.
    bool Send(const std::string& body);

private:
    int fd_;
    std::mutex mutex_;
    bool broken_ = false;
};

}  // namespace koble
