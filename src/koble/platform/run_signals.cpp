#include "platform/run_signals.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace koble {

namespace {

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};

// Output names are at most 255 characters, and their folder part is too:
// a temporary's path always fits. Sixteen slots leave room for outputs that
// later options add.
constexpr int kSlots = 16;
constexpr std::size_t kPathCapacity = 1024;

struct Slot {
    std::atomic<bool> used{false};
    char path[kPathCapacity];
};

Slot slots[kSlots];
std::atomic<int> deferDepth{0};
std::atomic<int> deferredSignal{0};

// Whether a signal has begun to end the run, or the final renames have
// begun: whichever comes first holds.
enum : int { kRunning, kEnding, kReplacing };
std::atomic<int> runState{kRunning};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

void HandledSet(sigset_t& set) {
    sigemptyset(&set);
    for (int s : kHandled) sigaddset(&set, s);
}

extern "C" void OnRunSignal(int signalNumber) {
    const int savedErrno = errno;
    if (deferDepth.load() > 0) {
        deferredSignal.store(signalNumber);
        errno = savedErrno;
        return;
    }
    int running = kRunning;
    if (!runState.compare_exchange_strong(running, kEnding)) {
        // The renames have begun (or another thread's handler ends the run):
        // the run finishes them and reports its own status.
        errno = savedErrno;
        return;
    }
    for (Slot& slot : slots)
        if (slot.used.load()) ::unlink(slot.path);
    // End as the signal would have ended the process: the signal is blocked
    // while this handler runs and arrives again when it returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    ::raise(signalNumber);
    errno = savedErrno;
}

}  // namespace

RunSignals::RunSignals() {
    runState.store(kRunning);
    static_assert(sizeof kHandled / sizeof kHandled[0] + sizeof kIgnored / sizeof kIgnored[0] == kCount);
    int i = 0;
    for (int s : kHandled) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
            struct sigaction handler {};
            handler.sa_handler = OnRunSignal;
            HandledSet(handler.sa_mask);
            handler.sa_flags = SA_RESTART;
            installed_[i] = ::sigaction(s, &handler, &saved_[i]) == 0;
        }
        ++i;
    }
    for (int s : kIgnored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        installed_[i] = ::sigaction(s, &ignore, &saved_[i]) == 0;
        ++i;
    }
}

RunSignals::~RunSignals() {
    int i = 0;
    for (int s : kHandled) {
        if (installed_[i]) ::sigaction(s, &saved_[i], nullptr);
        ++i;
    }
    for (int s : kIgnored) {
        if (installed_[i]) ::sigaction(s, &saved_[i], nullptr);
        ++i;
    }
    runState.store(kRunning);
}

int RememberTemporary(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= kPathCapacity) return -1;
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load()) continue;
        // The path is complete before used is set, so the handler never unlinks a half-copied
        // name.
        std::memcpy(slot.path, path, length + 1);
        slot.used.store(true);
        return i;
    }
    return -1;
}

void ForgetTemporary(int slot) {
    if (slot >= 0 && slot < kSlots) slots[slot].used.store(false);
}

SignalsBlocked::SignalsBlocked() {
    sigset_t set;
    HandledSet(set);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &saved_) == 0;
}

SignalsBlocked::~SignalsBlocked() {
    // Restoring the saved mask, not unblocking, lets guards nest: an inner one leaves the signals
    // blocked for the outer.
    if (blocked_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

SignalsDeferred::SignalsDeferred() {
    // Only the outermost guard clears the record; a nested one keeps a signal that already came.
    if (deferDepth.fetch_add(1) == 0) deferredSignal.store(0);
}

SignalsDeferred::~SignalsDeferred() { deferDepth.fetch_sub(1); }

int DeferredSignal() { return deferredSignal.load(); }

void BeginReplacing() {
    int running = kRunning;
    if (runState.compare_exchange_strong(running, kReplacing) || running == kReplacing) return;
    // A handler in another thread is removing the temporaries and ends the
    // process: nothing may be renamed now.
    for (;;) ::pause();
}

}  // namespace koble
