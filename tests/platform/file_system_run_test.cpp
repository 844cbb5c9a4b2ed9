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
// run, however many statements name it.
TEST(FileSystemRun, IncludedFilesAreNotReadAheadFromAnotherFileSystem) {
    FakeFileSystem fs;
    fs.Add("test.asm", " NOP\n INCSRC A.INC\n INCSRC B.INC\n INCSRC A.INC\n");
    fs.Add("a.inc", " NOP\n");
    fs.Add("b.inc", " INX\n");
    TempDir dir;
    const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"test.asm"}, nullptr, true, &fs);
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA E8 EA"));
    EXPECT_EQ(fs.Opens("b.inc"), 1);
    EXPECT_EQ(fs.Opens("a.inc"), 1);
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

// Every pass assembles the sources as the run first read them: the main
// source and an INCSRC file rewritten after pass 1 (when the INCBIN file is
// opened the second time) change nothing, and the larger new INCSRC file
// meets none of the old one's remembered statements.
TEST(FileSystemRun, SourcesChangedBetweenPassesAreAssembledAsFirstRead) {
    FakeFileSystem fs;
    fs.Add("test.asm", " INCSRC PART.INC\n INCBIN D.BIN\n NOP\n");
    fs.Add("part.inc", " LDA #$12\n");
    fs.Add("d.bin", std::string("\x07", 1));
    int sourceOpens = -1;  // when the files are changed
    fs.onOpen = [&fs, &sourceOpens](const std::string& path, int opens) {
        if (path != "d.bin" || opens != 2) return;
        sourceOpens = fs.Opens("test.asm") + fs.Opens("part.inc");
        fs.At("test.asm").contents = " INX\n INCSRC PART.INC\n INCSRC PART.INC\n INCBIN D.BIN\n";
        std::string lines;
        for (int i = 0; i < 300; ++i) lines += " LDX #$34\n LDY #$56\n";
        fs.At("part.inc").contents = lines;
        ++fs.At("test.asm").modified;
        ++fs.At("part.inc").modified;
    };
    TempDir dir;
    const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"-l", "test.asm"}, nullptr, true, &fs);
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("A9 12 07 EA"));
    EXPECT_NE(r.console.find("Lines=4"), std::string::npos) << r.console;
    // Neither is opened again after the change.
    EXPECT_EQ(fs.Opens("test.asm") + fs.Opens("part.inc"), sourceOpens);
    EXPECT_EQ(fs.OpenHandles(), 0u);
}

// What cannot be kept from one reading stops the run with the run-time error
// and leaves no output: an INCBIN file changed between two passes, and any
// file written to while it was read.
TEST(FileSystemRun, AFileChangedUnderTheRunStopsIt) {
    struct Case {
        const char* file;
        bool whileRead;  // else on its second open
        const char* message;
    } cases[] = {
        {"d.bin", false, "koble: runtime error: read: D.BIN: the file changed during the run\n"},
        {"d.bin", true, "koble: runtime error: read: D.BIN: the file changed while it was read\n"},
        {"test.asm", true, "koble: runtime error: read: test.asm: the file changed while it was read\n"},
        {"part.inc", true, "koble: runtime error: read: PART.INC: the file changed while it was read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.whileRead ? " while read" : " between passes"));
        FakeFileSystem fs;
        fs.Add("test.asm", " NOP\n INCSRC PART.INC\n INCBIN D.BIN\n");
        fs.Add("part.inc", " INX\n");
        fs.Add("d.bin", std::string("\x07\x08", 2));
        const std::string file = c.file;
        if (c.whileRead)
            fs.onRead = [&fs, file](const std::string& path) {
                if (path == file) ++fs.At(file).modified;
            };
        else
            fs.onOpen = [&fs, file](const std::string& path, int opens) {
                if (path == file && opens == 2) fs.At(file).contents += '\x09';
            };
        TempDir dir;
        const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), {"-l", "test.asm"}, nullptr, true, &fs);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, c.message);
        EXPECT_EQ(dir.Files(), std::vector<std::string>{});
        EXPECT_EQ(fs.OpenHandles(), 0u);
    }
}

// A name that no place of the lookup holds is looked up once a run, not in
// every pass and at every statement again: with many -I folders each
// lookup costs a call for every folder.
TEST(FileSystemRun, MissingIncludesAreLookedUpOnceARun) {
    const auto lookups = [](int statements) {
        FakeFileSystem fs;
        std::string source;
        for (int i = 0; i < statements; ++i) source += " INCSRC MISSING.INC\n INCBIN NOTHERE.BIN\n";
        fs.Add("test.asm", source);
        std::vector<std::string> args;
        for (int i = 0; i < 5; ++i) {
            fs.Add("inc" + std::to_string(i) + "/other.inc", " NOP\n");
            args.push_back("-Iinc" + std::to_string(i));
        }
        args.push_back("test.asm");
        TempDir dir;
        const koble_test::RunResult r = koble_test::RunKobleAt(dir.Path(), args, nullptr, true, &fs);
        EXPECT_EQ(r.status, 0) << r.console << r.errors;
        // Each statement still reports the missing file, in every pass.
        const std::vector<std::string> pass3 = koble_test::PassLines(dir.Read("test.err"), 3);
        EXPECT_EQ(pass3.size(), static_cast<std::size_t>(2 * statements)) << dir.Read("test.err");
        return std::vector<int>{fs.Lookups("MISSING"), fs.Lookups("NOTHERE")};
    };
    const std::vector<int> once = lookups(1);
    EXPECT_GT(once[0], 5);  // every -I folder was tried
    EXPECT_GT(once[1], 5);
    EXPECT_EQ(lookups(4), once);
}

}  // namespace
