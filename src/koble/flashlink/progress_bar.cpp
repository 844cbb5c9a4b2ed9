/*
 * Turns byte counts into a text bar of fixed width and redraws it over itself on one terminal
 * line, remembering when it last drew so that frequent calls cause little output.
 */
#include "flashlink/progress_bar.h"

#include <cstdio>

namespace koble {

namespace {

constexpr int kBarWidth = 20;
constexpr std::chrono::milliseconds kRedrawEvery{100};

}  // namespace

std::string ProgressLine(std::uint64_t sent, std::uint64_t total, double seconds) {
    // A total of zero counts as done, which also avoids a division by zero. Otherwise both
    // divisions round down: 1 of 3 bytes gives 33% and 6 marks. The caller keeps sent at or below
    // total, or the count of dots would go negative.
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(sent * 100 / total);
    const int filled = total == 0 ? kBarWidth : static_cast<int>(sent * kBarWidth / total);
    std::string line = "[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    char rest[96];
    if (seconds > 0)
        std::snprintf(rest, sizeof rest, "] %3u%%  %llu/%llu bytes  %.1f KB/s", percent,
                      static_cast<unsigned long long>(sent), static_cast<unsigned long long>(total),
                      static_cast<double>(sent) / 1024.0 / seconds);
    else
        std::snprintf(rest, sizeof rest, "] %3u%%  %llu/%llu bytes", percent, static_cast<unsigned long long>(sent),
                      static_cast<unsigned long long>(total));
    return line + rest;
}

ProgressBar::~ProgressBar() {
    if (anything_) out_ << '\n' << std::flush;
}

void ProgressBar::Update(std::uint64_t sent, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // The first call and the one that reaches total get past the limit, so the bar does not stop
    // short of 100%.
    if (anything_ && sent < total && now - drawn_ < kRedrawEvery) return;
    drawn_ = now;
    anything_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Padded, so that a shorter line covers a longer one.
    std::string line = ProgressLine(sent, total, seconds);
    line.resize(std::max<std::size_t>(line.size(), 72), ' ');
    out_ << '\r' << line << std::flush;
}

}  // namespace koble
