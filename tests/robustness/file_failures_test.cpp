// Files that cannot be opened, read or written, each a whole run with its
// exact outcome: missing permissions, files that fail after opening, full
// disks and size limits, named pipes, and outputs that would replace the
// source or grow while they are read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "robustness_support.h"

namespace koble_test {
namespace {

using Bin = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Files that cannot be opened or read.

// Without read permission a file cannot be opened. Root may open anything,
// so these runs drop to the user nobody in a child process.
TEST(UnreadableFiles, SourceWithoutReadPermission) {
    TempDir dir;
    dir.Write("test.asm", " NOP\n");
    ::chmod(dir.PathOf("test.asm").c_str(), 0);
    RunResult r = RunUnprivileged(dir, {"test.asm"});
    if (r.status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(r.status, 1) << r.console << r.errors;
    EXPECT_TRUE(HasLine(r.console, "Invalid source filename.")) << r.console;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

// With no descriptor left, the source cannot be opened, and the reason is
// the system's, not an invalid name (which the run cannot tell then).
TEST(UnreadableFiles, NoDescriptorLeftForTheSource) {
    // The sanitizers' runtime needs descriptors of its own for its checks.
    if (SanitizedBuild()) GTEST_SKIP() << "the sanitizers need file descriptors that the test takes away";
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing source" : "missing source");
        TempDir dir;
        if (exists) dir.Write("test.asm", " NOP\n");
        RunResult r = RunKobleInChild(dir, {"test.asm"}, [] {
            struct rlimit limit {
                64, 64
            };
            ::setrlimit(RLIMIT_NOFILE, &limit);
            while (::open("/dev/null", O_RDONLY) >= 0) {}
        });
        EXPECT_EQ(r.status, 2) << r.console;
        EXPECT_EQ(r.errors, "koble: runtime error: open: test.asm: Too many open files\n");
        EXPECT_EQ(dir.Files(), exists ? std::vector<std::string>{"test.asm"} : std::vector<std::string>{});
    }
}

TEST(UnreadableFiles, IncludedFilesWithoutReadPermission) {
    TempDir dir;
    dir.Write("SECRET.BIN", "abc");
    dir.Write("SECRET.ASM", " DB 2\n");
    ::chmod(dir.PathOf("SECRET.BIN").c_str(), 0);
    ::chmod(dir.PathOf("SECRET.ASM").c_str(), 0);
    dir.Write("test.asm", " ORG $8000\n INCBIN secret.bin\n INCSRC secret.asm\n DB 1\n");
    RunResult r = RunUnprivileged(dir, {"test.asm"});
    if (r.status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("01"));
    const std::vector<std::string> pass = {"Error in 2.1/2: Unable to append binary file",
                                           "Error in 3.1/3: Unable to append source file"};
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
}

// /proc/self/mem opens as a regular file but its first byte cannot be read:
// a file that fails after it was opened. The run ends with the run-time
// error, and the outputs begun so far are removed. (Text files are read
// whole when they are opened; INCBIN reads only the size the file reports,
// which is 0 here: see below.)
struct ReadFailureCase {
    const char* name;
    const char* link;  // the name that points to /proc/self/mem
    std::string source;
    const char* errors;
};

TEST(UnreadableFiles, ReadFailsAfterOpening) {
    const ReadFailureCase cases[] = {
        {"source", "test.asm", "", "koble: runtime error: read: test.asm: Input/output error\n"},
        {"incsrc", "mem.asm", " NOP\n INCSRC 'mem.asm'\n", "koble: runtime error: read: mem.asm: Input/output error\n"},
    };
    for (const ReadFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.source.empty()) dir.Write("test.asm", c.source);
        ASSERT_EQ(::symlink("/proc/self/mem", dir.PathOf(c.link).c_str()), 0);
        RunResult r = RunKobleIn(dir, {"test.asm"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, c.errors);
        std::vector<std::string> left = {"test.asm"};
        if (std::string(c.link) != "test.asm") left.insert(left.begin(), c.link);
        EXPECT_EQ(dir.Files(), left);
    }
}

// INCBIN copies as many bytes as the file's size says, the size that also
// moved the LocationCounter: /proc/self/mem has the size 0, so nothing is read.
TEST(UnreadableFiles, IncbinCopiesTheSizeMeasuredAtOpening) {
    TempDir dir;
    ASSERT_EQ(::symlink("/proc/self/mem", dir.PathOf("mem.bin").c_str()), 0);
    RunResult r = Assemble(dir, " NOP\n INCBIN 'mem.bin'\n NOP\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA"));
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "[$008000-$008002]"));
}

// ---------------------------------------------------------------------------
// Output files that cannot be written.

TEST(UnwritableOutput, ErrorListingCannotBeCreated) {
    TempDir dir;
    dir.Write("test.err/inside", "");
    RunResult r = Assemble(dir, " NOP\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: test.err: Is a directory\n");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"test.asm", "test.err"}));
}

// A full disk (a small tmpfs): the buffered text fails when it is written
// out. Nothing of the run is left: no ObjectFile or image, no temporary.
TEST(UnwritableOutput, DiskFullForTheListings) {
    std::string errors;  // 3000 statements that fail in every pass
    for (int i = 0; i < 3000; ++i) errors += " BAD\n";
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::string source;
    } cases[] = {
        // The error lines outgrow the room while pass 1 is written out.
        {"test.err", {}, errors},
        // The listing outgrows it in pass 3, beside the pass or with the console.
        {"test.lst", {"-l"}, Repeat(" LDA #$12 ; a listing line\n", 20000)},
        {"test.lst", {"-l", "-d"}, Repeat(" LDA #$12 ; a listing line\n", 20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.options.size()));
        SmallDisk disk(4u << 20);
        if (!disk.Active()) GTEST_SKIP() << "cannot mount a tmpfs here";
        disk.Dir().Write("test.asm", c.source);
        disk.FillLeaving(192u << 10);
        std::vector<std::string> args = c.options;
        args.push_back("test.asm");
        RunResult r = RunKobleIn(disk.Dir(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, std::string("koble: runtime error: write: ") + c.file + ": No space left on device\n");
        EXPECT_EQ(disk.Dir().Files(), (std::vector<std::string>{"filler", "test.asm"}));
    }
}

// An output name that is a link to a full device is no way to fill the
// disk any more: the link is replaced by the output, and the device is
// never written.
TEST(UnwritableOutput, LinkToAFullDeviceIsReplaced) {
    for (const char* file : {"test.err", "test.lst"}) {
        SCOPED_TRACE(file);
        TempDir dir;
        ASSERT_EQ(::symlink("/dev/full", dir.PathOf(file).c_str()), 0);
        RunResult r = Assemble(dir, " NOP\n", {"-l"});
        EXPECT_EQ(r.status, 0) << r.errors;
        struct stat st {};
        ASSERT_EQ(::lstat(dir.PathOf(file).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_FALSE(dir.Read(file).empty());
    }
}

// A listing far longer than one buffer on a full disk: the write fails
// half-way through pass 3, whether the lines go to the file beside the pass
// (-l) or with the console ones (-l -d). No output is left behind.
TEST(UnwritableOutput, DiskFullHalfWayThroughTheListing) {
    const std::string source = Repeat(" LDA #$12 ; a listing line\n", 20000);
    for (const auto& options : {std::vector<std::string>{"-l"}, std::vector<std::string>{"-l", "-d"}}) {
        SCOPED_TRACE(options.size());
        SmallDisk disk(4u << 20);
        if (!disk.Active()) GTEST_SKIP() << "cannot mount a tmpfs here";
        disk.Dir().Write("test.asm", source);
        // Room for the ObjectFile and a part of the listing only.
        disk.FillLeaving(640u << 10);
        std::vector<std::string> args = options;
        args.push_back("test.asm");
        RunResult r = RunKobleIn(disk.Dir(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: write: test.lst: No space left on device\n");
        EXPECT_EQ(disk.Dir().Files(), (std::vector<std::string>{"filler", "test.asm"}));
    }
}

// The ObjectFile hits the file size limit half-way through pass 3: no .bin
// is left behind, no image is built.
TEST(UnwritableOutput, ObjectFileWriteFailsHalfWay) {
    TempDir dir;
    dir.Write("test.asm", " DSB 32768\n DSB 32768\n DSB 32768\n");
    RunResult r;
    {
        FileSizeLimit limit(50000);
        ASSERT_TRUE(limit.Active());
        r = RunKobleIn(dir, {"test.asm"});
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: write: test.bin: File too large\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

// ---------------------------------------------------------------------------
// Output names that would replace the source itself: a source called like
// one of the outputs, a link to it in an output's place, or a long name
// whose derived names, cut at 255 characters, would come back to the
// source's own name (refused as too long, naming the output that could not
// be made). The run refuses before it writes anything, and the source is
// left as it was.
TEST(SourceProtection, OutputThatWouldReplaceTheSourceIsRefused) {
    const std::string longBase(253, 'c');
    struct Case {
        std::string source;
        std::vector<std::string> options;
        std::string refused;  // "" when the run goes ahead
        std::string reason = "File exists";
    } cases[] = {
        {"game.bin", {}, "game.bin"},
        {"game.err", {}, "game.err"},
        {"game.smc", {}, "game.smc"},
        {"game.lst", {"-l"}, "game.lst"},
        {"game.sym", {"-$"}, "game.sym"},
        // Without -l and -$ the listing and symbol files are never written.
        {"game.lst", {}, ""},
        {"game.sym", {}, ""},
        // 253 characters, "." and "e": the .err name would be cut to the same text.
        {longBase + ".e", {}, longBase + ".err", "File name too long"},
        {longBase + ".b", {}, longBase + ".err", "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 12) + " " + std::to_string(c.source.size()));
        TempDir dir;
        const std::string source = " DB 1\n DB 2\n";
        dir.Write(c.source, source);
        std::vector<std::string> args = c.options;
        args.push_back(c.source);
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(dir.Read(c.source), source);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(dir.ReadBytes("game.bin"), Bytes("01 02"));
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + c.refused + ": " + c.reason + "\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{c.source});
    }
}

// A link in an output's place that leads to the source is refused too: the
// source is never replaced, not even through its own name.
TEST(SourceProtection, LinkToTheSourceIsRefused) {
    TempDir dir;
    dir.Write("game.asm", " DB 1\n");
    ASSERT_EQ(::symlink("game.asm", dir.PathOf("game.smc").c_str()), 0);
    RunResult r = RunKobleIn(dir, {"game.asm"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: game.smc: File exists\n");
    EXPECT_EQ(dir.Read("game.asm"), " DB 1\n");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"game.asm", "game.smc"}));
}

// ---------------------------------------------------------------------------
// A named pipe (FIFO) is no regular file: it counts as a file that cannot be
// opened, and opening it must not wait for a writer that never comes (the
// runs have a watchdog, so that a fault fails the test instead of hanging).
TEST(NamedPipes, SourceIsInvalid) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("pipe.asm").c_str(), 0644), 0);
    RunResult r = RunWithWatchdog(dir, {"pipe.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.console, "Invalid source filename.")) << r.console;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"pipe.asm"});
}

TEST(NamedPipes, IncludedPipesCannotBeAppended) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.BIN").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.ASM").c_str(), 0644), 0);
    dir.Write("test.asm", " INCBIN pipe.bin\n INCSRC pipe.asm\n DB 1\n");
    RunResult r = RunWithWatchdog(dir, {"test.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("01"));
    const std::vector<std::string> pass = {"Error in 1.1/1: Unable to append binary file",
                                           "Error in 2.1/2: Unable to append source file"};
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
}

// INCBIN of the run's own ObjectFile: the file being written has no name of
// its own until the run ends, so every pass reads what the name holds
// before the run. Without a previous ObjectFile there is nothing to append;
// with one, the run would replace a file it read, and is refused before
// anything is replaced.
TEST(SelfInclusion, IncbinOfTheObjectFile) {
    const std::string source = " DSB 32768\n INCBIN test.bin\nAFTER DB 1\n";
    {
        TempDir dir;
        dir.Write("test.asm", source);
        RunResult r = RunWithWatchdog(dir, {"test.asm"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string err = dir.Read("test.err");
        for (int p = 1; p <= 3; ++p)
            EXPECT_EQ(PassLines(err, p), std::vector<std::string>{"Error in 2.1/2: Unable to append binary file"}) << p;
        Bin expected(32768, 0);
        expected.push_back(0x01);
        EXPECT_EQ(dir.ReadBytes("test.bin"), expected);
    }
    {
        TempDir dir;
        dir.Write("test.asm", source);
        const Bin previous(100, 0x5A);
        dir.WriteBytes("test.bin", previous);
        RunResult r = RunWithWatchdog(dir, {"-$", "test.asm"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: test.bin: that is a file the run read\n");
        EXPECT_EQ(dir.ReadBytes("test.bin"), previous);
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"test.asm", "test.bin"}));
    }
}

}  // namespace
}  // namespace koble_test
