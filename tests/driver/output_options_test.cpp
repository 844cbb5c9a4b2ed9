// The options of the emulator outputs on the command line: their values,
// the refusals before anything is written, and that they change nothing else.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/output_clashes.h"
#include "driver/output_options.h"
#include "koble_test_support.h"

namespace {

using koble_test::Assemble;
using koble_test::RunKobleIn;
using koble_test::RunResult;
using koble_test::TempDir;

// A constant, a named label and an anonymous one give the symbol and debug outputs something to
// write, and the source assembles without errors, as the tests that expect status 0 need.
const char* const kSource =
    "        ORG $8000\n"
    "COUNT   = 2\n"
    "START   LDX #COUNT\n"
    "-       DEX\n"
    "        BNE -\n"
    "        STP\n";

// Maps names to contents so that one comparison finds a file added, removed or changed. A folder
// cannot be read as text, so it gets a fixed mark and only its presence counts.
std::map<std::string, std::string> Contents(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : dir.Files())
        files[name] = std::filesystem::is_directory(dir.PathOf(name)) ? "(folder)" : dir.Read(name);
    return files;
}

// The console without its one line that changes from run to run.
std::string SteadyConsole(const std::string& console) {
    // Dropping the whole line, not just its number, is enough because both consoles compared go
    // through this same function.
    std::string steady;
    for (const std::string& line : koble_test::Lines(console))
        if (line.rfind("Memory available: ", 0) != 0) steady += line + "\n";
    return steady;
}

// Each refusal ends the run with status 2 and one line on standard error,
// and leaves the folder exactly as it was: the old outputs of an earlier
// run are neither replaced nor removed, and nothing new appears.
TEST(OutputOptions, RefusedBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"-$", "--debug-symbols=test.sym"}, "create: test.sym: the same file as the symbol file of -$"},
        {{"--sfc", "--debug-symbols=test.sfc"}, "create: test.sfc: the same file as the image of --sfc"},
        {{"--sfc=game.sfc", "--debug-symbols=./game.sfc"}, "create: ./game.sfc: the same file as the image of --sfc"},
        {{"--debug-symbols=test.smc"}, "create: test.smc: the same file as the copier image"},
        {{"--debug-symbols=sub/../test.bin"}, "create: sub/../test.bin: the same file as the object file"},
        {{"--debug-symbols=test.err"}, "create: test.err: the same file as the error listing"},
        {{"-l", "--debug-symbols=test.lst"}, "create: test.lst: the same file as the source listing of -l"},
        {{"--sfc=test.smc"}, "create: test.smc: the same file as the copier image"},
        {{"--sfc=sub\\..\\test.smc"}, "create: sub\\..\\test.smc: the same file as the copier image"},
        {{"-$", "--debug-symbols=linked.sym"}, "create: linked.sym: the same file as the symbol file of -$"},
        {{"--sfc=test.asm"}, "create: test.asm: that is the source file"},
        {{"--debug-symbols=test.asm"}, "create: test.asm: that is the source file"},
        // The make rule is an output like the others.
        {{"--depfile=test.bin"}, "create: test.bin: the same file as the object file"},
        {{"--depfile=./test.smc"}, "create: ./test.smc: the same file as the copier image"},
        {{"--depfile=test.err"}, "create: test.err: the same file as the error listing"},
        {{"-l", "--depfile=test.lst"}, "create: test.lst: the same file as the source listing of -l"},
        {{"-$", "--depfile=linked.sym"}, "create: linked.sym: the same file as the symbol file of -$"},
        {{"--sfc", "--depfile=test.sfc"}, "create: test.sfc: the same file as the image of --sfc"},
        {{"--debug-symbols=new.dbg", "--depfile=new.dbg"},
         "create: new.dbg: the same file as the file of --debug-symbols"},
        {{"--sfc=test.d", "-MD"}, "create: test.d: the same file as the image of --sfc"},
        {{"--depfile=test.asm"}, "create: test.asm: that is the source file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        TempDir dir;
        dir.Write("test.asm", kSource);
        dir.Write("sub/keep", "");
        for (const char* name : {"test.bin", "test.smc", "test.err", "test.lst", "test.sym", "test.sfc", "game.sfc"})
            dir.Write(name, std::string("old ") + name);
        ASSERT_EQ(::link(dir.PathOf("test.sym").c_str(), dir.PathOf("linked.sym").c_str()), 0);
        const std::map<std::string, std::string> before = Contents(dir);

        std::vector<std::string> args = c.options;
        args.push_back("test.asm");
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: " + c.error + "\n");
        EXPECT_EQ(Contents(dir), before);
    }
}

// An output that names a file the run reads (INCSRC, INCBIN) is found once
// the passes have read it, before anything is replaced.
TEST(OutputOptions, FilesTheRunReadAreRefusedBeforeAnythingIsReplaced) {
    struct Case {
        std::vector<std::string> options;
        std::string error;
    } cases[] = {
        {{"--sfc=palette.bin"}, "create: palette.bin: that is a file the run read"},
        {{"--depfile=registers.inc"}, "create: registers.inc: that is a file the run read"},
        {{"--depfile=REGISTERS.INC"}, "create: REGISTERS.INC: that is a file the run read"},
        {{"--debug-symbols=inc/../palette.bin"}, "create: inc/../palette.bin: that is a file the run read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        TempDir dir;
        dir.Write("test.asm", " ORG $8000\n INCSRC registers.inc\n INCBIN 'palette.bin'\n");
        dir.Write("registers.inc", "COUNT = 2\n LDX #COUNT\n");
        dir.Write("palette.bin", "PAL");
        dir.Write("inc/keep", "");
        for (const char* name : {"test.bin", "test.smc", "test.err"}) dir.Write(name, std::string("old ") + name);
        const std::map<std::string, std::string> before = Contents(dir);
        std::vector<std::string> args = c.options;
        args.push_back("test.asm");
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: " + c.error + "\n");
        EXPECT_EQ(Contents(dir), before);
    }
}

// Names that only look alike, and the legacy .sym name when -$ is not given.
TEST(OutputOptions, DifferentFilesAreAccepted) {
    // In the first case test.sym is free because no -$ claims it. In the last, both names end in
    // test.sfc but lie in different folders, so comparing only the last component would refuse
    // them wrongly.
    const std::vector<std::vector<std::string>> cases{
        {"--debug-symbols=test.sym"},
        {"--sfc=out/game.sfc", "--debug-symbols=out/game.sym", "-$", "-l"},
        {"--sfc=test.sfc", "--debug-symbols=out/test.sfc"},
    };
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options.front());
        TempDir dir;
        // Creates the folder out, into which two of the cases write.
        dir.Write("out/keep", "");
        RunResult r = Assemble(dir, kSource, options);
        EXPECT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(r.errors, "");
    }
}

// With or without the emulator options, every other output and the console are
// the same bytes.
TEST(OutputOptions, TheLegacyOutputsStayTheSame) {
    const std::vector<std::string> legacy{"-$", "-l"};
    TempDir plain;
    RunResult without = Assemble(plain, kSource, legacy);
    ASSERT_EQ(without.status, 0);
    for (const std::vector<std::string>& added :
         {std::vector<std::string>{"--sfc", "--debug-symbols=test.dbg", "--debug-symbols-all"},
          std::vector<std::string>{"--debug-symbols-all"}}) {
        SCOPED_TRACE(added.front());
        TempDir dir;
        std::vector<std::string> options = legacy;
        options.insert(options.end(), added.begin(), added.end());
        RunResult with = Assemble(dir, kSource, options);
        ASSERT_EQ(with.status, 0) << with.errors;
        EXPECT_EQ(SteadyConsole(with.console), SteadyConsole(without.console));
        for (const char* name : {"test.bin", "test.smc", "test.err", "test.lst", "test.sym"})
            EXPECT_EQ(dir.Read(name), plain.Read(name)) << name;
        std::vector<std::string> extra;
        for (const std::string& name : dir.Files())
            if (!plain.Exists(name)) extra.push_back(name);
        EXPECT_EQ(extra,
                  added.size() > 1 ? std::vector<std::string>({"test.dbg", "test.sfc"}) : std::vector<std::string>{});
    }
}

// The comparison has to work both for files already there and for names that a run has yet to
// create, so x.sym exists here and new.sym does not. Different spellings of one path must match,
// and different names in one folder must not.
TEST(OutputOptions, SameOutputFile) {
    TempDir dir;
    dir.Write("a/keep", "");
    dir.Write("a/x.sym", "");
    const std::string a = dir.PathOf("a");
    EXPECT_TRUE(koble::SameOutputFile(a + "/x.sym", a + "/./x.sym"));
    EXPECT_TRUE(koble::SameOutputFile(a + "/x.sym", dir.PathOf("a/../a/x.sym")));
    EXPECT_TRUE(koble::SameOutputFile(a + "/new.sym", a + "/../a/new.sym"));  // neither exists yet
    EXPECT_FALSE(koble::SameOutputFile(a + "/x.sym", a + "/y.sym"));
    // Two files that do not exist yet must not count as the same merely because neither can be
    // looked up.
    EXPECT_FALSE(koble::SameOutputFile(a + "/new.sym", a + "/new.sfc"));
}

}  // namespace
