// The options beyond the legacy seven: --help and --version, the parse into
// the new options and the parameters the legacy parser still sees, and the
// report of an option given wrongly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "koble_test_support.h"

using koble_test::Lines;
using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

// The version of the project() call in CMakeLists.txt.
std::string ProjectVersion() {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string key = "project(koble VERSION ";
    const std::size_t at = text.find(key);
    // An unreadable file leaves the text empty, so a missing file and a missing project() call
    // both give "?", and the comparison in the version test then fails with a readable difference.
    if (at == std::string::npos) return "?";
    const std::size_t begin = at + key.size();
    // The version runs to the first character that is neither a digit nor a dot: from "VERSION
    // 1.2.3 LANGUAGES" this takes "1.2.3". If nothing follows the number, the count is larger than
    // the rest of the text and substr stops at its end.
    return text.substr(begin, text.find_first_not_of("0123456789.", begin) - begin);
}

TEST(CommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
    TempDir dir;
    dir.Write("game.asm", "NOP\n");
    // In the second set --help stands between a source name and -l. It must still win, which the
    // check of the folder's files after the loop confirms.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"game.asm", "--help", "-l"}}) {
        auto r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        const std::vector<std::string> lines = Lines(r.console);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Usage: koble [options] source");
        for (const char* option :
             {"-$", "-d", "-f", "-l", "-p", "-s", "-z", "-I DIR, -IDIR", "-MD", "--include-dir=DIR", "--depfile=FILE",
              "--sfc[=FILE]", "--debug-symbols=FILE", "--debug-symbols-all", "--diagnostics=gnu", "--color=WHEN", "--warnings[=LIST]", "--strict", "--port=DEVICE", "--help",
              "--version", "long-line", "number", "byte-order-mark", "unknown-option", "empty-base-name",
              "self-include", "register-width"}) {
            // rfind with position 0 only tests the start of the line. The two leading spaces and
            // the trailing one make the match exact, so "-d" is not found in a longer option that
            // begins the same way. Counting to exactly 1 catches an entry listed twice as well as
            // one left out.
            int found = 0;
            for (const std::string& line : lines)
                if (line.rfind(std::string("  ") + option + " ", 0) == 0) ++found;
            EXPECT_EQ(found, 1) << option;
        }
        EXPECT_EQ(r.console.find("Vantor"), std::string::npos) << "no banner before the help";
    }
    // Nothing was assembled.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"game.asm"});
}

// The number after "koble" follows CMakeLists.txt, so raising the project's version needs no
// change here. The second line is fixed text and keeps 1.11 whatever the project's version is. No
// source is given and none is needed.
TEST(CommandLine, VersionNamesTheProgramItsVersionAndTheBanner) {
    TempDir dir;
    auto r = RunKobleIn(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, "koble " + ProjectVersion() + "\n65816 Vantor Assembler Version 1.11\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(dir.Files().empty());
}

// Errors found while parsing the new options end with status 1 and go to standard error, with the
// console left empty, so not even the banner comes out. The emulator outputs' options fail
// differently, with status 2 and a run-time error.
TEST(CommandLine, WrongNewOptionsEndWithStatus1BeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message is only the first line of the report; the hint about --help is added in the
    // loop. "--help=all" is refused for its value instead of showing the help, "-I" fails only
    // because nothing follows it, and in "all,lng-line" the valid first name does not save the
    // list.
    const Case cases[] = {
        {{"--diagnostics=json", "game"}, "koble: invalid value 'json' for --diagnostics (valid: gnu, legacy)\n"},
        {{"--diagnostics", "game"}, "koble: option '--diagnostics' needs a value: --diagnostics=gnu\n"},
        {{"--color=sometimes", "game"},
         "koble: invalid value 'sometimes' for --color (valid: auto, always, never)\n"},
        {{"--strict=yes", "game"}, "koble: option '--strict' takes no value\n"},
        {{"--help=all"}, "koble: option '--help' takes no value\n"},
        {{"--depfile=", "game"}, "koble: --depfile needs a file name\n"},
        {{"--port=", "game"}, "koble: --port needs a device\n"},
        {{"--include-dir=", "game"}, "koble: an include folder must not be empty\n"},
        {{"game", "-I"}, "koble: option '-I' needs a folder: -I DIR\n"},
        {{"--warnings=no-such", "game"}, "koble: unknown warning 'no-such' in --warnings (see koble --help)\n"},
        {{"--warnings=all,lng-line", "game"}, "koble: unknown warning 'lng-line' in --warnings (see koble --help)\n"},
    };
    // A new folder for each case keeps a file written by one case from hiding in the next.
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("game.asm", "NOP\n");
        auto r = RunKobleIn(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.console, "") << c.message;
        EXPECT_EQ(r.errors, std::string(c.message) + "Try 'koble --help' for more information.\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"game.asm"}) << c.message;
    }
}

// ParseCommandLine is called directly, without a run, so the split can be checked list by list:
// what stays for the legacy parser, the include folders in their order, and the options to be
// reported as unknown.
TEST(CommandLine, NewOptionsAreTakenOutOfWhatTheLegacyParserSees) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> legacy;
        std::vector<std::string> folders;
        std::vector<std::string> unknown;
    };
    // An option can land in more than one list. "-x" stays for the legacy parser and is also
    // unknown, while "--frobnicate" is unknown but taken out. In {"-I", "-l", "game"} the "-l"
    // becomes a folder name and never reaches the legacy parser, so it cannot turn the listing on.
    const Case cases[] = {
        // -I takes the next parameter whatever it is; -IDIR and --include-dir= hold it.
        {{"-I", "inc", "game"}, {"game"}, {"inc"}, {}},
        {{"-Iinc", "-l", "--include-dir=lib", "game"}, {"-l", "game"}, {"inc", "lib"}, {}},
        {{"-I", "-l", "game"}, {"game"}, {"-l"}, {}},
        // Unknown options stay where the legacy parser ignores them.
        {{"-x", "--frobnicate", "-L", "game", "/q"},
         {"-x", "-L", "game", "/q"},
         {},
         {"-x", "--frobnicate", "-L", "/q"}},
        {{"--strict", "-MD", "--", "game"}, {"--", "game"}, {}, {"--"}},
        // The emulator outputs' options go on to their own reader, which
        // checks them; one given a value it takes none of is ignored there.
        {{"--sfc", "--debug-symbols=g.sym", "--debug-symbols-all", "game"},
         {"--sfc", "--debug-symbols=g.sym", "--debug-symbols-all", "game"},
         {},
         {}},
        {{"--sfc=", "--debug-symbols", "game"}, {"--sfc=", "--debug-symbols", "game"}, {}, {}},
        {{"--debug-symbols-all=yes", "game"}, {"--debug-symbols-all=yes", "game"}, {}, {"--debug-symbols-all=yes"}},
    };
    for (const Case& c : cases) {
        const koble::ParsedCommandLine p = koble::ParseCommandLine(c.args);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.legacyArgs, c.legacy);
        EXPECT_EQ(p.options.includeFolders, c.folders);
        EXPECT_EQ(p.unknownOptions, c.unknown);
    }
    // The values are checked apart from the lists above. The slash in "/dev/parport1" is part of
    // the value, so it is not read as a DOS switch like "/q".
    const koble::ParsedCommandLine p = koble::ParseCommandLine(
        {"--diagnostics=gnu", "--color=never", "--strict", "-MD", "--depfile=x.d", "--port=/dev/parport1", "game"});
    EXPECT_EQ(p.options.diagnostics, koble::DiagnosticsFormat::Gnu);
    EXPECT_EQ(p.options.color, koble::ColorMode::Never);
    EXPECT_TRUE(p.options.strict);
    EXPECT_TRUE(p.options.depfileBesideOutputs);
    EXPECT_EQ(p.options.depfile, "x.d");
    EXPECT_EQ(p.options.port, "/dev/parport1");
}

// These options are passed through by the new parser and checked later by their own reader. The
// three runs share one folder and cover a correct use, a missing value and a value where none
// belongs.
TEST(CommandLine, TheEmulatorOutputsKeepTheirReader) {
    TempDir dir;
    dir.Write("game.asm", "START NOP\n");
    // Known options: no warning, and the files of their own.
    auto r = RunKobleIn(dir, {"--warnings", "--sfc", "--debug-symbols=game.dbg", "--debug-symbols-all", "game"});
    // With --warnings on, an option wrongly taken for unknown would leave a line on standard
    // error, so the empty text shows that all three are known.
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(dir.Exists("game.sfc"));
    // The source has no ORG, so START gets the default start address $008000, written here as bank
    // and offset.
    EXPECT_EQ(dir.Read("game.dbg"), "[labels]\n00:8000 START\n");
    // A value missing is still their reader's run-time error, after the banner.
    r = RunKobleIn(dir, {"--warnings", "--debug-symbols", "game"});
    // Status 2 marks a run-time error, unlike the status 1 of a command line refused by the new
    // parser.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: option: --debug-symbols: a file name must follow, as "
                        "--debug-symbols=FILE\n");
    // A value on an option that takes none is only a warning: the option is ignored, the run goes
    // on and the status stays 0.
    r = RunKobleIn(dir, {"--warnings", "--debug-symbols-all=yes", "game"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "koble: warning: unknown option '--debug-symbols-all=yes' is ignored [-Wunknown-option]\n");
}

// Lists are applied from left to right, also across several --warnings options, so a later name
// overrides an earlier one.
TEST(CommandLine, WarningListsApplyInOrder) {
    using koble::Warning;
    using koble::WarningIndex;
    // Only the options are returned; a parse error would not be noticed here except through the
    // values checked below.
    auto enabled = [](const std::vector<std::string>& args) { return koble::ParseCommandLine(args).options; };
    koble::ToolchainOptions none = enabled({"game"});
    EXPECT_FALSE(none.warnings);
    koble::ToolchainOptions all = enabled({"--warnings", "game"});
    EXPECT_TRUE(all.warnings);
    EXPECT_TRUE(all.enabledWarnings.all());
    EXPECT_FALSE(all.warningsAreErrors);
    // The first list turns number and long-line off and asks for errors; the second turns
    // long-line on again. It neither resets the other names nor takes back "error".
    koble::ToolchainOptions some = enabled({"--warnings=no-number,no-long-line,error", "--warnings=long-line"});
    EXPECT_TRUE(some.warningsAreErrors);
    EXPECT_FALSE(some.enabledWarnings.test(WarningIndex(Warning::Number)));
    EXPECT_TRUE(some.enabledWarnings.test(WarningIndex(Warning::LongLine)));
    EXPECT_TRUE(some.enabledWarnings.test(WarningIndex(Warning::RegisterWidth)));
    // Of all the bits only number is off, so the count is the size less 1. This also holds when a
    // new warning is added, as long as a list leaves unnamed warnings on.
    EXPECT_EQ(some.enabledWarnings.count(), some.enabledWarnings.size() - 1);
}

TEST(CommandLine, IncludeFolderValueIsNoSourceName) {
    // Legacy "koble -I lib game" would assemble lib.asm; -I now takes lib.
    TempDir dir;
    // Both sources exist, so taking the wrong one would also end with status 0. Only the name of
    // the .bin file tells which was assembled.
    dir.Write("lib.asm", "NOP\n");
    dir.Write("game.asm", "NOP\n");
    auto r = RunKobleIn(dir, {"-I", "lib", "game"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(dir.Exists("game.bin"));
    EXPECT_FALSE(dir.Exists("lib.bin"));
}

// Both runs use the same source in separate folders. Standard error is not compared, since only
// the console and the files are promised to stay the same.
TEST(CommandLine, LongOptionsLeaveTheLegacyOutputsAsTheyWere) {
    // Console, ErrorListing and every output are the same with and without
    // the options that change nothing there.
    const std::string source = " ORG $8000\nSTART LDA #1\n LDA NOWHERE\n DW START\n";
    TempDir plain, modern;
    auto a = koble_test::Assemble(plain, source, {"-l", "-$"});
    // The legacy -l and -$ stand between the new options, which shows that taking those out leaves
    // the others in effect.
    const std::vector<std::string> options = {"--diagnostics=gnu", "-l",         "--color=never",
                                              "-$",                "--warnings", "--include-dir=lib"};
    auto b = koble_test::Assemble(modern, source, options);
    EXPECT_EQ(a.status, b.status);
    // The memory line can differ between two runs, so it is masked on both sides before comparing.
    EXPECT_EQ(koble_test::MaskedMemoryLine(a.console), koble_test::MaskedMemoryLine(b.console));
    for (const char* f : {"test.bin", "test.smc", "test.err", "test.lst", "test.sym"})
        EXPECT_EQ(plain.Read(f), modern.Read(f)) << f;
    // The lists of names must match too, so an additional file from the new options would fail
    // here.
    EXPECT_EQ(plain.Files(), modern.Files());
}

}  // namespace
