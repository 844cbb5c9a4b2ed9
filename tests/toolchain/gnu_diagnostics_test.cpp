// --diagnostics=gnu: every message of the final pass (and a fatal stop's) on
// standard error as FILE:LINE:COLUMN: error: TEXT with the detail that makes
// it actionable, coloured as GCC colours it on a terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "koble_test_support.h"

using koble_test::Lines;
using koble_test::RunKobleAt;
using koble_test::RunKobleIn;
using koble_test::RunKobleWithEnvironment;
using koble_test::TempDir;

namespace {

// The problem matcher of an editor for GCC's messages (VS Code's "$gcc",
// "^(.*):(\\d+):(\\d+):\\s+(?:fatal\\s+)?(warning|error):\\s+(.*)$"), as a
// POSIX extended expression. Returns the groups file, line, column,
// severity and message, or nothing when the line does not match.
std::vector<std::string> MatchGccProblem(const std::string& line) {
    regex_t re;
    const char* pattern = "^(.*):([0-9]+):([0-9]+):[[:space:]]+(fatal[[:space:]]+)?(warning|error):[[:space:]]+(.*)$";
    if (::regcomp(&re, pattern, REG_EXTENDED) != 0) return {};
    regmatch_t m[7];
    std::vector<std::string> groups;
    if (::regexec(&re, line.c_str(), 7, m, 0) == 0)
        for (int g : {1, 2, 3, 5, 6})
            groups.push_back(
                line.substr(static_cast<std::size_t>(m[g].rm_so), static_cast<std::size_t>(m[g].rm_eo - m[g].rm_so)));
    ::regfree(&re);
    return groups;
}

std::string Masked(const std::string& console) { return koble_test::MaskedMemoryLine(console); }

TEST(GnuDiagnostics, ErrorInAnIncludedFileNamesThatFileLineAndDetail) {
    TempDir dir;
    dir.Write("main.asm", "        NOP\n        INCSRC inc/part.inc\n        NOP\n");
    dir.Write("inc/part.inc", "        NOP\n        LDAA #1\n");
    auto r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", "main.asm"});
    EXPECT_EQ(r.status, 0);
    // Reported in each pass on the console, once (the final pass) on standard error.
    EXPECT_EQ(r.errors,
              "In file included from main.asm:2:\ninc/part.inc:2:9: error: unknown mnemonic or directive 'LDAA'\n");
    const std::string line = Lines(r.errors).at(1);
    EXPECT_EQ(MatchGccProblem(line),
              (std::vector<std::string>{"inc/part.inc", "2", "9", "error", "unknown mnemonic or directive 'LDAA'"}));

    // The console and the ErrorListing are those of a run without the option.
    const std::string err = dir.Read("main.err");
    auto plain = RunKobleIn(dir, {"main.asm"});
    EXPECT_EQ(Masked(plain.console), Masked(r.console));
    EXPECT_EQ(dir.Read("main.err"), err);
    EXPECT_EQ(plain.errors, "");
}

// A message line of GCC's (error, warning, note) as the editors' patterns
// for GCC read it: the message lines match, the source line and caret not.
bool IsMessageLine(const std::string& line) {
    regex_t re;
    if (::regcomp(&re, "^[^ ].*:[0-9]+:[0-9]+: (error|warning|note): ", REG_EXTENDED) != 0) return false;
    const bool match = ::regexec(&re, line.c_str(), 0, nullptr, 0) == 0;
    ::regfree(&re);
    return match;
}

TEST(GnuDiagnostics, EachMessageNamesTheTokenWhatIsWrongAndTheLimit) {
    struct Case {
        const char* source;
        const char* expected;  // standard error
    };
    const Case cases[] = {
        {" LDA NOWHERE\n", "test.asm:1:6: error: 'NOWHERE' is not defined\n"},
        {"X = 1\n LDA X+Y*2\n", "test.asm:2:8: error: 'Y' is not defined\n"},
        {" LDA $12.MOD.4\n LDA ZP.MOD.4,X\n", "test.asm:2:6: error: 'ZP' is not defined\n"},
        {" lda player_x\n", "test.asm:1:6: error: 'player_x' is not defined\n"},
        // The file name as written, the system's reason, each place looked in.
        {" INCSRC 'missing.asm'\n",
         "test.asm:1:10: error: cannot open include file 'missing.asm': No such file or directory\n"
         "test.asm:1:10: note: looked for it as 'missing.asm': No such file or directory\n"},
        {" INCBIN nothere.bin\n",
         "test.asm:1:9: error: cannot open binary file 'nothere.bin': No such file or directory\n"
         "test.asm:1:9: note: looked for it as 'nothere.bin': No such file or directory\n"},
        {"LOOP LDAA #1\n", "test.asm:1:6: error: unknown mnemonic or directive 'LDAA'\n"},
        {"\tLDAA\t#1\n", "test.asm:1:9: error: unknown mnemonic or directive 'LDAA'\n"},
        {"START   LDAA\n", "test.asm:1:9: error: unknown mnemonic or directive 'LDAA'\n"},
        {" LDA.X $12\n", "test.asm:1:5: error: unknown size suffix '.X' on 'LDA.X': .B, .W, .L or .V\n"},
        // The distance from the next instruction ($8002, BRL $8003) and the excess.
        {" BRA $9000\n",
         "test.asm:1:6: error: branch to $9000 is out of range: +4094 bytes from the next instruction, 3967 bytes "
         "too far (range -128 to +127)\n"},
        {" BRL $028000\n",
         "test.asm:1:6: error: branch to $28000 is out of range: +131069 bytes from the next instruction, 98302 "
         "bytes too far (range -32768 to +32767)\n"},
        // The value and the range, in the notation of the source.
        {" LDA #$12345\n",
         "test.asm:1:7: error: value $12345 is out of range for an immediate operand ($0000 to $FFFF)\n"},
        {" LDA #-1\n", "test.asm:1:7: error: value -1 is out of range for an immediate operand (0 to 65535)\n"},
        {" REP #$130\n", "test.asm:1:7: error: value $130 is out of range for REP ($00 to $FF)\n"},
        {" MVN $7E,$100\n", "test.asm:1:10: error: bank $100 is out of range for MVN ($00 to $FF)\n"},
        {" LDA.B $1234\n", "test.asm:1:8: error: address $1234 is out of range for LDA.B ($00 to $FF)\n"},
        {" DB 256\n", "test.asm:1:5: error: value 256 is out of range for DB (0 to 255)\n"},
        {" DW 1,$12345\n", "test.asm:1:7: error: value $12345 is out of range for DW ($0000 to $FFFF)\n"},
        {" DSB 40000\n", "test.asm:1:6: error: count 40000 is out of range for DSB (0 to 32768)\n"},
        {" NOP\n PAD $7000\n", "test.asm:2:6: error: offset $7000 is out of range for PAD ($8000 to $FFFF)\n"},
        {" ORG $8010\n ORG $8000\n", "test.asm:2:6: error: ORG $008000 lies behind the current address $008010\n"},
        {" LDA #1 + 2\n", "test.asm:1:9: error: unexpected '+' after the operand: a blank ends the operand field\n"},
        {"X LDA #1 + 2\n", "test.asm:1:10: error: unexpected '+' after the operand: a blank ends the operand field\n"},
        {" DB 'abc\n", "test.asm:1:5: error: missing terminating ' character\n"},
        {" NOP #1\n", "test.asm:1:6: error: 'NOP' takes no operand, but '#1' is given\n"},
        {" STA #1\n", "test.asm:1:6: error: 'STA' has no addressing mode '#1'\n"},
        {" LDA\n", "test.asm:1:2: error: 'LDA' needs an operand\n"},
        {"my.label NOP\n", "test.asm:1:1: error: invalid symbol name 'my.label': '.' is not one of A-Z, 0-9 and _\n"},
        // What the legacy texts call "Unknown error #1" and "#4".
        {" LDA ($12\n", "test.asm:1:6: error: missing ')' in the expression '($12'\n"},
        {" LDA $12)\n", "test.asm:1:9: error: unbalanced ')' in the expression '$12)'\n"},
        {" LDA #(UNDEF+1)\n", "test.asm:1:8: error: 'UNDEF' is not defined (it stands inside parentheses)\n"},
        {" DB (-3)\n", "test.asm:1:6: error: a group may not begin with '-': write (0-3) for (-3)\n"},
        {" END\n", "test.asm:1:2: error: 'END' does nothing here\n"},
        // Columns behind other statements, a tab going on to the next multiple of 8.
        {" NOP : LDA NOWHERE\n", "test.asm:1:12: error: 'NOWHERE' is not defined\n"},
        {"\tNOP:\tLDA NOWHERE\n", "test.asm:1:21: error: 'NOWHERE' is not defined\n"},
        // A forward reference that pass 2 resolves was no error of the final pass.
        {" LDA LATER\nLATER NOP\n", ""},
        // Not an error, but a message of the final pass.
        {" DB 7/0\n", "test.asm:1:2: warning: Division by zero\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto r = koble_test::Assemble(dir, c.source, {"--diagnostics=gnu", "--no-diagnostics-caret"});
        EXPECT_EQ(r.status, 0) << c.source;
        EXPECT_EQ(r.errors, c.expected) << c.source;
        for (const std::string& line : Lines(r.errors)) {
            EXPECT_TRUE(IsMessageLine(line)) << line;
            if (line.find(": note: ") == std::string::npos) {
                EXPECT_EQ(MatchGccProblem(line).size(), 5u) << line;
            }
        }
    }
}

TEST(GnuDiagnostics, IncludeLookupNamesEveryPathTried) {
    TempDir dir;
    dir.Write("src/main.asm", " INCSRC Inc/Part.inc\n");
    dir.Write("lib/keep", "");
    auto r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", "-I", "lib", "src/main.asm"});
    EXPECT_EQ(r.errors,
              "src/main.asm:1:9: error: cannot open include file 'Inc/Part.inc': No such file or directory\n"
              "src/main.asm:1:9: note: looked for it as 'Inc/Part.inc': No such file or directory\n"
              "src/main.asm:1:9: note: looked for it as 'src/Inc/Part.inc': No such file or directory\n"
              "src/main.asm:1:9: note: looked for it as 'lib/Inc/Part.inc': No such file or directory\n");
}

TEST(GnuDiagnostics, FileIsTheRealNameRelativeToTheCurrentFolder) {
    TempDir dir;
    dir.Write("src/Main.asm", " INCSRC INC\\PART.INC\n");
    dir.Write("src/inc/Part.Inc", " LDA NOWHERE\n");
    dir.Write("work/keep", "");
    // Looked up from the main source's folder, found by the DOS name rules.
    auto r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", "SRC/main.asm"});
    EXPECT_EQ(r.errors,
              "In file included from src/Main.asm:1:\nsrc/inc/Part.Inc:1:6: error: 'NOWHERE' is not defined\n");
    // An absolute name inside the current folder is shown relative to it...
    r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", dir.PathOf("src/Main.asm")});
    EXPECT_EQ(r.errors,
              "In file included from src/Main.asm:1:\nsrc/inc/Part.Inc:1:6: error: 'NOWHERE' is not defined\n");
    // ...and a name outside it as it was opened.
    r = RunKobleAt(dir.PathOf("work"), {"--diagnostics=gnu", "--no-diagnostics-caret", "../src/main.asm"});
    EXPECT_EQ(r.errors,
              "In file included from ../src/Main.asm:1:\n../src/inc/Part.Inc:1:6: error: 'NOWHERE' is not defined\n");
}

TEST(GnuDiagnostics, LineOfAStatementBehindAnIncsrcOnTheSameLine) {
    TempDir dir;
    dir.Write("part.asm", " NOP\n NOP\n");
    // The legacy prefix counts from the included file here; the place is the INCSRC line.
    auto r = koble_test::Assemble(dir, " NOP\n INCSRC part.asm : LDA NOWHERE\n",
                                  {"--diagnostics=gnu", "--no-diagnostics-caret"});
    EXPECT_EQ(r.errors, "test.asm:2:24: error: 'NOWHERE' is not defined\n");
    EXPECT_NE(dir.Read("test.err").find("Error in 0.2/3: Symbol does not exist"), std::string::npos);
}

TEST(GnuDiagnostics, FatalStopIsReportedInAnyPass) {
    const std::string source = koble_test::LabelLines(8193);
    TempDir dir;
    auto r = koble_test::Assemble(dir, source, {"--diagnostics=gnu", "--no-diagnostics-caret"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors,
              "test.asm:8193:1: error: too many symbols: 'L8193' would be symbol 8193, the table holds 8192\n");
}

koble::RunEnvironment Terminal(bool terminal, const char* noColor = nullptr) {
    koble::RunEnvironment env;
    env.errorsIsTerminal = terminal;
    if (noColor) env.noColor = noColor;
    return env;
}

TEST(GnuDiagnostics, ColourOnATerminalOnly) {
    const std::string coloured =
        "\33[01m\33[Ktest.asm:1:6:\33[m\33[K \33[01;31m\33[Kerror:\33[m\33[K \'NOWHERE\' is not defined\n";
    const std::string plain = "test.asm:1:6: error: \'NOWHERE\' is not defined\n";
    struct Case {
        koble::RunEnvironment env;
        const char* color;  // --color=, or none
        std::string expected;
    };
    const Case cases[] = {
        {Terminal(true), nullptr, coloured},     {Terminal(true), "auto", coloured},
        {Terminal(false), nullptr, plain},       {Terminal(true, "1"), nullptr, plain},
        {Terminal(true, ""), nullptr, coloured},  // an empty NO_COLOR does not count
        {Terminal(true), "never", plain},        {Terminal(false, "1"), "always", coloured},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("test.asm", " LDA NOWHERE\n");
        std::vector<std::string> args{"--diagnostics=gnu", "--no-diagnostics-caret", "test.asm"};
        if (c.color) args.push_back(std::string("--color=") + c.color);
        auto r = RunKobleWithEnvironment(dir.Path(), args, c.env);
        EXPECT_EQ(r.errors, c.expected) << (c.color ? c.color : "-") << c.env.errorsIsTerminal;
    }
    // A warning and its name in the warning colour.
    TempDir dir;
    dir.Write("test.asm", " NOP\n");
    auto r = RunKobleWithEnvironment(dir.Path(), {"--warnings", "-x", "test.asm"}, Terminal(true));
    EXPECT_EQ(r.errors,
              "\33[01m\33[Kkoble:\33[m\33[K \33[01;35m\33[Kwarning:\33[m\33[K unknown option '-x' is ignored "
              "[\33[01;35m\33[K-Wunknown-option\33[m\33[K]\n");
}

// Runs the built program with standard error on a pseudo-terminal (or a
// pipe) and returns what reached it.
std::string StandardErrorOfTheProgram(const TempDir& dir, bool onTerminal, const char* noColor) {
    int master = -1, slave = -1, pipeFd[2] = {-1, -1};
    if (onTerminal) {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pseudo-terminal";
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return "no pseudo-terminal";
    } else if (::pipe(pipeFd) != 0) {
        return "no pipe";
    }
    const std::string program = std::string(KOBLE_BINARY_DIR) + "/koble";
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(97);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(onTerminal ? slave : pipeFd[1], 2);
        if (noColor)
            ::setenv("NO_COLOR", noColor, 1);
        else
            ::unsetenv("NO_COLOR");
        ::execl(program.c_str(), "koble", "--diagnostics=gnu", "--no-diagnostics-caret", "test.asm",
                static_cast<char*>(nullptr));
        ::_exit(98);
    }
    const int readFd = onTerminal ? master : pipeFd[0];
    if (onTerminal)
        ::close(slave);
    else
        ::close(pipeFd[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    // A pseudo-terminal reads EIO once the child has closed its side.
    while ((n = ::read(readFd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(readFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The terminal turns each line end into CR LF.
    std::string lines;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) lines += out[i];
    return lines;
}

TEST(GnuDiagnostics, TheProgramColoursWhatGoesToATerminal) {
    TempDir dir;
    dir.Write("test.asm", " LDA NOWHERE\n");
    const std::string plain = "test.asm:1:6: error: \'NOWHERE\' is not defined\n";
    const std::string onTerminal = StandardErrorOfTheProgram(dir, true, nullptr);
    if (onTerminal == "no pseudo-terminal")
        GTEST_SKIP() << "no pseudo-terminal can be opened here (is /dev/pts mounted?)";
    EXPECT_EQ(onTerminal,
              "\33[01m\33[Ktest.asm:1:6:\33[m\33[K \33[01;31m\33[Kerror:\33[m\33[K \'NOWHERE\' is not defined\n");
    EXPECT_EQ(StandardErrorOfTheProgram(dir, true, "1"), plain);
    EXPECT_EQ(StandardErrorOfTheProgram(dir, false, nullptr), plain);
}

}  // namespace

namespace {

TEST(GnuDiagnostics, SourceLineAndCaretUnderEachMessage) {
    TempDir dir;
    // The caret stands under the display column: the tab widens to 8 in the line shown.
    auto r = koble_test::Assemble(dir, "\tNOP\n\tLDA NOWHERE\n", {"--diagnostics=gnu"});
    const std::vector<std::string> lines = Lines(r.errors);
    ASSERT_EQ(lines.size(), 3u) << r.errors;
    EXPECT_EQ(MatchGccProblem(lines[0]).size(), 5u) << lines[0];
    EXPECT_EQ(lines[1], "    2 |         LDA NOWHERE");
    // The caret under the token's first character, a tilde under each other.
    EXPECT_EQ(lines[2], "      |             ^~~~~~~");
    EXPECT_EQ(lines[2].find('^'), lines[1].find("NOWHERE"));
    // The source line and caret match no editor's message pattern.
    EXPECT_TRUE(MatchGccProblem(lines[1]).empty());
    EXPECT_TRUE(MatchGccProblem(lines[2]).empty());
}

TEST(GnuDiagnostics, ColumnsInBytesOnRequest) {
    TempDir dir;
    auto r = koble_test::Assemble(dir, "\tLDAA\t#1\n",
                                  {"--diagnostics=gnu", "--no-diagnostics-caret", "--diagnostics-column-unit=byte"});
    EXPECT_EQ(r.errors, "test.asm:1:2: error: unknown mnemonic or directive 'LDAA'\n");
}

}  // namespace

namespace {

// What an editor's parser of GCC's messages makes of a report: neovim's
// quickfix list under its default 'errorformat', as "valid file:line:col".
std::vector<std::string> QuickfixOf(const TempDir& dir, const std::string& report) {
    dir.Write("report.txt", report);
    const std::string command = "cd '" + dir.Path() +
                                "' && timeout 60 nvim --headless -u NONE -i NONE -n -c 'set efm&' -c 'cgetfile "
                                "report.txt' -c 'call writefile(map(getqflist(), {_, e -> e.valid . \" \" . "
                                "bufname(e.bufnr) . \":\" . e.lnum . \":\" . e.col}), \"qf.txt\")' -c 'qa!' "
                                ">/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return Lines(dir.Read("qf.txt"));
}

TEST(GnuDiagnostics, AnEditorReadsEveryMessageLineAndNothingElse) {
    if (std::system("command -v nvim >/dev/null 2>&1") != 0) GTEST_SKIP() << "neovim is not installed";
    TempDir dir;
    dir.Write("inc/part.inc", " NOP\n\tLDAA\t#1\n BRA $9000\n");
    dir.Write("main.asm", " LDA NOWHERE\n INCSRC inc/part.inc\n INCBIN gone.bin\n LDA #12Z\n");
    auto r = RunKobleIn(dir, {"--diagnostics=gnu", "--warnings", "main.asm"});
    std::vector<std::string> expected;
    for (const std::string& line : Lines(r.errors)) {
        if (!IsMessageLine(line)) continue;
        // file:line:column of the message line.
        std::size_t third = 0;
        for (int colons = 0; colons < 3; ++colons) third = line.find(':', third + 1);
        expected.push_back("1 " + line.substr(0, third));
    }
    ASSERT_EQ(expected.size(), 6u) << r.errors;  // four errors, a note, a warning
    std::vector<std::string> valid;
    for (const std::string& entry : QuickfixOf(dir, r.errors))
        if (entry.rfind("1 ", 0) == 0) valid.push_back(entry);
    EXPECT_EQ(valid, expected) << r.errors;
}

}  // namespace
