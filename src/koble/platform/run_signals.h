// Signals during a run. SIGINT, SIGTERM and SIGHUP remove the run's
// temporary output files and then end the process as the signal would have;
// during the copier transfer they only stop the transfer (the copier link
// asks for that), and once the outputs are being renamed they no longer end
// the run. SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or
// the file size limit makes a write fail with the system's reason instead of
// ending the run silently.
//
// A signal handler can reach nothing of the run's context, so the names of
// the temporary files live in a small table of this file: the one piece of
// process-wide state, and it holds nothing but those names.
#pragma once

#include <signal.h>

#include <exception>

namespace koble {

// While it lives (one per run): the signals are handled as above. A signal
// that was ignored when the run began (nohup) stays ignored. The previous
// actions come back afterwards.
class RunSignals {
public:
    RunSignals();
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;

private:
    static constexpr int kCount = 5;
    struct sigaction saved_[kCount] {};
    bool installed_[kCount] = {};
};

// Records a temporary file to remove when a signal ends the run; returns the
// slot to pass to ForgetTemporary, or -1 when the path does not fit or every
// slot is taken. Call it with the signals blocked (SignalsBlocked), right
// after the file was created.
int RememberTemporary(const char* path);
// The file is renamed or removed: the handler leaves it alone from now on.
void ForgetTemporary(int slot);

// While it lives, the handled signals wait in this thread: a file is not
// created without its name being recorded, and the renames of a completed
// run are not split by a signal. Threads started meanwhile inherit the
// block, so koble's own threads never take these signals.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_{};
    bool blocked_ = false;
};

// While it lives (the copier transfer): a handled signal is only recorded.
class SignalsDeferred {
public:
    SignalsDeferred();
    ~SignalsDeferred();
    SignalsDeferred(const SignalsDeferred&) = delete;
    SignalsDeferred& operator=(const SignalsDeferred&) = delete;
};

// The signal recorded while signals were deferred; 0 when none came.
int DeferredSignal();

// The final renames begin: from now until the RunSignals ends, a handled
// signal is ignored, so that the run finishes them and its status tells
// what it left. Should a signal have begun to end the run already, this
// waits for the end instead.
void BeginReplacing();

// Thrown when a deferred signal ends the run: RunKoble returns 128 plus the
// signal's number, after every temporary file has been removed.
class RunInterrupted : public std::exception {
public:
    explicit RunInterrupted(int signalNumber) : signalNumber_(signalNumber) {}
    int SignalNumber() const { return signalNumber_; }
    const char* what() const noexcept override { return "interrupted"; }

private:
    int signalNumber_;
};

}  // namespace koble
