#include "robustness_support.h"

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "driver/koble.h"

namespace koble_test {

namespace {

// Runs koble in a child process after prepare(); the console and the errors
// come back through a pipe, the status as the child's exit status.
RunResult RunInChild(const TempDir& dir, const std::vector<std::string>& args, const std::function<void()>& prepare) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(pipeFd[0]);
        prepare();
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(98);
        std::ostringstream console, errors;
        int status = koble::RunKoble(args, console, errors);
        std::string text = console.str() + '\x01' + errors.str();
        if (::write(pipeFd[1], text.data(), text.size()) < 0) ::_exit(97);
        ::_exit(status);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t split = out.find('\x01');
    r.console = out.substr(0, split);
    if (split != std::string::npos) r.errors = out.substr(split + 1);
    return r;
}

}  // namespace

bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

std::vector<std::string> PassLines(const std::string& err, int pass) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : Lines(err)) {
        if (line == "Pass " + std::to_string(pass)) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (line.empty() || line == " ") break;
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> Report(const std::string& range, int lines, int statements, int symbols, int errors) {
    return {range, "Lines=" + std::to_string(lines), "Statements=" + std::to_string(statements),
            "Symbols=" + std::to_string(symbols), "Errors=" + std::to_string(errors), ""};
}

std::vector<std::string> LastLines(const std::string& text, std::size_t n) {
    auto lines = Lines(text);
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

RunResult RunUnprivileged(const TempDir& dir, const std::vector<std::string>& args) {
    ::chmod(dir.Path().c_str(), 0777);
    return RunInChild(dir, args, [] {
        if (::geteuid() != 0) return;
        const gid_t nobodyGroup = 65534;
        const uid_t nobody = 65534;
        if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0)
            ::_exit(kCannotDropPrivileges);
    });
}

RunResult RunWithWatchdog(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileSizeLimit) {
    return RunInChild(dir, args, [fileSizeLimit] {
        ::alarm(30);
        if (fileSizeLimit == 0) return;
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

}  // namespace koble_test
