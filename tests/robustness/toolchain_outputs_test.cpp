// The long options' outputs and statuses beside the transactional outputs:
// the depfile is one of the run's outputs (staged, renamed with the others
// after a completed run, never written through a link, never left after a
// run-time error, a fatal stop or a signal), and a run-time error or a
// signal decides the exit status even under --strict.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "robustness_support.h"
#include "simulated_copier.h"

namespace koble_test {
namespace {

const std::vector<std::string> kWithDepfile = {"-l", "--depfile=g.d", "g.asm"};

// A good run that leaves a depfile naming part.asm as read.
void GoodRun(const TempDir& dir) {
    dir.Write("g.asm", " INCSRC part.asm\n DB 1,2,3\n");
    dir.Write("part.asm", " NOP\n");
    RunResult r = RunKobleIn(dir, kWithDepfile);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(dir.Files(), (std::vector<std::string>{"g.asm", "g.bin", "g.d", "g.err", "g.lst", "g.smc", "part.asm"}));
    ASSERT_EQ(dir.Read("g.d"), "g.bin g.smc g.err g.lst: \\\n g.asm \\\n part.asm\n");
}

// Each way a run can fail leaves the earlier depfile as it was, under
// --strict too, and the status of the failure, not the 1 of --strict.
TEST(DepfileTransaction, FailedRunsKeepTheEarlierRule) {
    struct Case {
        const char* name;
        std::string source;
        std::vector<std::string> extra;
        int status;
        bool newErrorListing;  // a fatal stop renames the .err alone
    };
    const std::string tooManySymbols = LabelLines(8193);
    const Case cases[] = {
        // A later output cannot be made: the depfile is never staged.
        {"run-time error", " LDA NOWHERE\n", {"--debug-symbols=folder.dbg"}, 2, false},
        {"fatal stop", tooManySymbols, {}, 1, true},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (strict ? " --strict" : ""));
            TempDir dir;
            GoodRun(dir);
            ASSERT_EQ(::mkdir(dir.PathOf("folder.dbg").c_str(), 0755), 0);
            dir.Write("g.asm", c.source);
            Snapshot expected = TakeSnapshot(dir);
            std::vector<std::string> args = c.extra;
            if (strict) args.push_back("--strict");
            args.insert(args.end(), kWithDepfile.begin(), kWithDepfile.end());
            RunResult r = RunKobleIn(dir, args);
            EXPECT_EQ(r.status, c.status) << r.errors;
            Snapshot after = TakeSnapshot(dir);
            if (c.newErrorListing) expected["g.err"] = after["g.err"];
            EXPECT_EQ(after, expected);
            EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        }
    }
}

// The real program with its console on a full device: the console is
// checked before anything is renamed, so the depfile staged by then goes
// with the rest; status 2 under --strict too. (Without --diagnostics=gnu,
// which flushes the console before each line, the failure shows only at
// that final check.)
TEST(DepfileTransaction, ConsoleFailureKeepsTheEarlierRule) {
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "--strict" : "");
        TempDir dir;
        GoodRun(dir);
        // A rule without part.asm would be new.
        dir.Write("g.asm", " LDAA #1\n");
        const Snapshot expected = TakeSnapshot(dir);
        ProgramRun run;
        if (strict) run.args.push_back("--strict");
        run.args.insert(run.args.end(), kWithDepfile.begin(), kWithDepfile.end());
        run.console = ProgramRun::Console::Full;
        const ProgramResult r = RunProgram(dir, run);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: write: console: No space left on device\n");
        EXPECT_EQ(TakeSnapshot(dir), expected);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
}

// A ROM too large for --sfc: the other outputs of the completed assembly
// are kept, but the run ended with a run-time error, so the depfile (which
// names the image as a target) stays as it was.
TEST(DepfileTransaction, ImageTooLargeKeepsTheEarlierRule) {
    TempDir dir;
    GoodRun(dir);
    const std::string before = dir.Read("g.d");
    dir.Write("g.asm", Repeat(" DSB 32768\n", 128) + " DB 1\n");
    RunResult r = RunKobleIn(dir, {"--strict", "--sfc", "-l", "--depfile=g.d", "g.asm"});
    EXPECT_EQ(r.status, 2) << r.errors;
    EXPECT_EQ(dir.Read("g.d"), before);
    EXPECT_EQ(dir.Read("g.bin").size(), (std::size_t{4} << 20) + 1);
    EXPECT_FALSE(dir.Exists("g.sfc"));
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// The depfile replaces a link in its place; an over-long name is refused
// before anything is written, naming the depfile.
TEST(DepfileTransaction, LinksAreReplacedLongNamesRefused) {
    TempDir dir;
    dir.Write("g.asm", " NOP\n");
    dir.Write("victim", "precious");
    ASSERT_EQ(::symlink("victim", dir.PathOf("g.d").c_str()), 0);
    RunResult r = RunKobleIn(dir, {"--depfile=g.d", "g.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.Read("victim"), "precious");
    EXPECT_EQ(TakeSnapshot(dir).at("g.d").kind, 'f');
    EXPECT_EQ(dir.Read("g.d"), "g.bin g.smc g.err: \\\n g.asm\n");

    TempDir other;
    other.Write("g.asm", " NOP\n");
    const std::string longName(300, 'd');
    r = RunKobleIn(other, {"--strict", "--depfile=" + longName, "g.asm"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: " + longName + ": File name too long\n");
    EXPECT_EQ(other.Files(), std::vector<std::string>{"g.asm"});
}

// A signal during the copier transfer: the transfer's status (128 + n), not
// the 1 of --strict for an image not sent, and no output at all, the
// depfile included.
class SignallingCopier : public koble::SimulatedCopier {
public:
    SignallingCopier(int signalNumber, std::uint64_t afterDataWrites)
        : SimulatedCopier(koble::CopierReadiness::AlwaysReady()), signal_(signalNumber), after_(afterDataWrites) {}
    void WriteData(std::uint8_t value) override {
        SimulatedCopier::WriteData(value);
        if (++writes_ == after_) ::raise(signal_);
    }

private:
    int signal_;
    std::uint64_t after_;
    std::uint64_t writes_ = 0;
};

TEST(StrictStatus, SignalsAndRunTimeErrorsDecideTheStatus) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        TempDir dir;
        dir.Write("g.asm", " ORG $8000\n PAD\n");
        SignallingCopier copier(signalNumber, 100);
        RunResult r = RunKobleIn(dir, {"--strict", "-s", "--port=/dev/null", "--depfile=g.d", "g.asm"}, &copier);
        EXPECT_EQ(r.status, 128 + signalNumber);
        EXPECT_TRUE(HasLine(r.console, "File transfer interrupted.")) << r.console;
        EXPECT_FALSE(copier.isOpen());
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"g.asm"});
    }
    // An output that cannot be made, in a run with errors under --strict.
    TempDir dir;
    dir.Write("g.asm", " LDA NOWHERE\n");
    RunResult r = RunKobleIn(dir, {"--strict", "--depfile=missing/g.d", "g.asm"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"g.asm"});
}

}  // namespace
}  // namespace koble_test
