/*
 * Gives tests a scratch folder, runs of the assembler inside it, and small helpers that make or
 * take apart text and bytes. A run switches the working folder, calls koble::RunKoble with string
 * streams for console and errors, and switches back before it returns the result. The working
 * folder belongs to the whole process, so such runs must not overlap on several threads. Assemble
 * goes through RunKobleIn to RunKobleAt; RunKobleInChild does its run after a fork, so limits set
 * there stay out of the test process.
 */
#include "koble_test_support.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "driver/koble.h"

namespace koble_test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "koble-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with a closing NUL.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore permissions so that tests of unreadable files can be cleaned up.
    for (auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
        std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    // The overload with ec reports a failed removal there instead of throwing, which in a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::filesystem::path p(PathOf(name));
    // Lets name contain subfolders that do not exist yet.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
}

void TempDir::WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    // Throws so that a missing file is not taken for an empty one.
    if (!in) throw std::runtime_error("cannot read " + name);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::uint8_t> TempDir::ReadBytes(const std::string& name) const {
    std::string s = Read(name);
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

bool TempDir::Exists(const std::string& name) const {
    // The word struct is needed because stat is also the name of the function.
    struct stat st {};
    return ::stat(PathOf(name).c_str(), &st) == 0;
}

std::vector<std::string> TempDir::Files() const {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    // directory_iterator gives names in no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

RunResult RunKobleIn(const TempDir& dir, const std::vector<std::string>& args, koble::PortLayer* port,
                     bool rememberResults) {
    return RunKobleAt(dir.Path(), args, port, rememberResults);
}

RunResult RunKobleAt(const std::string& path, const std::vector<std::string>& args, koble::PortLayer* port,
                     bool rememberResults, koble::FileSystem* files) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
    if (::chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed");
    std::ostringstream console, errors;
    RunResult r;
    r.status = koble::RunKoble(args, console, errors, port, rememberResults, files);
    // Later tests and relative paths rely on the old working folder, so failing to return is an
    // error of its own.
    if (::chdir(cwd) != 0) throw std::runtime_error("chdir back failed");
    r.console = console.str();
    r.errors = errors.str();
    return r;
}

RunResult RunKobleWithEnvironment(const std::string& path, const std::vector<std::string>& args,
                                  const koble::RunEnvironment& env, koble::PortLayer* port) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
    if (::chdir(path.c_str()) != 0) throw std::runtime_error("chdir failed");
    std::ostringstream console, errors;
    RunResult r;
    r.status = koble::RunKoble(args, console, errors, env, port);
    if (::chdir(cwd) != 0) throw std::runtime_error("chdir back failed");
    r.console = console.str();
    r.errors = errors.str();
    return r;
}

RunResult Assemble(const TempDir& dir, const std::string& source, const std::vector<std::string>& options,
                   const std::string& name) {
    dir.Write(name, source);
    std::vector<std::string> args = options;
    // The source name follows the options on the command line.
    args.push_back(name);
    return RunKobleIn(dir, args);
}

RunResult RunKobleInChild(const TempDir& dir, const std::vector<std::string>& args,
                          const std::function<void()>& prepare) {
    int pipeFd[2];
    // A failed pipe or fork gives the default result, with status -1 and empty texts.
    if (::pipe(pipeFd) != 0) return {};
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(pipeFd[0]);
        // Runs after the fork and before the change of folder, so what it sets holds for the child
        // alone.
        prepare();
        // _exit leaves out the exit handlers and the flushing of stdio buffers copied from the
        // parent. 98 and 97 mark a failed chdir and a failed write.
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(98);
        std::ostringstream console, errors;
        int status = koble::RunKoble(args, console, errors);
        // Both texts share one pipe; the parent cuts them apart at the first \x01.
        std::string text = console.str() + '\x01' + errors.str();
        if (::write(pipeFd[1], text.data(), text.size()) < 0) ::_exit(97);
        ::_exit(status);
    }
    ::close(pipeFd[1]);
    // The pipe is emptied before waitpid, because a child with more output than the pipe holds
    // would block in write and never exit. The loop ends once the write end is closed on both
    // sides.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    // An exit status carries only the low eight bits of what the child passed; death by a signal
    // gives -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t split = out.find('\x01');
    r.console = out.substr(0, split);
    // A child that ended before writing sent no separator, and errors then stays empty.
    if (split != std::string::npos) r.errors = out.substr(split + 1);
    return r;
}

void LimitAddressSpace(std::size_t extraBytes) {
    long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    // The first figure of statm is the total program size in pages. Without it no limit can be
    // worked out, so the child ends with 96.
    if (!f || std::fscanf(f, "%ld", &pages) != 1) ::_exit(96);
    std::fclose(f);
    rlimit lim{};
    // With 1000 pages of 4096 bytes and 1048576 extra, the limit is 5144576 bytes. The hard limit
    // drops too, so an unprivileged process cannot raise it again.
    lim.rlim_cur = lim.rlim_max =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + static_cast<rlim_t>(extraBytes);
    ::setrlimit(RLIMIT_AS, &lim);
}

std::string MaskedMemoryLine(const std::string& console) {
    static const std::string kLine = "Memory available: ";
    std::string out;
    // Everything before copied is already in out or was a skipped figure. "Memory available: 123
    // K" is copied up to the 1, gets N, and copying resumes at " K".
    std::size_t copied = 0;
    for (std::size_t at = console.find(kLine); at != std::string::npos; at = console.find(kLine, copied)) {
        std::size_t end = at + kLine.size();
        while (end < console.size() && console[end] >= '0' && console[end] <= '9') ++end;
        out.append(console, copied, at + kLine.size() - copied);
        out += 'N';
        copied = end;
    }
    out.append(console, copied, std::string::npos);
    return out;
}

std::string LabelLines(int count) {
    std::string source;
    for (int i = 1; i <= count; ++i) {
        source += 'L';
        source += std::to_string(i);
        source += '\n';
    }
    return source;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b": empty lines inside the text are kept.
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

std::vector<std::uint8_t> Bytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    // Words are split at white space; stoul throws on one that does not start as a hex number.
    std::istringstream in(hex);
    std::string tok;
    while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
    return out;
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    haveLimit_ = ::getrlimit(RLIMIT_FSIZE, &savedLimit_) == 0;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // code under test can see.
    haveAction_ = ::sigaction(SIGXFSZ, &ignore, &savedAction_) == 0;
    struct rlimit limit = savedLimit_;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = haveLimit_ && haveAction_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes back before the signal action, so the low limit is never in force with the
    // old action. Only what was saved is restored.
    if (haveLimit_) ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
    if (haveAction_) ::sigaction(SIGXFSZ, &savedAction_, nullptr);
}

bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> PassLines(const std::string& err, int pass) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : Lines(err)) {
        // The whole line must match, so pass 1 does not start at "Pass 12".
        if (line == "Pass " + std::to_string(pass)) {
            in = true;
            continue;
        }
        if (!in) continue;
        // A line of a single blank ends the pass just as an empty one does.
        if (line.empty() || line == " ") break;
        out.push_back(line);
    }
    return out;
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
    // A range that runs over the end gives nothing at all, not a shortened piece.
    if (at + n > v.size()) return {};
    return std::vector<std::uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(at),
                                     v.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::string ReserveSource(std::size_t size) {
    std::string source = "        ORG $8000\n";
    // Splits the size into steps of at most 32768: 70000 becomes two DSB 32768 and one DSB 4464.
    // Size 0 leaves only the ORG line.
    for (; size >= 32768; size -= 32768) source += "        DSB 32768\n";
    if (size > 0) source += "        DSB " + std::to_string(size) + "\n";
    return source;
}

}  // namespace koble_test
