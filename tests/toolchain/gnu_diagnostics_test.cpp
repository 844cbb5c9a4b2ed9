// --diagnostics=gnu: every message of the final pass (and a fatal stop's) on
// standard error as FILE:LINE:COLUMN: error: TEXT with the detail that makes
// it actionable, coloured as GCC colours it on a terminal only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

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
    const char* pattern =
        "^(.*):([0-9]+):([0-9]+):[[:space:]]+(fatal[[:space:]]+)?(warning|error):[[:space:]]+(.*)$";
    if (::regcomp(&re, pattern, REG_EXTENDED) != 0) return {};
    regmatch_t m[7];
    std::vector<std::string> groups;
    if (::regexec(&re, line.c_str(), 7, m, 0) == 0)
        for (int g : {1, 2, 3, 5, 6})
            groups.push_back(line.substr(static_cast<std::size_t>(m[g].rm_so),
                                         static_cast<std::size_t>(m[g].rm_eo - m[g].rm_so)));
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
    EXPECT_EQ(r.errors, "In file included from main.asm:2:\ninc/part.inc:2:9: error: Not a valid operator: LDAA\n");
    const std::string line = Lines(r.errors).at(1);
    EXPECT_EQ(MatchGccProblem(line),
              (std::vector<std::string>{"inc/part.inc", "2", "9", "error", "Not a valid operator: LDAA"}));

    // The console and the ErrorListing are those of a run without the option.
    const std::string err = dir.Read("main.err");
    auto plain = RunKobleIn(dir, {"main.asm"});
    EXPECT_EQ(Masked(plain.console), Masked(r.console));
    EXPECT_EQ(dir.Read("main.err"), err);
    EXPECT_EQ(plain.errors, "");
}

TEST(GnuDiagnostics, EachMessageCarriesItsDetail) {
    struct Case {
        const char* source;
        const char* expected;  // standard error
    };
    const Case cases[] = {
        {" LDA NOWHERE\n", "test.asm:1:2: error: Symbol does not exist: NOWHERE\n"},
        {"X = 1\n LDA X+Y*2\n", "test.asm:2:2: error: Symbol does not exist: Y\n"},
        {" LDA $12.MOD.4\n LDA ZP.MOD.4,X\n", "test.asm:2:2: error: Symbol does not exist: ZP\n"},
        {" INCSRC 'missing.asm'\n", "test.asm:1:2: error: Unable to append source file: missing.asm\n"},
        {" INCBIN nothere.bin\n", "test.asm:1:2: error: Unable to append binary file: NOTHERE.BIN\n"},
        {"LOOP LDAA #1\n", "test.asm:1:1: error: Not a valid operator: LDAA\n"},
        {"\tLDAA\t#1\n", "test.asm:1:9: error: Not a valid operator: LDAA\n"},
        {"START   LDAA\n", "test.asm:1:1: error: Not a valid operator: LDAA\n"},
        {" BRA $9000\n",
         "test.asm:1:2: error: Branch out of range: limit -128 to +127 bytes from the next instruction\n"},
        {" BRL $028000\n",
         "test.asm:1:2: error: Branch out of range: limit -32768 to +32767 bytes from the next instruction\n"},
        {" LDA #-1\n", "test.asm:1:2: error: Operand out of range: limit $0000 to $FFFF for an immediate\n"},
        {" REP #$100\n", "test.asm:1:2: error: Operand out of range: limit $00 to $FF\n"},
        {" MVN $100,$7E\n", "test.asm:1:2: error: Operand out of range: limit $00 to $FF for each bank\n"},
        {" LDA.B $1234\n", "test.asm:1:2: error: Operand out of range: limit $00 to $FF under .B\n"},
        {" DB 256\n",
         "test.asm:1:2: error: Operand out of range: limit 0 to 255 ($FF) for each value, 256 bytes for one "
         "statement\n"},
        {" DSB 40000\n", "test.asm:1:2: error: Operand out of range: limit 0 to 32768 for the count\n"},
        {" NOP\n PAD $7000\n", "test.asm:2:2: error: Operand out of range: limit $8000 to $FFFF, not behind the "
                               "current address\n"},
        // Messages without a detail keep the legacy text alone.
        {" LDA #1 + 2\n", "test.asm:1:2: error: Too many fields in statement\n"},
        {" DB (-3)\n", "test.asm:1:2: error: Unknown error #1\n"},
        // The column is the statement's first character, a tab going on to the next multiple of 8.
        {" NOP : LDA NOWHERE\n", "test.asm:1:8: error: Symbol does not exist: NOWHERE\n"},
        {"\tNOP:\tLDA NOWHERE\n", "test.asm:1:17: error: Symbol does not exist: NOWHERE\n"},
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
        for (const std::string& line : Lines(r.errors)) EXPECT_EQ(MatchGccProblem(line).size(), 5u) << line;
    }
}

TEST(GnuDiagnostics, FileIsTheRealNameRelativeToTheCurrentFolder) {
    TempDir dir;
    dir.Write("src/Main.asm", " INCSRC INC\\PART.INC\n");
    dir.Write("src/inc/Part.Inc", " LDA NOWHERE\n");
    dir.Write("work/keep", "");
    // Looked up from the main source's folder, found by the DOS name rules.
    auto r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", "SRC/main.asm"});
    EXPECT_EQ(r.errors, "In file included from src/Main.asm:1:\nsrc/inc/Part.Inc:1:2: error: Symbol does not exist: NOWHERE\n");
    // An absolute name inside the current folder is shown relative to it...
    r = RunKobleIn(dir, {"--diagnostics=gnu", "--no-diagnostics-caret", dir.PathOf("src/Main.asm")});
    EXPECT_EQ(r.errors, "In file included from src/Main.asm:1:\nsrc/inc/Part.Inc:1:2: error: Symbol does not exist: NOWHERE\n");
    // ...and a name outside it as it was opened.
    r = RunKobleAt(dir.PathOf("work"), {"--diagnostics=gnu", "--no-diagnostics-caret", "../src/main.asm"});
    EXPECT_EQ(r.errors,
              "In file included from ../src/Main.asm:1:\n../src/inc/Part.Inc:1:2: error: Symbol does not exist: NOWHERE\n");
}

TEST(GnuDiagnostics, LineOfAStatementBehindAnIncsrcOnTheSameLine) {
    TempDir dir;
    dir.Write("part.asm", " NOP\n NOP\n");
    // The legacy prefix counts from the included file here; the place is the INCSRC line.
    auto r = koble_test::Assemble(dir, " NOP\n INCSRC part.asm : LDA NOWHERE\n", {"--diagnostics=gnu", "--no-diagnostics-caret"});
    EXPECT_EQ(r.errors, "test.asm:2:20: error: Symbol does not exist: NOWHERE\n");
    EXPECT_NE(dir.Read("test.err").find("Error in 0.2/3: Symbol does not exist"), std::string::npos);
}

TEST(GnuDiagnostics, FatalStopIsReportedInAnyPass) {
    const std::string source = koble_test::LabelLines(8193);
    TempDir dir;
    auto r = koble_test::Assemble(dir, source, {"--diagnostics=gnu", "--no-diagnostics-caret"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "test.asm:8193:1: error: Overflow in symbols, maximum symbols=8192\n");
}

koble::RunEnvironment Terminal(bool terminal, const char* noColor = nullptr) {
    koble::RunEnvironment env;
    env.errorsIsTerminal = terminal;
    if (noColor) env.noColor = noColor;
    return env;
}

TEST(GnuDiagnostics, ColourOnATerminalOnly) {
    const std::string coloured =
        "\33[01m\33[Ktest.asm:1:2:\33[m\33[K \33[01;31m\33[Kerror:\33[m\33[K Symbol does not exist: NOWHERE\n";
    const std::string plain = "test.asm:1:2: error: Symbol does not exist: NOWHERE\n";
    struct Case {
        koble::RunEnvironment env;
        const char* color;  // --color=, or none
        std::string expected;
    };
    const Case cases[] = {
        {Terminal(true), nullptr, coloured},
        {Terminal(true), "auto", coloured},
        {Terminal(false), nullptr, plain},
        {Terminal(true, "1"), nullptr, plain},
        {Terminal(true, ""), nullptr, coloured},  // an empty NO_COLOR does not count
        {Terminal(true), "never", plain},
        {Terminal(false, "1"), "always", coloured},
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
        if (noColor) ::setenv("NO_COLOR", noColor, 1); else ::unsetenv("NO_COLOR");
        ::execl(program.c_str(), "koble", "--diagnostics=gnu", "--no-diagnostics-caret", "test.asm",
                static_cast<char*>(nullptr));
        ::_exit(98);
    }
    const int readFd = onTerminal ? master : pipeFd[0];
    if (onTerminal) ::close(slave); else ::close(pipeFd[1]);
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
    const std::string plain = "test.asm:1:2: error: Symbol does not exist: NOWHERE\n";
    const std::string onTerminal = StandardErrorOfTheProgram(dir, true, nullptr);
    EXPECT_EQ(onTerminal,
              "\33[01m\33[Ktest.asm:1:2:\33[m\33[K \33[01;31m\33[Kerror:\33[m\33[K Symbol does not exist: NOWHERE\n");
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
    EXPECT_EQ(lines[2].substr(0, 8), "      | ");
    EXPECT_EQ(lines[2].find('^'), std::string("    2 |         ").size());
    // The source line and caret match no editor's message pattern.
    EXPECT_TRUE(MatchGccProblem(lines[1]).empty());
    EXPECT_TRUE(MatchGccProblem(lines[2]).empty());
}

TEST(GnuDiagnostics, ColumnsInBytesOnRequest) {
    TempDir dir;
    auto r = koble_test::Assemble(dir, "\tLDAA\t#1\n",
                                  {"--diagnostics=gnu", "--no-diagnostics-caret", "--diagnostics-column-unit=byte"});
    EXPECT_EQ(r.errors, "test.asm:1:2: error: Not a valid operator: LDAA\n");
}

}  // namespace
