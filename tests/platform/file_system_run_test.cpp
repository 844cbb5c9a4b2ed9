// Whole runs over a file system held in memory: the DOS name rules and the
// read failures work on whatever the run reads from, not only on real folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_file_system.h"
#include "koble_test_support.h"

namespace {

using koble_test::Bytes;
using koble_test::FakeFileSystem;
using koble_test::TempDir;

TEST(FileSystemRun, SourcesAndBinariesComeFromTheFileSystemGiven) {
    FakeFileSystem fs;
    fs.Add("MAIN.ASM", " ORG $8000\n INCSRC INC\\PART.INC\n INCBIN DATA.BIN\n NOP\n");
    fs.Add("inc/Part.inc", " LDA #$12\n");
    fs.Add("data.bin", std::string("\x01\x02\x03", 3));
    TempDir dir;  // the outputs are real files, next to the source's name
    const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"main.asm"}, nullptr, true, &fs);
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_NE(r.console.find("Errors=0"), std::string::npos) << r.console;
    // LDA #$12, the three bytes of DATA.BIN, NOP.
    EXPECT_EQ(dir.ReadBytes("main.bin"), Bytes("A9 12 01 02 03 EA"));
    EXPECT_GE(fs.Opens("inc/Part.inc"), 1);
    EXPECT_EQ(fs.OpenHandles(), 0u);
}

TEST(FileSystemRun, AReadFailureAfterTheOpenEndsTheRunAndLeavesNoOutput) {
    struct Case {
        const char* failing;
        const char* message;
    } cases[] = {
        {"test.asm", "koble: runtime error: read: test.asm: Input/output error\n"},
        {"part.inc", "koble: runtime error: read: PART.INC: Input/output error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakeFileSystem fs;
        fs.Add("test.asm", " NOP\n INCSRC PART.INC\n NOP\n");
        fs.Add("part.inc", " NOP\n NOP\n");
        fs.At(c.failing).failAfter = 3;
        TempDir dir;
        const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"test.asm"}, nullptr, true, &fs);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, c.message);
        EXPECT_EQ(dir.Files(), std::vector<std::string>{});
        EXPECT_EQ(fs.OpenHandles(), 0u);
    }
}

// Files are prepared ahead by threads of their own only from the kernel's
// file system: another one (as this) need not bear being read from several
// threads, so each INCSRC file is opened by the statement loop alone, once a
// pass, and a file named by two statements no more often.
TEST(FileSystemRun, IncludedFilesAreNotReadAheadFromAnotherFileSystem) {
    FakeFileSystem fs;
    fs.Add("test.asm", " NOP\n INCSRC A.INC\n INCSRC B.INC\n INCSRC A.INC\n");
    fs.Add("a.inc", " NOP\n");
    fs.Add("b.inc", " INX\n");
    TempDir dir;
    const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"test.asm"}, nullptr, true, &fs);
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA E8 EA"));
    // Three passes: B.INC once in each, A.INC twice in each.
    EXPECT_EQ(fs.Opens("b.inc"), 3);
    EXPECT_EQ(fs.Opens("a.inc"), 6);
    EXPECT_EQ(fs.OpenHandles(), 0u);
}

// Names written in another case are matched by listing their folder: once
// a run, however often and in however many passes they are named.
TEST(FileSystemRun, EachFolderIsListedOnceARun) {
    FakeFileSystem fs;
    fs.Add("test.asm", " INCSRC PARTS\\A.INC\n INCSRC PARTS\\A.INC\n INCBIN PARTS\\D.BIN\n");
    fs.Add("Parts/a.inc", " INX\n");
    fs.Add("Parts/d.bin", std::string("\x07", 1));
    TempDir dir;
    const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"test.asm"}, nullptr, true, &fs);
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("E8 E8 07"));
    EXPECT_EQ(fs.Listings(""), 1);
    EXPECT_EQ(fs.Listings("Parts"), 1);
}

}  // namespace
