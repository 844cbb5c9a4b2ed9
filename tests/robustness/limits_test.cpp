// Limits of the system met by the koble program itself, each a clean
// failure: the one-line run-time error with the system's own reason,
// status 2, and no output of the run left. The file size limit, a console
// that cannot be written, memory that runs out (before the banner too), and
// output names that the limit of names would cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "robustness_support.h"

namespace koble_test {
namespace {

// ---------------------------------------------------------------------------
// The file size limit (ulimit -f) with SIGXFSZ at its default action: the
// write fails instead of the signal ending the program.
TEST(FileSizeLimit, OverSizeWriteIsARunTimeError) {
    TempDir dir;
    dir.Write("test.asm", " NOP\n");
    RunResult good = RunKobleIn(dir, {"test.asm"});
    ASSERT_EQ(good.status, 0);
    dir.Write("test.asm", " DSB 32768\n DSB 32768\n DSB 32768\n");
    const Snapshot before = TakeSnapshot(dir);
    ProgramRun run;
    run.args = {"test.asm"};
    run.fileSize = 50000;
    ProgramResult r = RunProgram(dir, run);
    EXPECT_TRUE(r.exited) << "signal " << r.signalNumber;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: write: test.bin: File too large\n");
    EXPECT_EQ(TakeSnapshot(dir), before);
}

// ---------------------------------------------------------------------------
// A console that cannot be written, checked at every write and at the final
// flush: the run ends with status 2 and the system's reason, and leaves no
// output (the console is checked before any output takes its final name).
TEST(Console, FailingConsoleIsARunTimeError) {
    using Console = ProgramRun::Console;
    struct Case {
        Console console;
        std::vector<std::string> options;
        const char* reason;
    } cases[] = {
        {Console::Full, {}, "No space left on device"}, {Console::Full, {"-z"}, "No space left on device"},
        {Console::Closed, {}, "Bad file descriptor"},   {Console::Closed, {"-z"}, "Bad file descriptor"},
        {Console::ReaderGone, {}, "Broken pipe"},       {Console::ReaderGone, {"-z"}, "Broken pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reason) + (c.options.empty() ? "" : " -z"));
        TempDir dir;
        dir.Write("hello.asm", " NOP\n DB 1\n");
        ProgramRun run;
        run.args = c.options;
        run.args.push_back("hello.asm");
        run.console = c.console;
        ProgramResult r = RunProgram(dir, run);
        EXPECT_TRUE(r.exited) << "signal " << r.signalNumber;
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, std::string("koble: runtime error: write: console: ") + c.reason + "\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"hello.asm"});
    }
}

// The usage text, the help and the version on a full console are no
// success either, and the reason is the system's.
TEST(Console, UsageOnAFullConsole) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}}) {
        SCOPED_TRACE(args.empty() ? "usage" : args.front());
        TempDir dir;
        ProgramRun run;
        run.args = args;
        run.console = ProgramRun::Console::Full;
        ProgramResult r = RunProgram(dir, run);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: write: console: No space left on device\n");
    }
}

// Standard error is checked as the console is: a message that cannot be
// written there ends the run with status 2, and no output is replaced. A
// run that writes nothing there is not hindered by it.
TEST(Console, FullStandardErrorIsARunTimeError) {
    struct Case {
        std::vector<std::string> options;
        std::string source;
        int status;
    } cases[] = {
        {{"--diagnostics=gnu"}, " DB 1/0\n", 2},
        {{"--diagnostics=gnu"}, " NOP\n", 0},
        {{}, " DB 1/0\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + (c.options.empty() ? "" : c.options.back()));
        TempDir dir;
        dir.Write("hello.asm", c.source);
        ProgramRun run;
        run.args = c.options;
        run.args.push_back("hello.asm");
        run.errorsFull = true;
        ProgramResult r = RunProgram(dir, run);
        EXPECT_TRUE(r.exited) << "signal " << r.signalNumber;
        EXPECT_EQ(r.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(dir.Files(), std::vector<std::string>{"hello.asm"});
        }
    }
}

// ---------------------------------------------------------------------------
// Memory: under address-space limits from "the program can hardly be
// loaded" to "the run completes", every run ends in one of the documented
// ways and never aborts. Where the limit lies for each outcome depends on
// the machine, so the whole range is walked.
TEST(Memory, EveryAddressSpaceLimitEndsCleanly) {
    if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
    TempDir dir;
    dir.Write("hello.asm", " ORG $8000\nSTART NOP\n DB \"hello\"\n");
    int outOfMemory = 0, completed = 0;
    for (rlim_t kilobytes = 4096; kilobytes <= 16384; kilobytes += 16) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KB");
        ProgramRun run;
        run.args = {"hello.asm"};
        run.addressSpace = kilobytes << 10;
        ProgramResult r = RunProgram(dir, run);
        ASSERT_TRUE(r.exited) << "signal " << r.signalNumber << ": " << r.errors;
        const std::vector<std::string> files = dir.Files();
        switch (r.status) {
            case 0:
                ++completed;
                EXPECT_EQ(r.errors, "");
                EXPECT_EQ(files.size(), 4u);
                break;
            case 1:
                EXPECT_TRUE(HasLine(r.console, "Not enough memory available, 400 KB required.")) << r.console;
                EXPECT_EQ(files, std::vector<std::string>{"hello.asm"});
                break;
            case 2:
                ++outOfMemory;
                EXPECT_EQ(r.errors, "koble: runtime error: memory: out of memory\n");
                EXPECT_EQ(files, std::vector<std::string>{"hello.asm"});
                break;
            case 127:
                // The system could not even load the program (the loader's own
                // words, for a library or for the first thread): not koble's to report.
                EXPECT_TRUE(r.errors.find("while loading shared libraries") != std::string::npos ||
                            r.errors.find("cannot allocate TLS data structures for initial thread") !=
                                std::string::npos)
                    << r.errors;
                break;
            default:
                ADD_FAILURE() << "status " << r.status << ": " << r.errors;
        }
        for (const std::string& name : files)
            if (name != "hello.asm") ::unlink(dir.PathOf(name).c_str());
    }
    EXPECT_GT(outOfMemory, 0);
    EXPECT_GT(completed, 0);
}

// A large source is prepared by worker threads, an INCSRC file of it ahead by
// a thread of its own, and the listing written by another: memory may run
// out in any of them, in several at once. Each limit of the sweep, from too
// little for the run up to where it completes time after time, ends with the
// out-of-memory line or completes, and never leaves a temporary.
TEST(Memory, RunsOutInAnyThreadAndEndsCleanly) {
    if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
    TempDir dir;
    std::string source = " ORG $8000\n INCSRC PART.INC\n";
    for (int i = 0; i < 150000; ++i) {
        if (i < 4000) source.append("L").append(std::to_string(i));
        source += i % 3 == 0 ? " LDA #$12\n" : i % 3 == 1 ? " DCW L17,L3999\n" : " STA $1234,X ; store\n";
    }
    dir.Write("big.asm", source);
    std::string part;
    for (int i = 0; i < 8000; ++i) part += " LDX #$34 ; a line of the included file\n";
    dir.Write("part.inc", part);
    const std::vector<std::string> inputs = {"big.asm", "part.inc"};
    int outOfMemory = 0, completed = 0, completedInARow = 0;
    for (rlim_t megabytes = 8; megabytes <= 1024 && completedInARow < 6; megabytes += 4) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        ProgramRun run;
        run.args = {"-l", "-$", "big.asm"};
        run.addressSpace = megabytes << 20;
        const ProgramResult r = RunProgram(dir, run);
        ASSERT_TRUE(r.exited) << "signal " << r.signalNumber << ": " << r.errors;
        // Below what the program and its libraries take to be loaded at all,
        // the dynamic loader gives up before koble runs: such a limit says
        // nothing of koble, and the sweep goes on up.
        if (r.status == 127 && outOfMemory == 0 && completed == 0 &&
            r.errors.find("error while loading shared libraries") != std::string::npos)
            continue;
        const std::vector<std::string> files = dir.Files();
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        completedInARow = r.status == 0 ? completedInARow + 1 : 0;
        if (r.status == 0) {
            ++completed;
            EXPECT_EQ(r.errors, "");
            EXPECT_EQ(files.size(), inputs.size() + 5);  // .bin .err .lst .smc .sym
        } else if (r.status == 2) {
            ++outOfMemory;
            EXPECT_EQ(r.errors, "koble: runtime error: memory: out of memory\n");
            EXPECT_EQ(files, inputs);
        } else if (r.status == 1) {
            EXPECT_TRUE(HasLine(r.console, "Not enough memory available, 400 KB required.")) << r.console;
            EXPECT_EQ(files, inputs);
        } else {
            ADD_FAILURE() << "status " << r.status << ": " << r.errors;
        }
        for (const std::string& name : files)
            if (name != inputs[0] && name != inputs[1]) ::unlink(dir.PathOf(name).c_str());
    }
    EXPECT_GT(outOfMemory, 0);
    EXPECT_GT(completed, 0);
}

// ---------------------------------------------------------------------------
// Output names that would be cut at 255 characters are refused, naming the
// output as it would have been; nothing is written.
TEST(LongNames, OutputNamesThatWouldBeCutAreRefused) {
    struct Case {
        std::string source;
        std::vector<std::string> options;
        std::string refused;
    } cases[] = {
        // 252 characters and ".as": the .bin, .err and .smc would lose a letter.
        {std::string(252, 'c') + ".as", {}, std::string(252, 'c') + ".err"},
        // 253 and ".s": the .smc would be cut to the source's own name.
        {std::string(253, 'c') + ".s", {}, std::string(253, 'c') + ".err"},
        {std::string(252, 'c') + ".as", {"-l", "-$"}, std::string(252, 'c') + ".err"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.size());
        TempDir dir;
        dir.Write(c.source, " NOP\n");
        std::vector<std::string> args = c.options;
        args.push_back(c.source);
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + c.refused + ": File name too long\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{c.source});
    }
}

// The emulator outputs' names are given whole: one longer than its folder's
// file system allows is refused before anything is written.
TEST(LongNames, EmulatorOutputNamesBeyondTheFileSystemLimitAreRefused) {
    const std::string longName = std::string(300, 'x') + ".out";
    for (const std::string& option : {"--sfc=" + longName, "--debug-symbols=" + longName}) {
        SCOPED_TRACE(option.substr(0, 8));
        TempDir dir;
        dir.Write("game.asm", " NOP\n");
        RunResult r = RunKobleIn(dir, {option, "game.asm"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + longName + ": File name too long\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"game.asm"});
    }
}

}  // namespace
}  // namespace koble_test
