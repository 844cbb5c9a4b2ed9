// --depfile=FILE and -MD: a make rule with every output of the run as a
// target and every file read as a prerequisite, names escaped for make,
// written only after a completed run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "koble_test_support.h"
#include "output/depfile.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

TEST(Depfile, NamesAreEscapedAsMakeReadsThem) {
    struct Case {
        const char* name;
        const char* escaped;
    };
    const Case cases[] = {
        {"src/main.asm", "src/main.asm"},
        {"my game.asm", "my\\ game.asm"},
        {"c$d.bin", "c$$d.bin"},
        {"e#f.asm", "e\\#f.asm"},
        {"a\tb", "a\\\tb"},
        {"x $#y", "x\\ $$\\#y"},
    };
    for (const Case& c : cases) EXPECT_EQ(koble::MakeEscaped(c.name), c.escaped) << c.name;
    // What make reads specially in one place only is escaped there only.
    struct Placed {
        const char* name;
        const char* prerequisite;
        const char* target;
    };
    const Placed placed[] = {
        {"a:b", "a\\:b", "a\\:b"},
        {"p%c", "p%c", "p\\%c"},
        {"o|r", "o\\|r", "o|r"},
    };
    for (const Placed& c : placed) {
        EXPECT_EQ(koble::MakeEscaped(c.name, false), c.prerequisite) << c.name;
        EXPECT_EQ(koble::MakeEscaped(c.name, true), c.target) << c.name;
    }
    // What make reads specially whatever the escape.
    for (const char* name : {"a;b", "a=b", "a\nb"}) {
        EXPECT_EQ(koble::UnwritableInMake(name, false), name[1]) << name;
        EXPECT_EQ(koble::UnwritableInMake(name, true), name[1]) << name;
    }
    EXPECT_EQ(koble::UnwritableInMake("a\tb", false), 0);
    EXPECT_EQ(koble::UnwritableInMake("a\tb", true), '\t');
    EXPECT_EQ(koble::UnwritableInMake("a:b%c|d #$", true), 0);
}

void WriteProject(const TempDir& dir) {
    dir.Write("src/main.asm", " INCSRC part.asm\n INCBIN data.bin\n INCSRC part.asm\n INCSRC missing.asm\n");
    dir.Write("src/part.asm", " NOP\n");
    dir.WriteBytes("src/data.bin", {1, 2});
}

TEST(Depfile, RuleListsTheOutputsAndEveryFileRead) {
    TempDir dir;
    WriteProject(dir);
    auto r = RunKobleIn(dir, {"-l", "-$", "--depfile=main.d", "src/main.asm"});
    ASSERT_EQ(r.status, 0) << r.console;
    // A file read twice is listed once, a file never opened not at all.
    EXPECT_EQ(dir.Read("main.d"),
              "src/main.bin src/main.smc src/main.err src/main.lst src/main.sym: \\\n"
              " src/main.asm \\\n"
              " src/part.asm \\\n"
              " src/data.bin\n");
    // -MD: BASE.d next to the outputs, only the outputs written.
    TempDir other;
    WriteProject(other);
    ASSERT_EQ(RunKobleIn(other, {"-MD", "src/main.asm"}).status, 0);
    EXPECT_EQ(other.Read("src/main.d"),
              "src/main.bin src/main.smc src/main.err: \\\n src/main.asm \\\n src/part.asm \\\n src/data.bin\n");
}

TEST(Depfile, WrittenOnlyAfterACompletedRun) {
    TempDir dir;
    // A run with errors is completed: its outputs are written, and so is the rule.
    auto r = koble_test::Assemble(dir, " LDA NOWHERE\n", {"--depfile=ok.d"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.Exists("ok.d"));
    // Invalid source name, fatal stop, a depfile over the source: none.
    EXPECT_EQ(RunKobleIn(dir, {"--depfile=no1.d", "missing.asm"}).status, 1);
    const std::string source = koble_test::LabelLines(8193);
    EXPECT_EQ(koble_test::Assemble(dir, source, {"--depfile=no2.d"}, "big.asm").status, 1);
    EXPECT_FALSE(dir.Exists("no1.d"));
    EXPECT_FALSE(dir.Exists("no2.d"));
    dir.Write("keep.asm", " NOP\n");
    auto refused = RunKobleIn(dir, {"--depfile=keep.asm", "keep.asm"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(dir.Read("keep.asm"), " NOP\n");
    EXPECT_FALSE(dir.Exists("keep.err"));
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void TouchInTheFuture(const std::string& path, long seconds) {
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(Depfile, MakeAcceptsTheRuleAndSeesEveryPrerequisite) {
    if (Shell("command -v make > /dev/null") != 0) GTEST_SKIP() << "make is not installed";
    TempDir dir;
    dir.Write("my game.asm", " INCSRC \"my part.asm\"\n INCBIN \"c$d#1.bin\"\n");
    dir.Write("my part.asm", " INCSRC 'e#f.asm'\n");
    dir.Write("e#f.asm", " NOP\n");
    dir.WriteBytes("c$d#1.bin", {7});
    ASSERT_EQ(RunKobleIn(dir, {"--depfile=game.d", "my game.asm"}).status, 0);
    EXPECT_EQ(dir.Read("game.d"),
              "my\\ game.bin my\\ game.smc my\\ game.err: \\\n my\\ game.asm \\\n my\\ part.asm \\\n e\\#f.asm \\\n"
              " c$$d\\#1.bin\n");
    dir.Write("Makefile", "include game.d\nmy\\ game.bin:\n\t@echo remake\n");
    const std::string make = "make -s -q -C '" + dir.Path() + "' 'my game.bin'";
    // Up to date right after the run...
    EXPECT_EQ(Shell(make), 0);
    // ...and out of date as soon as any file read is newer.
    long ahead = 100;
    for (const char* prerequisite : {"my game.asm", "my part.asm", "e#f.asm", "c$d#1.bin"}) {
        TouchInTheFuture(dir.PathOf(prerequisite), ahead);
        EXPECT_EQ(Shell(make), 1) << prerequisite;
        for (const char* output : {"my game.bin", "my game.smc", "my game.err"})
            TouchInTheFuture(dir.PathOf(output), ahead + 1);
        EXPECT_EQ(Shell(make), 0) << prerequisite;
        ahead += 10;
    }
}

// Names with what make reads specially: escaped where make can read them
// back, and make then sees every prerequisite; refused (status 2, nothing
// replaced) where no escape helps.
TEST(Depfile, SpecialNamesAreEscapedOrRefused) {
    if (Shell("command -v make > /dev/null") != 0) GTEST_SKIP() << "make is not installed";
    TempDir dir;
    dir.Write("p%c.asm", " INCSRC 'a:b.inc'\n INCBIN 'o|r.bin'\n");
    dir.Write("a:b.inc", " NOP\n");
    dir.WriteBytes("o|r.bin", {7});
    ASSERT_EQ(RunKobleIn(dir, {"--depfile=game.d", "p%c.asm"}).status, 0);
    EXPECT_EQ(dir.Read("game.d"), "p\\%c.bin p\\%c.smc p\\%c.err: \\\n p%c.asm \\\n a\\:b.inc \\\n o\\|r.bin\n");
    dir.Write("Makefile", "include game.d\np\\%c.bin:\n\t@echo remake\n");
    const std::string make = "make -s -q -C '" + dir.Path() + "' 'p%c.bin'";
    EXPECT_EQ(Shell(make), 0);
    long ahead = 100;
    for (const char* prerequisite : {"p%c.asm", "a:b.inc", "o|r.bin"}) {
        TouchInTheFuture(dir.PathOf(prerequisite), ahead);
        EXPECT_EQ(Shell(make), 1) << prerequisite;
        for (const char* output : {"p%c.bin", "p%c.smc", "p%c.err"}) TouchInTheFuture(dir.PathOf(output), ahead + 1);
        EXPECT_EQ(Shell(make), 0) << prerequisite;
        ahead += 10;
    }

    struct Refused {
        std::string source;
        std::string included;
        std::vector<std::string> options;
        std::string error;
    } refused[] = {
        {"main.asm", "a;b.inc", {}, "make cannot read the name 'a;b.inc', which holds ';'"},
        {"main.asm", "a=b.inc", {}, "make cannot read the name 'a=b.inc', which holds '='"},
        {"n\nl.asm", "", {}, "make cannot read the name 'n\\nl.bin', which holds '\\n'"},
        // A tab is escaped in a prerequisite (the source), but make takes
        // no escape for it in a target (its outputs).
        {"t\tx.asm", "", {}, "make cannot read the name 't\\tx.bin', which holds '\\t'"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.error);
        TempDir other;
        other.Write(c.source, c.included.empty() ? " NOP\n" : " INCSRC '" + c.included + "'\n");
        if (!c.included.empty()) other.Write(c.included, " NOP\n");
        std::vector<std::string> args = c.options;
        args.push_back("--depfile=game.d");
        args.push_back(c.source);
        const koble_test::RunResult r = RunKobleIn(other, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: game.d: " + c.error + "\n");
        std::vector<std::string> files = {c.source};
        if (!c.included.empty()) files.push_back(c.included);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(other.Files(), files);
    }
}

}  // namespace
