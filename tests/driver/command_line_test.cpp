// The options beyond the legacy seven: --help and --version, the parse into
// the long options and the parameters the legacy parser still sees, and the
// report of an option given wrongly.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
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
    // If the file cannot be opened, the stream yields no text, the key is not found and the result
    // is "?". The version test then fails on a visible mismatch instead of crashing here.
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/CMakeLists.txt");
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const std::string key = "project(koble VERSION ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return "?";
    const std::size_t begin = at + key.size();
    // Takes the run of digits and dots after the key: "project(koble VERSION 1.2.3 LANGUAGES CXX)"
    // would give "1.2.3". If nothing follows the number, find_first_not_of returns npos, the count
    // becomes huge, and substr cuts it at the end of the text.
    return text.substr(begin, text.find_first_not_of("0123456789.", begin) - begin);
}

// Runs --help alone and then between a source name and a legacy option. Both must print the same
// kind of page and end with 0, so the place of --help among the parameters does not matter.
TEST(CommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
    TempDir dir;
    dir.Write("game.asm", "NOP\n");
    // The first element spells out its type because the element type of the braced list is deduced
    // from it; a plain nested list such as the second gives nothing to deduce from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"game.asm", "--help", "-l"}}) {
        auto r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors, "");
        const std::vector<std::string> lines = Lines(r.console);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Usage: koble [options] source");
        for (const char* option : {"-$",
                                   "-d",
                                   "-f",
                                   "-l",
                                   "-p",
                                   "-s",
                                   "-z",
                                   "-I DIR, -IDIR",
                                   "-MD",
                                   "--include-dir=DIR",
                                   "--depfile=FILE",
                                   "--sfc[=FILE]",
                                   "--debug-symbols=FILE",
                                   "--debug-symbols-all",
                                   "--diagnostics=FORMAT",
                                   "--diagnostics-column-unit=UNIT",
                                   "--diagnostics-caret",
                                   "--no-diagnostics-caret",
                                   "--color=WHEN",
                                   "--warnings[=LIST]",
                                   "--strict",
                                   "--port=DEVICE",
                                   "--help",
                                   "--version",
                                   "-Wall, -WNAME, -Wno-NAME",
                                   "-h, -?",
                                   "long-line",
                                   "number",
                                   "byte-order-mark",
                                   "unknown-option",
                                   "empty-base-name",
                                   "self-include",
                                   "register-width"}) {
            // Counts the lines that hold the option after exactly two spaces and before a space or
            // the line end. The end check keeps a short name from matching a longer one:
            // "--debug-symbols-all" is not counted by a line for "--debug-symbols-all-x", nor "-d"
            // by one for "-du".
            int found = 0;
            for (const std::string& line : lines)
                if (line.rfind(std::string("  ") + option + " ", 0) == 0 || line == std::string("  ") + option) ++found;
            // Exactly one: 0 means the option is missing from the help, 2 that it is listed twice.
            // A new option has to be added to the list above to be checked at all.
            EXPECT_EQ(found, 1) << option;
        }
        EXPECT_EQ(r.console.find("Vantor"), std::string::npos) << "no banner before the help";
    }
    // Nothing was assembled.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"game.asm"});
}

TEST(CommandLine, VersionNamesTheProgramItsVersionTheBannerAndTheLicence) {
    TempDir dir;
    auto r = RunKobleIn(dir, {"--version"});
    EXPECT_EQ(r.status, 0);
    // The first line follows the project version read from CMakeLists.txt, so raising that version
    // needs no change here. The 1.11 of the banner is a fixed text and does not move with it.
    EXPECT_EQ(r.console, "koble " + ProjectVersion() +
                             "\n65816 Vantor Assembler Version 1.11\n"
                             "Copyright (c) 2026 The koble developers\n"
                             "License: MIT <https://opensource.org/licenses/MIT>; there is no warranty.\n"
                             "Report problems at <https://github.com/koble-assembler/koble/issues>.\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(dir.Files().empty());
}

TEST(CommandLine, HelpFitsIn80ColumnsAndShortFormsShowIt) {
    TempDir dir;
    const auto help = RunKobleIn(dir, {"--help"});
    // The limit is 79, not 80, which leaves the last column of an 80-column terminal free. size()
    // counts bytes, so a character outside ASCII would count more than once.
    for (const std::string& line : Lines(help.console)) EXPECT_LE(line.size(), 79u) << line;
    for (const char* shortForm : {"-h", "-?"}) {
        // The folder is empty, so game.asm does not exist. Status 0 and the plain help text show
        // that the help is given before the source is looked for.
        auto r = RunKobleIn(dir, {shortForm, "game.asm"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.console, help.console) << shortForm;
    }
    // Without parameters: the legacy usage, and one line about the rest.
    auto r = RunKobleIn(dir, {});
    EXPECT_EQ(r.status, 0);
    // Searches for the usage line instead of comparing the whole console, so other text printed
    // around it does not matter. The hint about --help is compared in full, as it goes to standard
    // error by itself.
    EXPECT_NE(r.console.find("     USAGE: koble [options] source\n"), std::string::npos);
    EXPECT_EQ(r.errors, "Try 'koble --help' for the new options.\n");
}

// Each case runs in a folder of its own with a source that assembles, so the status 1 can come
// from the parameters alone. The checks together demand one line on standard error, an empty
// console and no new file.
TEST(CommandLine, WrongOptionsEndWithStatus1AndOneLineBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        // Holds just the middle of the line; the loop below adds "koble: error: " before it and
        // the pointer to --help after it.
        const char* message;
    };
    // An unknown long option is refused even without --strict, while an unknown short one such as
    // -L needs --strict to be an error. "--de" is refused because it begins several long options,
    // and all of them are listed. In "--warnings=no-such" the "no-" is read as the negation, so
    // the message names just 'such'. "/q" is refused although --strict comes after it, so the
    // decision cannot be made while the parameters are still being read one by one.
    const Case cases[] = {
        {{"--stirct", "game"}, "unrecognised option '--stirct'"},
        {{"--strict", "--frobnicate=1", "game"}, "unrecognised option '--frobnicate'"},
        {{"--de=x", "game"},
         "option '--de' is ambiguous; possibilities: '--depfile' '--debug-symbols' "
         "'--debug-symbols-all' '--debug-symbols-registers' '--debug-info' '--debug-labels' '--device'"},
        {{"--diagnostics=xml", "game"},
         "option '--diagnostics' takes gnu, json, sarif, sarif:FILE or legacy, not 'xml'"},
        {{"--diagnostics=sarif:", "game"},
         "option '--diagnostics' takes gnu, json, sarif, sarif:FILE or legacy, not 'sarif:'"},
        {{"--diagnostics-column-unit=char", "game"},
         "option '--diagnostics-column-unit' takes display or byte, not 'char'"},
        {{"--no-diagnostics-caret=1", "game"}, "option '--no-diagnostics-caret' takes no value"},
        {{"game", "--diagnostics"},
         "option '--diagnostics' needs FORMAT: --diagnostics=FORMAT or --diagnostics FORMAT"},
        {{"--color=sometimes", "game"}, "option '--color' takes auto, always or never, not 'sometimes'"},
        {{"--strict=yes", "game"}, "option '--strict' takes no value"},
        {{"--help=all"}, "option '--help' takes no value"},
        {{"--debug-symbols-all=yes", "game"}, "option '--debug-symbols-all' takes no value"},
        {{"--debug-symbols-all=1", "game"}, "option '--debug-symbols-all' takes no value"},
        // Control characters in a value are shown escaped, never sent to the terminal.
        {{"--color=\x1b[31mred\x7f", "game"}, "option '--color' takes auto, always or never, not '\\x1B[31mred\\x7F'"},
        {{"--diagnostics=a\tb\nc\r", "game"},
         "option '--diagnostics' takes gnu, json, sarif, sarif:FILE or legacy, not 'a\\tb\\nc\\r'"},
        {{"--depfile=", "game"}, "option '--depfile' needs FILE, not an empty value"},
        {{"--sfc=", "game"}, "option '--sfc' needs FILE, not an empty value"},
        {{"--port=", "game"}, "option '--port' needs DEVICE, not an empty value"},
        {{"--include-dir", "", "game"}, "option '--include-dir' needs DIR, not an empty value"},
        {{"game", "-I"}, "option '-I' needs a value: -I DIR, -IDIR"},
        {{"-I", "", "game"}, "option '-I' needs a value that is not empty: -I DIR, -IDIR"},
        {{"--warnings=no-such", "game"},
         "option '--warnings' names no warning: 'such' (the warnings are listed by koble --help)"},
        {{"--warnings=all,lng-line", "game"},
         "option '--warnings' names no warning: 'lng-line' (the warnings are listed by koble --help)"},
        {{"-Wno-regster-width", "game"},
         "option '-Wno-regster-width' names no warning: 'regster-width' (the warnings are listed by koble --help)"},
        {{"-Werror=nmber", "game"},
         "option '-Werror=nmber' names no warning: 'nmber' (the warnings are listed by koble --help)"},
        // Under --strict what is not understood is refused too.
        {{"--strict", "-L", "game"}, "unrecognised option '-L'"},
        {{"game", "/q", "--strict"}, "unrecognised option '/q'"},
        {{"--strict", "game", "other.asm"}, "a second source name, 'other.asm' (koble assembles one source)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("game.asm", "NOP\n");
        auto r = RunKobleIn(dir, c.args);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.console, "") << c.message;
        EXPECT_EQ(r.errors, "koble: error: " + std::string(c.message) + "; try 'koble --help'\n");
        // The folder must still hold the source alone; not even the error listing, which a run
        // normally writes, may be there.
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"game.asm"}) << c.message;
    }
}

// The counterpart of the refusals above: without --strict the same kinds of parameters give a
// warning in the order they were given, and game.bin is still written.
TEST(CommandLine, WhatIsNotUnderstoodIsWarnedAboutAndTheRunGoesOn) {
    struct Case {
        std::vector<std::string> args;
        // The whole of standard error, prefix and line ends included, unlike the bare message of
        // the refusals above. An empty text means that nothing may be said.
        std::string errors;
    };
    // In the escaped title, byte 0x07 is shown as \a, while 0x1B is shown in hex. The warning
    // about a second source carries no -W name. In the last case the switched-off warning also
    // lifts the refusal: -x passes although --strict is given.
    const Case cases[] = {
        {{"-x", "game", "-L"},
         "koble: warning: unknown option '-x' is ignored [-Wunknown-option]\n"
         "koble: warning: unknown option '-L' is ignored [-Wunknown-option]\n"},
        {{"-\x1b]0;title\x07", "game"},
         "koble: warning: unknown option '-\\x1B]0;title\\a' is ignored [-Wunknown-option]\n"},
        {{"game", "other.asm"},
         "koble: warning: a second source name, 'other.asm', is ignored (koble assembles one source)\n"},
        {{"/q", "game"}, "koble: warning: unknown option '/q' is ignored [-Wunknown-option]\n"},
        // Switched off by name only.
        {{"-Wno-unknown-option", "-x", "game", "/q"}, ""},
        {{"--warnings=no-unknown-option", "-x", "--strict", "game"}, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("game.asm", "NOP\n");
        auto r = RunKobleIn(dir, c.args);
        EXPECT_EQ(r.status, 0) << c.args[0];
        EXPECT_EQ(r.errors, c.errors) << c.args[0];
        EXPECT_TRUE(dir.Exists("game.bin")) << c.args[0];
    }
}

// Calls the parser directly, without a run, to see how it sorts parameters into legacy options,
// operands, include folders and unknown options. The two parts after the table check the values of
// single options and then a real run with "--".
TEST(CommandLine, GnuSyntaxValueAsNextWordAndEndOfOptions) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> legacy;
        std::vector<std::string> operands;
        std::vector<std::string> folders;
        std::vector<std::string> unknown;
    };
    // In the second case --include-dir takes "-d" as its folder, so "-d" must turn up in the
    // folders and not among the legacy options. In the last, "-lx" is unknown as a whole and no -l
    // is split off it, a lone "-" is unknown too, and "/q" stays an operand: the parser does not
    // yet judge it, though a full run warns about it.
    const Case cases[] = {
        // -I takes the next parameter whatever it is; -IDIR, --include-dir=DIR
        // and --include-dir DIR hold it.
        {{"-I", "inc", "game"}, {}, {"game"}, {"inc"}, {}},
        {{"-Iinc", "-l", "--include-dir=lib", "--include-dir", "-d", "game"},
         {"-l"},
         {"game"},
         {"inc", "lib", "-d"},
         {}},
        // An abbreviation that names one option is that option.
        {{"--include", "x", "--incl=y", "game"}, {}, {"game"}, {"x", "y"}, {}},
        // After "--" everything is a name.
        {{"-l", "--", "-d", "--strict", "game"}, {"-l"}, {"-d", "--strict", "game"}, {}, {}},
        {{"-x", "-L", "game", "/q", "-", "-lx"}, {}, {"game", "/q"}, {}, {"-x", "-L", "-", "-lx"}},
    };
    for (const Case& c : cases) {
        const koble::ParsedCommandLine p = koble::ParseCommandLine(c.args);
        EXPECT_EQ(p.error, "") << c.args[0];
        EXPECT_EQ(p.legacyOptions, c.legacy) << c.args[0];
        std::vector<std::string> operands;
        // Copies the texts out of the Operand objects, so that they can be compared with the plain
        // strings of the table.
        for (const koble::Operand& o : p.operands) operands.push_back(o.text);
        EXPECT_EQ(operands, c.operands) << c.args[0];
        EXPECT_EQ(p.options.includeFolders, c.folders) << c.args[0];
        EXPECT_EQ(p.unknownOptions, c.unknown) << c.args[0];
    }
    const koble::ParsedCommandLine p =
        koble::ParseCommandLine({"--diagnostics", "gnu", "--color=never", "--strict", "-MD", "--depfile", "x.d",
                                 "--port=/dev/parport1", "--sfc", "game", "--debug-symbols", "g.dbg"});
    // The values came in both forms: gnu and x.d as the next word, never and /dev/parport1 after
    // "=". -MD and --depfile are kept apart, so giving a file name does not clear the flag.
    EXPECT_EQ(p.options.diagnostics, koble::DiagnosticsFormat::Gnu);
    EXPECT_EQ(p.options.color, koble::ColorMode::Never);
    EXPECT_TRUE(p.options.strict);
    EXPECT_TRUE(p.options.depfileBesideOutputs);
    EXPECT_EQ(p.options.depfile, "x.d");
    EXPECT_EQ(p.options.port, "/dev/parport1");
    // An optional value is only ever given with "=".
    EXPECT_EQ(p.options.sfc, std::optional<std::string>(""));
    EXPECT_EQ(p.options.debugSymbols, "g.dbg");
    // Had --sfc taken the next word as its value, "game" would be missing here. The check is an
    // ASSERT because the next line reads element 0.
    ASSERT_EQ(p.operands.size(), 1u);
    EXPECT_EQ(p.operands[0].text, "game");

    // A source whose name begins with "-", after "--".
    TempDir dir;
    dir.Write("-game.asm", "NOP\n");
    // Without "--" the name would be read as an option. The -l before it still counts, which the
    // listing checked below proves, and the name is given without its extension, so .asm is still
    // added to it.
    auto r = RunKobleIn(dir, {"-l", "--", "-game"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(dir.Exists("-game.bin"));
    EXPECT_TRUE(dir.Exists("-game.lst"));
}

TEST(CommandLine, TheEmulatorOutputsTakeTheirValues) {
    TempDir dir;
    dir.Write("game.asm", "START NOP\n");
    // --warnings stands directly before --sfc, and --sfc before --debug-symbols: options with an
    // optional value must not swallow the next word. --debug-symbols needs a value and does take
    // the next word, game.dbg.
    auto r = RunKobleIn(dir, {"--warnings", "--sfc", "--debug-symbols", "game.dbg", "--debug-symbols-all", "game"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.errors, "");
    EXPECT_TRUE(dir.Exists("game.sfc"));
    // The source has no ORG, so START is expected at the default address, 00:8000. The comparison
    // is with the whole file, so any further section or label would fail it.
    EXPECT_EQ(dir.Read("game.dbg"), "[labels]\n00:8000 START\n");
    r = RunKobleIn(dir, {"--sfc=other.sfc", "game"});
    EXPECT_EQ(r.status, 0) << r.console;
    // game.sfc is left over from the first run in this folder, so its presence now would say
    // nothing about this second run.
    EXPECT_TRUE(dir.Exists("other.sfc"));
}

// Checks the parsed options without a run: no option, --warnings without a list, and then two
// lists whose entries build on each other.
TEST(CommandLine, WarningListsApplyInOrder) {
    using koble::Warning;
    using koble::WarningIndex;
    auto enabled = [](const std::vector<std::string>& args) { return koble::ParseCommandLine(args).options; };
    koble::ToolchainOptions none = enabled({"game"});
    EXPECT_FALSE(none.warnings);
    koble::ToolchainOptions all = enabled({"--warnings", "game"});
    EXPECT_TRUE(all.warnings);
    EXPECT_TRUE(all.enabledWarnings.all());
    // Turning on every warning does not make them errors; that takes the "error" entry used in the
    // next lists.
    EXPECT_FALSE(all.warningsAreErrors);
    // The first list leaves everything on but number and long-line, and makes warnings errors. The
    // second puts long-line back without undoing the rest, so number alone stays off.
    koble::ToolchainOptions some = enabled({"--warnings=no-number,no-long-line,error", "--warnings=long-line"});
    EXPECT_TRUE(some.warningsAreErrors);
    EXPECT_FALSE(some.enabledWarnings.test(WarningIndex(Warning::Number)));
    EXPECT_TRUE(some.enabledWarnings.test(WarningIndex(Warning::LongLine)));
    EXPECT_TRUE(some.enabledWarnings.test(WarningIndex(Warning::RegisterWidth)));
    // Compared with the size of the set instead of a fixed number, so a new warning does not break
    // the test.
    EXPECT_EQ(some.enabledWarnings.count(), some.enabledWarnings.size() - 1);
}

TEST(CommandLine, GccWarningOptionsAreAliases) {
    using koble::Warning;
    using koble::WarningIndex;
    auto parse = [](const std::vector<std::string>& args) { return koble::ParseCommandLine(args).options; };
    // Turns the Warning value into its bit position, since the set of enabled warnings is indexed
    // by number and not by the enum.
    auto on = [](const koble::ToolchainOptions& o, Warning w) { return o.enabledWarnings.test(WarningIndex(w)); };
    for (const char* all : {"-Wall", "-Wextra", "--warnings"}) {
        // No source name is given in these calls; the options are filled in all the same, and the
        // error text of the parse is not looked at here.
        const koble::ToolchainOptions o = parse({all});
        EXPECT_TRUE(o.warnings) << all;
        EXPECT_TRUE(o.enabledWarnings.all()) << all;
    }
    // One warning alone, and only that one.
    const koble::ToolchainOptions one = parse({"-Wregister-width"});
    EXPECT_TRUE(one.warnings);
    EXPECT_EQ(one.enabledWarnings.count(), 1u);
    EXPECT_TRUE(on(one, Warning::RegisterWidth));
    // -Wno-NAME alone turns nothing on; beside -Wall it wins in either order.
    EXPECT_FALSE(parse({"-Wno-number"}).warnings);
    for (const auto& args : {std::vector<std::string>{"-Wno-number", "-Wall"}, {"-Wall", "-Wno-number"}}) {
        const koble::ToolchainOptions o = parse(args);
        // -Wall after -Wno-number does not bring number back, because -Wall does not name it.
        // Naming it with -Wnumber does, as the check after this loop shows.
        EXPECT_FALSE(on(o, Warning::Number)) << args[0];
        EXPECT_EQ(o.enabledWarnings.count(), o.enabledWarnings.size() - 1) << args[0];
    }
    // Of -WNAME and -Wno-NAME the last counts.
    EXPECT_TRUE(on(parse({"-Wno-number", "-Wnumber"}), Warning::Number));
    EXPECT_TRUE(parse({"-Werror"}).warningsAreErrors);
    const koble::ToolchainOptions error = parse({"-Werror=long-line"});
    // -Werror=long-line turns the warning on and marks it alone as an error in errorWarnings; the
    // general flag that plain -Werror sets must stay off.
    EXPECT_FALSE(error.warningsAreErrors);
    EXPECT_TRUE(on(error, Warning::LongLine));
    EXPECT_EQ(error.enabledWarnings.count(), 1u);
    EXPECT_TRUE(error.errorWarnings.test(WarningIndex(Warning::LongLine)));
}

TEST(CommandLine, IncludeFolderValueIsNoSourceName) {
    // "koble -I lib game": -I takes lib as its folder, so game is the source.
    TempDir dir;
    // lib.asm exists so that a mix-up would show: if lib were taken for the source, it would
    // assemble and leave a lib.bin. There is no folder named lib, and the run still ends with 0.
    dir.Write("lib.asm", "NOP\n");
    dir.Write("game.asm", "NOP\n");
    auto r = RunKobleIn(dir, {"-I", "lib", "game"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(dir.Exists("game.bin"));
    EXPECT_FALSE(dir.Exists("lib.bin"));
}

TEST(CommandLine, LongOptionsLeaveTheLegacyOutputsAsTheyWere) {
    // Console, ErrorListing and every output are the same with and without
    // the options that change nothing there.
    const std::string source = " ORG $8000\nSTART LDA #1\n LDA NOWHERE\n DW START\n";
    TempDir plain, modern;
    auto a = koble_test::Assemble(plain, source, {"-l", "-$"});
    // The legacy -l and -$ are mixed in between the long options, so they have to reach the legacy
    // parser from any position for the listing and symbol files to match.
    const std::vector<std::string> options = {"--diagnostics=gnu", "-l", "--color=never", "-$", "--warnings",
                                              "--include-dir=lib"};
    auto b = koble_test::Assemble(modern, source, options);
    EXPECT_EQ(a.status, b.status);
    // Both consoles pass through the same masking first, so what it covers cannot make them
    // differ. Standard error is not compared, since --diagnostics=gnu may write there.
    EXPECT_EQ(koble_test::MaskedMemoryLine(a.console), koble_test::MaskedMemoryLine(b.console));
    for (const char* f : {"test.bin", "test.smc", "test.err", "test.lst", "test.sym"})
        EXPECT_EQ(plain.Read(f), modern.Read(f)) << f;
    // Comparing the file lists catches an extra output, which the loop over known names above
    // would miss.
    EXPECT_EQ(plain.Files(), modern.Files());
}

}  // namespace
