// Preloaded into the koble program by the robustness tests: the renames it
// makes are counted, the one named by KOBLE_TEST_FAIL_RENAME fails with
// EIO, and before the one named by KOBLE_TEST_SIGNAL_RENAME the program
// sends itself the signal KOBLE_TEST_SIGNAL. So a test can reach the
// moments between the final renames, which no timing reaches reliably.
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> renames{0};

int Setting(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : 0;
}

// 0 to go on with the real call, -1 (errno set) to fail it.
int BeforeRename() {
    const int call = ++renames;
    if (call == Setting("KOBLE_TEST_SIGNAL_RENAME") && Setting("KOBLE_TEST_SIGNAL") != 0)
        ::kill(::getpid(), Setting("KOBLE_TEST_SIGNAL"));
    if (call == Setting("KOBLE_TEST_FAIL_RENAME")) {
        errno = EIO;
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (BeforeRename() != 0) return -1;
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    using Renameat2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const auto real = reinterpret_cast<Renameat2>(::dlsym(RTLD_NEXT, "renameat2"));
    if (BeforeRename() != 0) return -1;
    return real(fromDir, from, toDir, to, flags);
}
