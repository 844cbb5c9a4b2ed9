// Command line, file names, the ErrorListing's head and the exit statuses.
#include <gtest/gtest.h>

#include <string>

#include "koble_test_support.h"

using koble_test::Lines;
using koble_test::RunKobleAt;
using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

// Comes before all other console text when the legacy setup runs; the tests compare it exactly,
// with its leading and trailing empty lines.
const std::string kBanner =
    "\n65816 Vantor Assembler Version 1.11\nLinux rebuild: see the project's README.md for help and contact\n\n";

// Calling the program without parameters is not an error: the usage goes to the console and the
// status is 0. The text is compared whole, so any change to its spacing shows up here.
TEST(Setup, NoParametersPrintsUsage) {
    TempDir dir;
    auto r = RunKobleIn(dir, {});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, kBanner +
                             "     USAGE: koble [options] source\n"
                             "\n"
                             "     Options: -$ ... Generate symbol table   (default off)\n"
                             "              -d ... Display assembly        (default off)\n"
                             "              -f ... Show forward reference  (default on)\n"
                             "              -l ... Generate source listing (default off)\n"
                             "              -p ... Pad SMC file to 32K     (default off)\n"
                             "              -s ... Send file to I/O port   (default off)\n"
                             "              -z ... Internal debugging      (default off)\n"
                             "\n");
    EXPECT_TRUE(dir.Files().empty());
}

// Options alone differ from no parameters at all: a source is then expected, its absence gives
// status 1, and the message goes to the console after the banner.
TEST(Setup, OnlyOptionsMeansInvalidSourceName) {
    TempDir dir;
    auto r = RunKobleIn(dir, {"-l", "-d"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, kBanner + "Invalid source filename.\n");
    EXPECT_TRUE(dir.Files().empty());
}

// The runs share one folder, so their order matters where a check says that a file is absent.
TEST(Setup, SourceParameterAndDerivedNames) {
    TempDir dir;
    dir.Write("game.s", "NOP\n");
    dir.Write("game.asm", "NOP\n");
    dir.Write("demo.old.asm", "NOP\n");
    // A DOS switch is skipped; the name keeps its own extension.
    EXPECT_EQ(RunKobleIn(dir, {"/x", "game.s"}).status, 0);
    EXPECT_TRUE(dir.Exists("game.err"));
    // game.s and game.asm both lead to game.err, so the name in the heading is what shows which
    // source was read.
    EXPECT_EQ(Lines(dir.Read("game.err"))[0], "Error listing for GAME.S");
    // The base name is the text before the first ".".
    EXPECT_EQ(RunKobleIn(dir, {"demo.old.asm"}).status, 0);
    EXPECT_TRUE(dir.Exists("demo.err"));
    EXPECT_TRUE(dir.Exists("demo.bin"));
    EXPECT_TRUE(dir.Exists("demo.smc"));
    // Options are case-sensitive: -L sets nothing, -l writes the listing.
    RunKobleIn(dir, {"-L", "game"});
    // Must stay before the run with -l, which creates this very file.
    EXPECT_FALSE(dir.Exists("game.lst"));
    RunKobleIn(dir, {"game", "-l"});
    EXPECT_TRUE(dir.Exists("game.lst"));
}

// The parameter and the file on disk differ in case. The outputs follow the spelling of the
// parameter, as game.err shows, and the heading is always in capitals.
TEST(Setup, ErrorListingHeadAndCaseInsensitiveNames) {
    TempDir dir;
    dir.Write("Game.ASM", "NOP\n");
    auto r = RunKobleIn(dir, {"game.asm"});
    ASSERT_EQ(r.status, 0) << r.console;
    auto err = Lines(dir.Read("game.err"));
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err[0], "Error listing for GAME.ASM");
    EXPECT_EQ(err[1], "");
    // "koble game" finds game.asm through the default extension.
    TempDir other;
    // A separate folder, so that Game.ASM from above cannot be found instead.
    other.Write("game.asm", "NOP\n");
    ASSERT_EQ(RunKobleIn(other, {"game"}).status, 0);
    EXPECT_EQ(Lines(other.Read("game.err"))[0], "Error listing for GAME.ASM");
}

TEST(Setup, BackslashPathWithDotInFolderPart) {
    TempDir dir;
    dir.Write("src/game.asm", "NOP\n");
    // Creates the folder work, from which the program is started.
    dir.Write("work/keep", "");
    auto r = RunKobleAt(dir.PathOf("work"), {"..\\src\\game"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    // The dot of ".." belongs to no extension: ".asm" is appended to the
    // last component, and the outputs go next to the source.
    for (const char* name : {"src/game.err", "src/game.bin", "src/game.smc"}) EXPECT_TRUE(dir.Exists(name)) << name;
    // This name would result from cutting the whole parameter at its first dot: nothing stands
    // before the dots of "..", so the base name would be empty.
    EXPECT_FALSE(dir.Exists("work/.err"));
    EXPECT_EQ(Lines(dir.Read("src/game.err"))[0], "Error listing for ..\\SRC\\GAME.ASM");
}

TEST(Setup, BaseNameIsTakenFromTheLastComponent) {
    // Source parameter, the file that must exist, and the outputs expected.
    struct Case {
        const char* parameter;
        const char* source;
        const char* base;
    };
    const Case cases[] = {
        {"../p3/red.asm", "p3/red.asm", "p3/red"},          {"../p3/red", "p3/red.asm", "p3/red"},
        {"./game.asm", "work/game.asm", "work/game"},       {"../v1.2/demo.old.asm", "v1.2/demo.old.asm", "v1.2/demo"},
        {"demo.old.asm", "work/demo.old.asm", "work/demo"}, {"..\\P3\\RED", "p3/red.asm", "p3/RED"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write(c.source, "NOP\n");
        dir.Write("work/keep", "");
        auto r = RunKobleAt(dir.PathOf("work"), {c.parameter});
        ASSERT_EQ(r.status, 0) << c.parameter << r.console << r.errors;
        for (const char* ext : {".err", ".bin", ".smc"})
            EXPECT_TRUE(dir.Exists(std::string(c.base) + ext)) << c.parameter << " " << ext;
        EXPECT_FALSE(dir.Exists("work/.bin")) << c.parameter;
    }
}

// The path begins with a slash, as the DOS switch "/x" does, but must be taken as the source.
TEST(Setup, AbsoluteSourcePath) {
    TempDir dir;
    dir.Write("x/game.asm", "NOP\n");
    std::string path = dir.PathOf("x/game.asm");
    auto r = RunKobleIn(dir, {path});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(dir.Exists("x/game.err"));
    EXPECT_TRUE(dir.Exists("x/game.bin"));
    // Without the extension, too.
    auto r2 = RunKobleIn(dir, {dir.PathOf("x/game"), "-l"});
    // The first run had no -l, so x/game.lst can only come from this one.
    EXPECT_EQ(r2.status, 0);
    EXPECT_TRUE(dir.Exists("x/game.lst"));
}

// The name exists and has the right extension, so checking only for existence would accept it.
TEST(Setup, FolderAsSourceIsInvalid) {
    TempDir dir;
    dir.Write("prog.asm/inner", "");
    auto r = RunKobleIn(dir, {"prog.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("Invalid source filename."), std::string::npos);
}

// The limit is set in a child process, because it would otherwise hold for the rest of the test
// program. The allowance has to stay below the 400 KB that the message asks for.
TEST(Setup, NotEnoughMemoryForTheSymbolPool) {
    TempDir dir;
    dir.Write("game.asm", "NOP\n");
    // Leave the run only a little more address space than it already uses.
    auto r = koble_test::RunKobleInChild(dir, {"game.asm"}, [] { koble_test::LimitAddressSpace(64 * 1024); });
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("Memory available: "), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("\nNot enough memory available, 400 KB required.\n"), std::string::npos) << r.console;
    // The run ends before the error listing is created, so the message appears only on the
    // console.
    EXPECT_FALSE(dir.Exists("game.err"));
}

}  // namespace
