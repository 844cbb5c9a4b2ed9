// The options for builds driven by make: -o, --output-dir, -MP, -MT, -MF and
// --quiet; and a source that is no text.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "koble_test_support.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

TEST(BuildOptions, OutputNamesTheEmulatorImageAndTheSourceStaysTheSource) {
    TempDir dir;
    dir.Write("src/game.asm", " NOP\n");
    ::mkdir(dir.PathOf("build").c_str(), 0755);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "build/game.sfc", "src/game.asm"}, {"src/game.asm", "-obuild/game.sfc"}}) {
        auto r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_EQ(r.errors, "");
        // The image of --sfc: the object byte padded to a bank, no copier header.
        const std::string image = dir.Read("build/game.sfc");
        ASSERT_EQ(image.size(), 32768u);
        EXPECT_EQ(image[0], '\xEA');
        EXPECT_TRUE(dir.Exists("src/game.bin"));
        EXPECT_FALSE(dir.Exists("build/game.bin"));
    }
}

TEST(BuildOptions, OutputFolderTakesEveryOutputWithoutANameOfItsOwn) {
    TempDir dir;
    dir.Write("src/game.asm", " NOP\n INCSRC inc/part.inc\n");
    dir.Write("src/inc/part.inc", " NOP\n");
    ::mkdir(dir.PathOf("build").c_str(), 0755);
    auto r = RunKobleIn(dir, {"--output-dir=build", "-l", "-$", "--sfc", "-MD", "src/game.asm"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(r.errors, "");
    for (const char* name : {"game.bin", "game.smc", "game.err", "game.lst", "game.sym", "game.sfc", "game.d"})
        EXPECT_TRUE(dir.Exists(std::string("build/") + name)) << name;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"build", "src"}));
    EXPECT_EQ(dir.Read("build/game.err").substr(0, 31), "Error listing for SRC/GAME.ASM\n");
    EXPECT_EQ(dir.Read("build/game.d"),
              "build/game.bin build/game.smc build/game.err build/game.lst build/game.sym build/game.sfc: \\\n"
              " src/game.asm \\\n src/inc/part.inc\n");

    // Names of their own stay as given; the value may be the next word.
    r = RunKobleIn(dir, {"--output-dir", "build/", "-o", "image.sfc", "-MF", "rule.d", "src/game.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(dir.Exists("image.sfc"));
    EXPECT_EQ(dir.Read("rule.d"),
              "build/game.bin build/game.smc build/game.err image.sfc: \\\n"
              " src/game.asm \\\n src/inc/part.inc\n");

    // A folder that is not there is a wrong value: nothing is written.
    TempDir empty;
    empty.Write("game.asm", " NOP\n");
    r = RunKobleIn(empty, {"--output-dir=out", "game.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "koble: error: option '--output-dir' needs an existing folder, not 'out'; try 'koble --help'\n");
    EXPECT_EQ(empty.Files(), std::vector<std::string>{"game.asm"});
}

TEST(BuildOptions, PhonyRulesAndTargetsAsGccWritesThem) {
    TempDir dir;
    dir.Write("game.asm", " INCSRC sine.inc\n INCBIN 'my data.bin'\n");
    dir.Write("sine.inc", " DB 1\n");
    dir.Write("my data.bin", "xy");
    auto r = RunKobleIn(dir, {"-MD", "-MP", "-MT", "all", "-MTgame$(EXT)", "game.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The source gets no rule of its own; the targets are written as given.
    EXPECT_EQ(dir.Read("game.d"),
              "all game$(EXT): \\\n game.asm \\\n sine.inc \\\n my\\ data.bin\n\nsine.inc:\n\nmy\\ data.bin:\n");
    // -MP beside the outputs as targets.
    r = RunKobleIn(dir, {"-MP", "-MF", "x.d", "game.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.Read("x.d"),
              "game.bin game.smc game.err: \\\n game.asm \\\n sine.inc \\\n my\\ data.bin\n"
              "\nsine.inc:\n\nmy\\ data.bin:\n");
}

TEST(BuildOptions, QuietShowsNothingAndEachMessageOnceOnStandardError) {
    TempDir dir, plain;
    const std::string source = " NOP\n LDA NOWHERE\n DB 7/0\n";
    for (const char* quiet : {"--quiet", "-q"}) {
        auto r = koble_test::Assemble(dir, source, {quiet, "--no-diagnostics-caret"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, "") << quiet;
        EXPECT_EQ(r.errors,
                  "test.asm:2:6: error: 'NOWHERE' is not defined\n"
                  "test.asm:3:2: warning: Division by zero\n")
            << quiet;
    }
    // The error listing as always.
    auto r = koble_test::Assemble(plain, source);
    EXPECT_EQ(plain.Read("test.err"), dir.Read("test.err"));
    EXPECT_EQ(plain.Read("test.bin"), dir.Read("test.bin"));
    // Early ends are said on standard error; --help is still shown.
    r = RunKobleIn(dir, {"-q", "missing.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.errors, "koble: error: Invalid source filename: 'missing.asm'\n");
    r = RunKobleIn(dir, {"-q", "--help"});
    EXPECT_EQ(r.console.rfind("Usage: koble", 0), 0u);
}

TEST(BuildOptions, ASourceThatIsNoTextIsWarnedAboutAndRefusedUnderStrict) {
    struct Case {
        std::string contents;
        std::string reason;
    };
    const Case cases[] = {
        {std::string(" NOP\n\0\0", 7), "it holds a NUL byte at offset 5"},
        {std::string(512, '\0') + "\xEA", "it holds a NUL byte at offset 0"},
        {"\x89PNG\r\n\x1a\n IHDR", "it begins like a PNG image"},
        {"PK\x03\x04 NOP", "it begins like a ZIP archive"},
        {"\x7f"
         "ELF NOP",
         "it begins like an ELF program"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("game.sfc", c.contents);
        auto r = RunKobleIn(dir, {"game.sfc"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "koble: warning: 'game.sfc' does not look like a source text (" + c.reason +
                                "); it is assembled as one\n");
        EXPECT_TRUE(dir.Exists("game.bin"));
        TempDir strict;
        strict.Write("game.sfc", c.contents);
        r = RunKobleIn(strict, {"--strict", "game.sfc"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.errors, "koble: error: 'game.sfc' is no source text: " + c.reason + "; try 'koble --help'\n");
        EXPECT_EQ(strict.Files(), std::vector<std::string>{"game.sfc"});
    }
    // Text in any 8-bit code, tabs and carriage returns, is text.
    TempDir dir;
    dir.Write("game.asm", "\tNOP ; \xE9t\xE9\r\n DB '\x1b'\r\n");
    auto r = RunKobleIn(dir, {"--strict", "game.asm"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
}

// make, driving koble as a build would: the outputs in build/, the rule of
// -MD -MP read back, a renamed include, and a rebuild exactly when an input
// changes.
int Make(const TempDir& dir, std::string* output = nullptr) {
    const std::string log = dir.PathOf("make.log");
    const std::string command = "make -s -C '" + dir.Path() + "' >'" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    if (output != nullptr) *output = dir.Read("make.log");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BuildOptions, AMakefileBuildsIntoBuildAndSurvivesARenamedInclude) {
    if (std::system("command -v make >/dev/null 2>&1") != 0) GTEST_SKIP() << "make is not installed";
    TempDir dir;
    const std::string koble = std::string(KOBLE_BINARY_DIR) + "/koble";
    dir.Write("Makefile",
              "build/game.sfc: src/game.asm\n"
              "\tmkdir -p build\n"
              "\t" +
                  koble +
                  " -q --output-dir=build -MD -MP -o build/game.sfc src/game.asm\n"
                  "\techo built >>built.log\n"
                  "-include build/game.d\n");
    dir.Write("src/game.asm", " INCSRC src/inc/sine.inc\n");
    dir.Write("src/inc/sine.inc", " DB 1\n");
    std::string output;
    ASSERT_EQ(Make(dir, &output), 0) << output;
    EXPECT_TRUE(dir.Exists("build/game.bin"));
    EXPECT_EQ(dir.Read("built.log"), "built\n");
    // Nothing changed: nothing is built.
    ASSERT_EQ(Make(dir, &output), 0) << output;
    EXPECT_EQ(dir.Read("built.log"), "built\n");
    // An include changes: built again (its time set later than the outputs').
    dir.Write("src/inc/sine.inc", " DB 2\n");
    struct stat outputs {};
    ASSERT_EQ(::stat(dir.PathOf("build/game.sfc").c_str(), &outputs), 0);
    const std::string later =
        "touch -d @" + std::to_string(outputs.st_mtime + 5) + " '" + dir.PathOf("src/inc/sine.inc") + "'";
    ASSERT_EQ(std::system(later.c_str()), 0);
    ASSERT_EQ(Make(dir, &output), 0) << output;
    EXPECT_EQ(dir.Read("built.log"), "built\nbuilt\n");
    EXPECT_EQ(dir.ReadBytes("build/game.bin").at(0), 2);
    // The include renamed, the source changed with it: make goes on.
    ASSERT_EQ(std::rename(dir.PathOf("src/inc/sine.inc").c_str(), dir.PathOf("src/inc/wave.inc").c_str()), 0);
    dir.Write("src/game.asm", " INCSRC src/inc/wave.inc\n");
    const std::string newer =
        "touch -d @" + std::to_string(outputs.st_mtime + 10) + " '" + dir.PathOf("src/game.asm") + "'";
    ASSERT_EQ(std::system(newer.c_str()), 0);
    ASSERT_EQ(Make(dir, &output), 0) << output;
    EXPECT_EQ(dir.Read("built.log"), "built\nbuilt\nbuilt\n");
    EXPECT_NE(dir.Read("build/game.d").find("src/inc/wave.inc:"), std::string::npos);
}

}  // namespace
