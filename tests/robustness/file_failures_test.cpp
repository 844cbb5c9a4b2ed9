// Files that cannot be opened, read or written, each a whole run with its
// exact outcome: missing permissions, files that fail after opening, full
// disks and size limits, named pipes, and outputs that would replace the
// source or grow while they are read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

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

// A full disk (/dev/full): the buffered text fails when it is written out.
TEST(UnwritableOutput, DiskFullForTheListings) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::vector<std::string> left;  // files left behind besides the source
    } cases[] = {
        // The ErrorListing is written out last, after the image was built.
        {"test.err", {}, {"test.bin", "test.smc"}},
        // The ListingFile is finished at the end of pass 3 before the
        // ObjectFile is closed: a failing listing leaves no .bin either.
        {"test.lst", {"-l"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        ASSERT_EQ(::symlink("/dev/full", dir.PathOf(c.file).c_str()), 0);
        RunResult r = Assemble(dir, " NOP\n", c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, std::string("koble: runtime error: write: ") + c.file + ": No space left on device\n");
        std::vector<std::string> left = c.left;
        left.push_back("test.asm");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(dir.Files(), left);
    }
}

// A listing far longer than one buffer on a full disk: the write fails
// half-way through pass 3, whether the lines go to the file beside the pass
// (-l) or with the console ones (-l -d). No output is left behind.
TEST(UnwritableOutput, DiskFullHalfWayThroughTheListing) {
    std::string source;
    for (int i = 0; i < 20000; ++i) source += " LDA #$12 ; a listing line\n";
    for (const auto& options : {std::vector<std::string>{"-l"}, std::vector<std::string>{"-l", "-d"}}) {
        SCOPED_TRACE(options.size());
        TempDir dir;
        ASSERT_EQ(::symlink("/dev/full", dir.PathOf("test.lst").c_str()), 0);
        RunResult r = Assemble(dir, source, options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: write: test.lst: No space left on device\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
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
// one of the outputs, or a long name whose derived names, cut at 255
// characters, come back to the source's own name. The run refuses before it
// writes anything, and the source is left as it was.
TEST(SourceProtection, OutputThatWouldReplaceTheSourceIsRefused) {
    const std::string longBase(253, 'c');
    struct Case {
        std::string source;
        std::vector<std::string> options;
        std::string refused;  // "" when the run goes ahead
    } cases[] = {
        {"game.bin", {}, "game.bin"},
        {"game.err", {}, "game.err"},
        {"game.smc", {}, "game.smc"},
        {"game.lst", {"-l"}, "game.lst"},
        {"game.sym", {"-$"}, "game.sym"},
        // Without -l and -$ the listing and symbol files are never written.
        {"game.lst", {}, ""},
        {"game.sym", {}, ""},
        // 253 characters, "." and "e": the .err name is cut to the same text.
        {longBase + ".e", {}, longBase + ".e"},
        {longBase + ".b", {}, longBase + ".b"},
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
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + c.refused + ": File exists\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{c.source});
    }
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


// INCBIN of the ObjectFile that pass 3 is writing: the file grows while it
// is copied into itself. The copy takes the bytes the file held when it was
// opened and no more, so the run ends. What the file holds at that moment
// depends on how much of the output has been written out yet, so the test
// checks the bounds: the 98304 zero bytes before, at most as many copied,
// and the byte after.
TEST(SelfInclusion, IncbinOfTheObjectFileBeingWritten) {
    TempDir dir;
    dir.Write("test.asm", " DSB 32768\n DSB 32768\n DSB 32768\n INCBIN test.bin\n DB 1\n");
    RunResult r = RunWithWatchdog(dir, {"test.asm"}, 16u << 20);
    ASSERT_EQ(r.status, 0) << r.errors;
    const Bin object = dir.ReadBytes("test.bin");
    ASSERT_GE(object.size(), 98304u + 1u);
    ASSERT_LE(object.size(), 2u * 98304u + 1u);
    EXPECT_EQ(object.back(), 0x01);
    EXPECT_EQ(std::count(object.begin(), object.end(), 0), static_cast<std::ptrdiff_t>(object.size() - 1));
    // The ObjectFile exists only from pass 3 on.
    const std::string err = dir.Read("test.err");
    const std::vector<std::string> missing = {"Error in 4.1/4: Unable to append binary file"};
    EXPECT_EQ(PassLines(err, 1), missing);
    EXPECT_EQ(PassLines(err, 2), missing);
    EXPECT_EQ(PassLines(err, 3), std::vector<std::string>{});
}

}  // namespace
}  // namespace koble_test
