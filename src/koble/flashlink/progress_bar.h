// The upload's progress on a terminal: one line redrawn in place, with the
// bytes sent, the share done and the rate.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace koble {

// The line without its leading carriage return, e.g.
// "[##########..........]  50%  16384/32768 bytes  64.0 KB/s".
std::string ProgressLine(std::uint64_t sent, std::uint64_t total, double seconds);

class ProgressBar {
public:
    explicit ProgressBar(std::ostream& out) : out_(out), start_(std::chrono::steady_clock::now()) {}
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Ends the line once anything was drawn.
    ~ProgressBar();

    // Redrawn at most ten times a second, and always at the end.
    void Update(std::uint64_t sent, std::uint64_t total);

private:
    std::ostream& out_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_{};
    bool anything_ = false;
};

}  // namespace koble
