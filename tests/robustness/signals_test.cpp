// Signals during a run of the koble program. SIGINT, SIGTERM and SIGHUP end
// it as the signal would, but first remove every temporary output, so that
// the folder holds what it held before the run. SIGKILL cannot be handled:
// the temporaries stay, under names that tell what they are, and the
// earlier outputs are still untouched. During the copier transfer the
// handled signals stop the transfer cleanly instead.
//
// The moment of the signal is chosen by the console: the child's console
// pipe is small and no longer read once a line has appeared, so the run
// stalls right there, in pass 3 or with the image built and not yet renamed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "robustness_support.h"
#include "simulated_copier.h"

namespace koble_test {
namespace {

// 2000 labelled statements: with -d, far more listing lines in pass 3 and
// symbol lines after the image than the console pipe and buffer hold.
std::string BigSource() {
    std::string source = " ORG $8000\n";
    for (int i = 0; i < 2000; ++i) source += "LABEL_" + std::to_string(i) + " LDA #$1234 ; a line of the listing\n";
    return source;
}

const std::vector<std::string> kArgs = {"-d", "-l", "-$", "big.asm"};

// The folder before the run: the source and the outputs of an earlier run
// of another source (so that a replaced output would show).
Snapshot Prepare(const TempDir& dir, bool earlierOutputs) {
    if (earlierOutputs) {
        dir.Write("big.asm", " NOP\n");
        RunResult r = RunKobleIn(dir, {"-l", "-$", "big.asm"});
        EXPECT_EQ(r.status, 0) << r.errors;
    }
    dir.Write("big.asm", BigSource());
    return TakeSnapshot(dir);
}

// Where the run stands when the signal comes.
struct Moment {
    const char* name;
    const char* consoleLine;
    std::vector<std::string> open;  // outputs begun by then
};
const Moment kMoments[] = {
    {"pass 3", "Pass 3\n", {"big.bin", "big.err", "big.lst"}},
    {"image built", "Source code assembled.\n", {"big.bin", "big.err", "big.lst", "big.smc"}},
};

TEST(Signals, HandledSignalsLeaveTheFolderAsItWas) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (const Moment& moment : kMoments) {
            for (bool earlier : {true, false}) {
                SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", " + moment.name +
                             (earlier ? ", earlier outputs" : ", no earlier outputs"));
                TempDir dir;
                const Snapshot before = Prepare(dir, earlier);
                ProgramRun run;
                run.args = kArgs;
                run.signalNumber = signalNumber;
                run.signalAfter = moment.consoleLine;
                ProgramResult r = RunProgram(dir, run);
                EXPECT_FALSE(r.exited) << r.status << r.errors;
                EXPECT_EQ(r.signalNumber, signalNumber);
                EXPECT_EQ(TakeSnapshot(dir), before);
                EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
            }
        }
    }
}

// SIGKILL: every output begun is left as a temporary named after it, and
// the earlier outputs are as they were.
TEST(Signals, KilledRunLeavesTemporariesThatTellWhatTheyAre) {
    for (const Moment& moment : kMoments) {
        SCOPED_TRACE(moment.name);
        TempDir dir;
        const Snapshot before = Prepare(dir, true);
        ProgramRun run;
        run.args = kArgs;
        run.signalNumber = SIGKILL;
        run.signalAfter = moment.consoleLine;
        ProgramResult r = RunProgram(dir, run);
        EXPECT_EQ(r.signalNumber, SIGKILL);
        std::vector<std::string> leftFor;
        Snapshot after = TakeSnapshot(dir);
        for (const std::string& name : Temporaries(dir)) {
            const std::string output = OutputOfTemporary(name);
            ASSERT_FALSE(output.empty()) << name;
            leftFor.push_back(output);
            after.erase(name);
        }
        std::sort(leftFor.begin(), leftFor.end());
        EXPECT_EQ(leftFor, moment.open);
        EXPECT_EQ(after, before);
    }
}

// A signal that was ignored when the run began (nohup, a background job)
// stays ignored: the run completes.
TEST(Signals, IgnoredSigintStaysIgnored) {
    TempDir dir;
    Prepare(dir, false);
    ProgramRun run;
    run.args = kArgs;
    run.signalNumber = SIGINT;
    run.signalAfter = "Pass 3\n";
    run.ignoreSigint = true;
    ProgramResult r = RunProgram(dir, run);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.Files(),
              (std::vector<std::string>{"big.asm", "big.bin", "big.err", "big.lst", "big.smc", "big.sym"}));
}

// ---------------------------------------------------------------------------
// The copier transfer under signals: a copier that raises the signal itself
// after a number of port accesses, so that it comes in the middle of the
// transfer (or of the readiness test before it).
class SignallingCopier : public koble::SimulatedCopier {
public:
    SignallingCopier(int signalNumber, std::uint64_t afterDataWrites, std::uint64_t afterStatusReads,
                     koble::CopierReadiness readiness = koble::CopierReadiness::AlwaysReady())
        : SimulatedCopier(readiness),
          signal_(signalNumber),
          afterWrites_(afterDataWrites),
          afterReads_(afterStatusReads) {}
    void WriteData(std::uint8_t value) override {
        SimulatedCopier::WriteData(value);
        if (++writes_ == afterWrites_) ::raise(signal_);
    }
    std::uint8_t ReadStatus() override {
        const std::uint8_t status = SimulatedCopier::ReadStatus();
        if (++reads_ == afterReads_) ::raise(signal_);
        return status;
    }
    std::vector<std::uint8_t> ControlWrites() const {
        std::vector<std::uint8_t> values;
        for (const PortWrite& w : writes())
            if (w.access == Access::Control) values.push_back(w.value);
        return values;
    }
    std::uint64_t DataWrites() const { return writes_; }

private:
    int signal_;
    std::uint64_t afterWrites_, afterReads_;
    std::uint64_t writes_ = 0, reads_ = 0;
};

// The image of this source is 64 KB after the copier header: eight chunks.
const std::string kImageSource = " ORG $8000\n PAD\n PAD\n";

TEST(CopierSignals, SignalStopsTheTransferAndReleasesThePort) {
    struct Case {
        int signalNumber;
        std::uint64_t afterWrites, afterReads;
        int status;
        const char* dotsBefore;  // on the "Sending file to console" line
    } cases[] = {
        // In the third chunk (9 + 8192 + 1 bytes a chunk, 9 for its number).
        {SIGINT, 2 * (9 + 9 + 8192 + 1) + 100, 0, 130, ".."},
        {SIGTERM, 2 * (9 + 9 + 8192 + 1) + 100, 0, 143, ".."},
        {SIGHUP, 5, 0, 129, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signalNumber));
        TempDir dir;
        SignallingCopier copier(c.signalNumber, c.afterWrites, c.afterReads);
        dir.Write("test.asm", kImageSource);
        RunResult r = RunKobleIn(dir, {"-s", "test.asm"}, &copier);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_EQ(r.errors, "");
        // The dots so far, the line ended, the message, and nothing after it.
        const std::string tail =
            std::string("Sending file to console") + c.dotsBefore + "\nFile transfer interrupted.\n";
        ASSERT_GE(r.console.size(), tail.size());
        EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail) << r.console;
        // No byte after the one that met the signal; the control lines as
        // they were before the transfer; the port given back.
        EXPECT_EQ(copier.DataWrites(), c.afterWrites);
        ASSERT_FALSE(copier.ControlWrites().empty());
        EXPECT_EQ(copier.ControlWrites().back(), koble::SimulatedCopier::kInitialControl);
        // One strobe edge a byte, then the one write that puts it back.
        EXPECT_EQ(copier.writes().size(), 2 * c.afterWrites + 1);
        EXPECT_EQ(copier.control(), koble::SimulatedCopier::kInitialControl);
        EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
        EXPECT_EQ(copier.opens(), 1);
        EXPECT_EQ(copier.closes(), 1);
        EXPECT_FALSE(copier.isOpen());
        EXPECT_EQ(copier.accessesWhileClosed(), 0u);
        // A stopped run leaves no output.
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
    }
}

// A signal while the copier is tested for readiness: nothing is sent, and
// "Console not ready." is not claimed.
TEST(CopierSignals, SignalDuringTheReadinessTest) {
    TempDir dir;
    SignallingCopier copier(SIGINT, 0, 100, koble::CopierReadiness::NeverReady());
    dir.Write("test.asm", kImageSource);
    RunResult r = RunKobleIn(dir, {"-s", "test.asm"}, &copier);
    EXPECT_EQ(r.status, 130);
    EXPECT_TRUE(HasLine(r.console, "File transfer interrupted.")) << r.console;
    EXPECT_FALSE(HasLine(r.console, "Console not ready.")) << r.console;
    EXPECT_TRUE(copier.receivedBytes().empty());
    EXPECT_FALSE(copier.isOpen());
    EXPECT_EQ(copier.closes(), 1);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

}  // namespace
}  // namespace koble_test
