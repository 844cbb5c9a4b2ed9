/*
 * Builds test text and expected report lines, and runs koble through RunKobleInChild with a lambda
 * that changes the user, alarm or limits in the child alone, so the test process keeps its own.
 */
#include "robustness_support.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace koble_test {

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

std::vector<std::string> Report(const std::string& range, int lines, int statements, int symbols, int errors) {
    return {range,
            "Lines=" + std::to_string(lines),
            "Statements=" + std::to_string(statements),
            "Symbols=" + std::to_string(symbols),
            "Errors=" + std::to_string(errors),
            ""};
}

std::vector<std::string> LastLines(const std::string& text, std::size_t n) {
    auto lines = Lines(text);
    // With 5 lines and n = 2 the first 3 go; without the size test, a larger n would point before
    // begin().
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

RunResult RunUnprivileged(const TempDir& dir, const std::vector<std::string>& args) {
    ::chmod(dir.Path().c_str(), 0777);
    return RunKobleInChild(dir, args, [] {
        if (::geteuid() != 0) return;
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        // Groups change first, since setuid gives up the root rights that changing them needs.
        if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
            ::_exit(kCannotDropPrivileges);
    });
}

RunResult RunWithWatchdog(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileSizeLimit) {
    return RunKobleInChild(dir, args, [fileSizeLimit] {
        ::alarm(30);
        // With 0 only the alarm is set; otherwise ignoring SIGXFSZ makes an oversized write fail
        // with EFBIG instead of killing the child.
        if (fileSizeLimit == 0) return;
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

}  // namespace koble_test
