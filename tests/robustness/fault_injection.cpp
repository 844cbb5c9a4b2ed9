/*
 * Starts the built koble program in a forked child with chosen limits, signal settings and
 * console, and collects its two output streams and how it ended. RunProgram does this in one
 * parent loop: the child sets itself up and executes the program, while the parent polls both
 * pipes, sends a signal if one is asked for, and reaps the child last. RenameFaults only composes
 * settings, which reach the child through ProgramRun::environment. Around it, SmallDisk mounts a
 * tmpfs of limited size over its own folder, and the snapshot and temporary-name helpers describe
 * what lies in a folder.
 */
#include "fault_injection.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>

namespace koble_test {

namespace {

// Once per test process: mounts made from here on are its own.
bool OwnMountNamespace() {
    // The static runs unshare once and keeps the result for later calls. Propagation is turned
    // private for the whole tree, since a mount under a shared root would otherwise spread back to
    // the namespace the process came from.
    static const bool own =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return own;
}

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SleepMilliseconds(long ms) {
    // Everything goes into the nanosecond field, which must stay below one second, so ms has to be
    // under 1000.
    struct timespec t {
        0, ms * 1000000L
    };
    ::nanosleep(&t, nullptr);
}

}  // namespace

SmallDisk::SmallDisk(std::size_t bytes, bool devices) {
    // Without the right to unshare, mounted_ stays false and Dir() is an ordinary folder with no
    // size limit, so a test has to ask Active() first.
    if (!OwnMountNamespace()) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ =
        ::mount("tmpfs", dir_.Path().c_str(), "tmpfs", MS_NOSUID | (devices ? 0 : MS_NODEV), options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // Runs before dir_ is destroyed, so the folder is uncovered by then; MNT_DETACH succeeds even
    // while a file on the disk is still open.
    if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
}

std::uint64_t SmallDisk::FreeBytes() const {
    struct statvfs st {};
    if (::statvfs(dir_.Path().c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

void SmallDisk::FillLeaving(std::uint64_t bytes) const {
    const std::uint64_t free = FreeBytes();
    if (free <= bytes) return;
    // posix_fallocate reserves real blocks without writing them: on a fresh disk with 1048576
    // bytes free, FillLeaving(4096) makes a filler of 1044480 bytes.
    const int fd = ::open(dir_.PathOf("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    ::posix_fallocate(fd, 0, static_cast<off_t>(free - bytes));
    ::close(fd);
}

Snapshot TakeSnapshot(const TempDir& dir) {
    Snapshot files;
    DIR* d = ::opendir(dir.Path().c_str());
    if (!d) return files;
    while (struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = dir.PathOf(name);
        struct stat st {};
        // lstat describes a link itself, so a dangling one is recorded too. An entry that vanished
        // since readdir is skipped.
        if (::lstat(path.c_str(), &st) != 0) continue;
        FileState f;
        f.mode = st.st_mode & 07777;
        if (S_ISREG(st.st_mode)) {
            f.kind = 'f';
            f.contents = ReadWhole(path);
        } else if (S_ISLNK(st.st_mode)) {
            f.kind = 'l';
            char target[4096];
            // readlink adds no terminating zero, so the length comes from n.
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            if (n > 0) f.contents.assign(target, static_cast<std::size_t>(n));
        } else if (S_ISFIFO(st.st_mode)) {
            // The pipe is not opened, because opening it for reading would wait for a writer.
            f.kind = 'p';
        } else if (S_ISDIR(st.st_mode)) {
            f.kind = 'd';
        }
        files[name] = f;
    }
    ::closedir(d);
    return files;
}

std::vector<std::string> Temporaries(const TempDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.Files())
        if (name.find(".koble-partial-") != std::string::npos) names.push_back(name);
    return names;
}

std::string OutputOfTemporary(const std::string& name) {
    static const std::string marker = ".koble-partial-";
    // In "game.smc.koble-partial-x7Qa2k" the marker is found at 8 and is 15 long, so the length
    // must be 8 + 15 + 6 = 29. The last marker counts, which leaves an earlier one as part of the
    // output's name.
    const std::size_t at = name.rfind(marker);
    if (at == std::string::npos || at == 0 || name.size() != at + marker.size() + 6) return std::string();
    for (std::size_t i = at + marker.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::string();
    }
    return name.substr(0, at);
}

std::string ProgramPath() { return std::string(KOBLE_BINARY_DIR) + "/koble"; }

// The __has_feature test is nested because a compiler lacking it could not parse the call, even
// behind a defined() in the same condition.
bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

std::vector<std::string> RenameFaults(int failAt, int signalAt, int signalNumber) {
    // The library is built without the sanitizers, which then must not
    // insist on coming first.
    return {std::string("LD_PRELOAD=") + KOBLE_RENAME_FAULTS, "ASAN_OPTIONS=verify_asan_link_order=0",
            "KOBLE_TEST_FAIL_RENAME=" + std::to_string(failAt), "KOBLE_TEST_SIGNAL_RENAME=" + std::to_string(signalAt),
            "KOBLE_TEST_SIGNAL=" + std::to_string(signalNumber)};
}

ProgramResult RunProgram(const TempDir& dir, const ProgramRun& run) {
    using Console = ProgramRun::Console;
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    // A small console pipe, so that a run stalls soon after the moment asked for.
    if (run.signalNumber != 0) ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    // Read back because the kernel may grant another size than requested; the stall test below
    // compares against the real one.
    const int pipeSize = ::fcntl(out[0], F_GETPIPE_SZ);
    // Closed before the fork, so the child holds no read end either and its console writes meet a
    // broken pipe.
    if (run.console == Console::ReaderGone) {
        ::close(out[0]);
        out[0] = -1;
    }
    std::vector<std::string> words = {ProgramPath()};
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // putenv keeps the pointer it is given and wants it writable, hence a copy that lives until
    // execv.
    std::vector<std::string> environment = run.environment;
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Ignored signals and the signal mask survive execv, so the child must not inherit the
        // test process's own. SIGINT is ignored after this reset, or the reset would undo it.
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(s, SIG_DFL);
        if (run.ignoreSigint) ::signal(SIGINT, SIG_IGN);
        switch (run.console) {
            case Console::Pipe:
            case Console::ReaderGone:
                ::dup2(out[1], 1);
                break;
            case Console::Full: {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, 1);
                break;
            }
            case Console::Closed:
                ::close(1);
                break;
        }
        ::dup2(err[1], 2);
        if (run.errorsFull) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 2);
        }
        if (run.addressSpace != 0) {
            struct rlimit limit {
                run.addressSpace, run.addressSpace
            };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (run.fileSize != 0) {
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit changes; the hard one stays as inherited.
            limit.rlim_cur = run.fileSize;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The folder changes before execv, so ProgramPath() has to be absolute. A status of 126 or
        // 127 can mean that the program never started.
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(126);
        for (std::string& setting : environment) ::putenv(setting.data());
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);

    ProgramResult r;
    bool reading = true;  // the console, until the moment for the signal
    bool sent = false;
    bool reaped = false;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int open = (out[0] >= 0) + 1;
    while (open > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // Once signalAfter has been seen, the console is left undrained until the pipe holds
        // pipeSize bytes; the signal goes out then, and reading resumes so that the program can go
        // on.
        if (run.signalNumber != 0 && !sent && !reading) {
            // The run stalls once the pipe is full: the moment is reached.
            int queued = 0;
            if (::ioctl(out[0], FIONREAD, &queued) == 0 && queued >= pipeSize) {
                ::kill(pid, run.signalNumber);
                sent = true;
                reading = true;
            } else if (::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;  // it ended without stalling: the signal is never sent
                reading = true;
            }
        }
        struct pollfd fds[2];
        int n = 0;
        if (out[0] >= 0 && reading) fds[n++] = {out[0], POLLIN, 0};
        // Standard error is drained even while the console is held back, or the program could
        // block there instead.
        if (err[0] >= 0) fds[n++] = {err[0], POLLIN, 0};
        if (n == 0) {
            SleepMilliseconds(1);
            continue;
        }
        // The short timeout brings the loop back to the deadline and the stall test when no output
        // arrives.
        if (::poll(fds, static_cast<nfds_t>(n), 10) <= 0) continue;
        for (int i = 0; i < n; ++i) {
            // A hangup is read as well: data may still be queued, and only a read of 0 marks the
            // end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            std::string& text = fds[i].fd == out[0] ? r.console : r.errors;
            if (got <= 0) {
                if (fds[i].fd == out[0]) {
                    ::close(out[0]);
                    out[0] = -1;
                } else {
                    ::close(err[0]);
                    err[0] = -1;
                }
                --open;
                continue;
            }
            text.append(buffer, static_cast<std::size_t>(got));
            // The whole text is searched, not just the new piece, since signalAfter may be split
            // between two reads.
            if (fds[i].fd == out[0] && run.signalNumber != 0 && !sent &&
                r.console.find(run.signalAfter) != std::string::npos)
                reading = false;
        }
    }
    if (out[0] >= 0) ::close(out[0]);
    if (err[0] >= 0) ::close(err[0]);
    // A child already collected in the loop must not be waited for again; its status is kept from
    // there.
    if (!reaped) ::waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    if (r.exited) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signalNumber = WTERMSIG(status);
    return r;
}

}  // namespace koble_test
