// Hostile and broken input, each a whole run with its exact outcome: binary
// sources, very long lines and operands, deep inclusion, files that cannot be
// opened or read, output files that cannot be written, and a full symbol pool.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/context.h"
#include "driver/koble.h"
#include "koble_test_support.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble_test {
namespace {

using Bin = std::vector<std::uint8_t>;

bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// The lines of one pass in the ErrorListing, from "Pass n" up to the empty
// line that ends it (or the end of the text).
std::vector<std::string> PassLines(const std::string& err, int pass) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : Lines(err)) {
        if (line == "Pass " + std::to_string(pass)) {
            in = true;
            continue;
        }
        if (!in) continue;
        if (line.empty() || line == " ") break;
        out.push_back(line);
    }
    return out;
}

// Runs koble in dir as an unprivileged user (nobody) when the tests run as
// root, so that a file without read permission really cannot be opened.
RunResult RunUnprivileged(const TempDir& dir, const std::vector<std::string>& args) {
    ::chmod(dir.Path().c_str(), 0777);  // the run creates its outputs there
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(pipeFd[0]);
        if (::geteuid() == 0) {
            const gid_t nobodyGroup = 65534;
            const uid_t nobody = 65534;
            if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(nobody) != 0) ::_exit(99);
        }
        if (::chdir(dir.Path().c_str()) != 0) ::_exit(98);
        std::ostringstream console, errors;
        int status = koble::RunKoble(args, console, errors);
        std::string text = console.str() + '\x01' + errors.str();
        if (::write(pipeFd[1], text.data(), text.size()) < 0) ::_exit(97);
        ::_exit(status);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t split = out.find('\x01');
    r.console = out.substr(0, split);
    if (split != std::string::npos) r.errors = out.substr(split + 1);
    return r;
}

// The report lines a run ends with, as they reach the ErrorListing.
std::vector<std::string> Report(const std::string& range, int lines, int statements, int symbols, int errors) {
    return {range, "Lines=" + std::to_string(lines), "Statements=" + std::to_string(statements),
            "Symbols=" + std::to_string(symbols), "Errors=" + std::to_string(errors), ""};
}

std::vector<std::string> LastLines(const std::string& text, std::size_t n) {
    auto lines = Lines(text);
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
    return lines;
}

// ---------------------------------------------------------------------------
// Binary files as sources.

// The bytes 0 to 255: an LF after byte 9 ends line 1, and the Ctrl-Z (26)
// ends the file inside line 2. Line 1 is the bytes 0 to 8 and a tab (eight
// spaces); line 2 the bytes 11 to 25 (the CR among them is not before an LF
// and stays). Each is one label field of control characters: "Invalid
// symbol name", and nothing else happens.
TEST(BinarySource, EveryByteValueOnce) {
    TempDir dir;
    std::string source;
    for (int i = 0; i < 256; ++i) source += static_cast<char>(i);
    RunResult r = Assemble(dir, source);
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> expected = {"Error listing for TEST.ASM", "", "No start address defined, defaulting to $008000"};
    for (int pass = 1; pass <= 3; ++pass) {
        expected.push_back("");
        expected.push_back("Pass " + std::to_string(pass));
        expected.push_back("Error in 1.1/1: Invalid symbol name");
        expected.push_back("Error in 2.1/2: Invalid symbol name");
    }
    for (const char* line : {" ", "Source code assembled.", "",
                             "Although the source code was assembled, the program may not run",
                             "properly due to errors detected during the assembling process."})
        expected.push_back(line);
    for (const std::string& line : Report("[$008000-$008000]", 2, 2, 0, 2)) expected.push_back(line);
    EXPECT_EQ(Lines(dir.Read("test.err")), expected);
    EXPECT_TRUE(dir.ReadBytes("test.bin").empty());
    EXPECT_EQ(dir.ReadBytes("test.smc").size(), 512u + 32768u);
}

// 64 KB of pseudo-random bytes without Ctrl-Z: every line is read (a line
// ends at each LF), whatever the bytes make of the statements.
TEST(BinarySource, RandomBytesAreReadLineByLine) {
    TempDir dir;
    std::string source;
    std::uint32_t x = 12345;
    for (int i = 0; i < 65536; ++i) {
        x = x * 1103515245u + 12345u;
        char c = static_cast<char>(x >> 23);
        source += c == '\x1A' ? '\x1B' : c;
    }
    const int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n')) + (source.back() != '\n');
    RunResult r = Assemble(dir, source, {"-l", "-$", "-d"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string err = dir.Read("test.err");
    EXPECT_TRUE(HasLine(err, "Lines=" + std::to_string(lines))) << lines;
    EXPECT_TRUE(HasLine(err, "Source code assembled."));
    EXPECT_TRUE(dir.Exists("test.smc"));
    EXPECT_TRUE(dir.Exists("test.lst"));
    EXPECT_TRUE(dir.Exists("test.sym"));
}

// ---------------------------------------------------------------------------
// Long lines and operands.

// A line of 10 MB keeps its first 255 characters: 63 times "NOP:" and one
// more NOP. The rest of the line is skipped, not read as further lines.
TEST(LongInput, TenMegabyteLine) {
    TempDir dir;
    const std::string line = Repeat("NOP:", 10 * 1024 * 1024 / 4);
    ASSERT_EQ(line.size(), 10u * 1024u * 1024u);
    RunResult r = Assemble(dir, line + "\n DB 1\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    Bin expected(64, 0xEA);
    expected.push_back(0x01);
    EXPECT_EQ(dir.ReadBytes("test.bin"), expected);
    const std::string err = dir.Read("test.err");
    EXPECT_EQ(LastLines(err, 6), Report("[$008000-$008041]", 2, 65, 0, 0)) << err.substr(0, 2000);
}

// The same line without any line end: the file ends inside it.
TEST(LongInput, TenMegabyteLineWithoutLineEnd) {
    TempDir dir;
    RunResult r = Assemble(dir, "LONG" + std::string(10 * 1024 * 1024, 'X'), {"-$"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // One label, cut to 18 characters in the symbol table.
    EXPECT_EQ(LastLines(dir.Read("test.err"), 6), Report("[$008000-$008000]", 1, 1, 1, 0));
}

struct OperandCase {
    const char* name;
    std::string line;
    Bin object;
    std::vector<std::string> pass1;   // error lines of pass 1
    std::vector<std::string> pass23;  // error lines of passes 2 and 3
};

// Operands made of up to 255 parentheses. A line holds at most 255
// characters, so behind " DB " or "X = " an operand has room for 251.
TEST(LongInput, OperandsOfParentheses) {
    const std::string open300(300, '('), close300(300, ')');
    const std::vector<std::string> unknown1 = {"Error in 1.1/1: Unknown error #1"};
    const std::vector<OperandCase> cases = {
        // No ")": an unmatched "(" is malformed; DB stores 0 and reports the
        // evaluator's code 1, which has no message of its own.
        {"open", " DB " + open300 + "\n", {0x00}, unknown1, unknown1},
        // The first ")" has no "(" before it.
        {"close", " DB " + close300 + "\n", {0x00}, unknown1, unknown1},
        // 125 groups inside each other, replaced innermost first.
        {"nested", " DB " + std::string(125, '(') + "7" + std::string(125, ')') + "\n", {0x07}, {}, {}},
        // 130 groups, of which the cut at 255 characters leaves 120 closed.
        {"cut", " DB " + std::string(130, '(') + "7" + std::string(130, ')') + "\n", {0x00}, unknown1, unknown1},
        // A new constant whose expression fails is silent in pass 1 and
        // "Bad operand" once it exists.
        {"constant", "X = " + open300 + "\n DW X\n", {0x00, 0x00}, {}, {"Error in 1.1/1: Bad operand"}},
        {"constant close", "X = " + close300 + "\n DW X\n", {0x00, 0x00}, {}, {"Error in 1.1/1: Bad operand"}},
        // A line of 255 "(" is a label field.
        {"label", std::string(255, '(') + "\n", {}, {"Error in 1.1/1: Invalid symbol name"},
         {"Error in 1.1/1: Invalid symbol name"}},
    };
    for (const OperandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = Assemble(dir, c.line);
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(dir.ReadBytes("test.bin"), c.object);
        const std::string err = dir.Read("test.err");
        EXPECT_EQ(PassLines(err, 1), c.pass1);
        EXPECT_EQ(PassLines(err, 2), c.pass23);
        EXPECT_EQ(PassLines(err, 3), c.pass23);
    }
}

// The evaluator given operands of the full 255 characters.
TEST(LongInput, EvaluatorOnFullLengthParentheses) {
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    ASSERT_EQ(koble::AllocateSymbolPool(ctx, 16), 0);
    struct Case {
        std::string operand;
        int code;
        std::int32_t value;
    } cases[] = {
        {std::string(255, '('), koble::EvalMalformed, 0},
        {std::string(255, ')'), koble::EvalMalformed, 0},
        {std::string(127, '(') + "1" + std::string(127, ')'), 0, 1},
        {std::string(127, '(') + "UNDEF" + std::string(123, ')'), koble::EvalMalformed, 0},
        // Runs of operators: each "*" meets an operand "+" (read as 0) and an
        // empty one, each "+" an empty right operand: 1+0 in the end.
        {"1" + std::string(127, '+') + std::string(127, '*'), 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.operand.size(), 255u);
        std::int32_t value = -1;
        EXPECT_EQ(koble::EvaluateExpression(ctx, c.operand, value), c.code) << c.operand;
        EXPECT_EQ(value, c.value) << c.operand;
    }
}

// ---------------------------------------------------------------------------
// Deep inclusion.

// The main source and eight included files are open at once; the ninth
// INCSRC (in L8.ASM, its second line, statement 18) finds the IncludeStack
// full and reports 210, and the run goes on in L8.ASM.
TEST(DeepInclusion, NineLevels) {
    TempDir dir;
    for (int k = 1; k <= 8; ++k)
        dir.Write("L" + std::to_string(k) + ".ASM", " DB " + std::to_string(k) + "\n INCSRC L" + std::to_string(k + 1) +
                                                        ".ASM\n DB " + std::to_string(100 + k) + "\n");
    dir.Write("L9.ASM", " DB 9\n");
    RunResult r = Assemble(dir, " DB 0\n INCSRC L1.ASM\n DB 100\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("00 01 02 03 04 05 06 07 08 6C 6B 6A 69 68 67 66 65 64"));
    std::vector<std::string> pass = {"Error in 2.1/18: Unable to append source file"};
    for (int k = 8; k >= 1; --k) pass.push_back("   L" + std::to_string(k) + ".ASM - Lines: 3");
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
    EXPECT_EQ(LastLines(err, 6), Report("[$008000-$008012]", 27, 27, 0, 1));
}

// The main source includes itself: nine copies are read, the ninth refuses.
TEST(DeepInclusion, MainSourceIncludesItself) {
    TempDir dir;
    RunResult r = Assemble(dir, " DB 1\n INCSRC TEST.ASM\n DB 2\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    Bin expected(9, 0x01);
    expected.insert(expected.end(), 9, 0x02);
    EXPECT_EQ(dir.ReadBytes("test.bin"), expected);
    std::vector<std::string> pass = {"Error in 2.1/18: Unable to append source file"};
    pass.insert(pass.end(), 8, "   TEST.ASM - Lines: 3");
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
    EXPECT_EQ(LastLines(err, 6), Report("[$008000-$008012]", 27, 27, 0, 1));
}

// ---------------------------------------------------------------------------
// Files that cannot be opened or read.

// Without read permission a file cannot be opened. Root may open anything,
// so these runs drop to the user nobody in a child process.
TEST(UnreadableFiles, SourceWithoutReadPermission) {
    TempDir dir;
    dir.Write("test.asm", " NOP\n");
    ::chmod(dir.PathOf("test.asm").c_str(), 0);
    RunResult r = RunUnprivileged(dir, {"test.asm"});
    EXPECT_EQ(r.status, 1) << r.console << r.errors;
    EXPECT_TRUE(HasLine(r.console, "Invalid source filename.")) << r.console;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

TEST(UnreadableFiles, IncludedFilesWithoutReadPermission) {
    TempDir dir;
    dir.Write("SECRET.BIN", "abc");
    dir.Write("SECRET.ASM", " DB 2\n");
    ::chmod(dir.PathOf("SECRET.BIN").c_str(), 0);
    ::chmod(dir.PathOf("SECRET.ASM").c_str(), 0);
    dir.Write("test.asm", " ORG $8000\n INCBIN secret.bin\n INCSRC secret.asm\n DB 1\n");
    RunResult r = RunUnprivileged(dir, {"test.asm"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("01"));
    const std::vector<std::string> pass = {"Error in 2.1/2: Unable to append binary file",
                                           "Error in 3.1/3: Unable to append source file"};
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
}

// /proc/self/mem opens as a regular file but its first byte cannot be read:
// a file that fails after it was opened. The run ends with the run-time
// error, and the outputs begun so far are removed. (Text files are read
// whole when they are opened; INCBIN reads only the size the file reports,
// which is 0 here: see below.)
struct ReadFailureCase {
    const char* name;
    const char* link;  // the name that points to /proc/self/mem
    std::string source;
    const char* errors;
};

TEST(UnreadableFiles, ReadFailsAfterOpening) {
    const ReadFailureCase cases[] = {
        {"source", "test.asm", "", "koble: runtime error: read: test.asm: Input/output error\n"},
        {"incsrc", "mem.asm", " NOP\n INCSRC 'mem.asm'\n", "koble: runtime error: read: mem.asm: Input/output error\n"},
    };
    for (const ReadFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (!c.source.empty()) dir.Write("test.asm", c.source);
        ASSERT_EQ(::symlink("/proc/self/mem", dir.PathOf(c.link).c_str()), 0);
        RunResult r = RunKobleIn(dir, {"test.asm"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, c.errors);
        std::vector<std::string> left = {"test.asm"};
        if (std::string(c.link) != "test.asm") left.insert(left.begin(), c.link);
        EXPECT_EQ(dir.Files(), left);
    }
}

// INCBIN copies as many bytes as the file's size says, the size that also
// moved the LocationCounter: /proc/self/mem has the size 0, so nothing is read.
TEST(UnreadableFiles, IncbinCopiesTheSizeMeasuredAtOpening) {
    TempDir dir;
    ASSERT_EQ(::symlink("/proc/self/mem", dir.PathOf("mem.bin").c_str()), 0);
    RunResult r = Assemble(dir, " NOP\n INCBIN 'mem.bin'\n NOP\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA"));
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "[$008000-$008002]"));
}

// ---------------------------------------------------------------------------
// Output files that cannot be written.

TEST(UnwritableOutput, ErrorListingCannotBeCreated) {
    TempDir dir;
    dir.Write("test.err/inside", "");
    RunResult r = Assemble(dir, " NOP\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: test.err: Is a directory\n");
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"test.asm", "test.err"}));
}

// A full disk (/dev/full): the buffered text fails when it is written out.
TEST(UnwritableOutput, DiskFullForTheListings) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        std::vector<std::string> left;  // files left behind besides the source
    } cases[] = {
        // The ErrorListing is written out last, after the image was built.
        {"test.err", {}, {"test.bin", "test.smc"}},
        // The ListingFile is closed at the end of pass 3, before the image.
        {"test.lst", {"-l"}, {"test.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        ASSERT_EQ(::symlink("/dev/full", dir.PathOf(c.file).c_str()), 0);
        RunResult r = Assemble(dir, " NOP\n", c.options);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, std::string("koble: runtime error: write: ") + c.file + ": No space left on device\n");
        std::vector<std::string> left = c.left;
        left.push_back("test.asm");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(dir.Files(), left);
    }
}

// The ObjectFile hits the file size limit half-way through pass 3: no .bin
// is left behind, no image is built.
TEST(UnwritableOutput, ObjectFileWriteFailsHalfWay) {
    TempDir dir;
    dir.Write("test.asm", " DSB 32768\n DSB 32768\n DSB 32768\n");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    RunResult r = RunKobleIn(dir, {"test.asm"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: write: test.bin: File too large\n");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

// ---------------------------------------------------------------------------
// A full symbol pool, reached inside an included file.

TEST(SymbolPool, OverflowInsideAnIncludedFile) {
    TempDir dir;
    std::string constants;
    for (int i = 0; i < 8193; ++i) constants += "C" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    dir.Write("SYMS.ASM", constants);
    RunResult r = Assemble(dir, " INCSRC SYMS.ASM\n NOP\n");
    EXPECT_EQ(r.status, 1);
    const std::string err = dir.Read("test.err");
    EXPECT_EQ(LastLines(err, 4),
              (std::vector<std::string>{"", "Pass 1", "Error in 8193.1/8194: Overflow in symbols, maximum symbols=8192",
                                        "Fatal error, unable to continue assembling."}));
    EXPECT_TRUE(HasLine(r.console, "Fatal error, unable to continue assembling."));
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"SYMS.ASM", "test.asm", "test.err"}));
}

}  // namespace
}  // namespace koble_test

namespace koble_test {
namespace {

// ---------------------------------------------------------------------------
// Output names that would replace the source itself: a source called like
// one of the outputs, or a long name whose derived names, cut at 255
// characters, come back to the source's own name. The run refuses before it
// writes anything, and the source is left as it was.
TEST(SourceProtection, OutputThatWouldReplaceTheSourceIsRefused) {
    const std::string longBase(253, 'c');
    struct Case {
        std::string source;
        std::vector<std::string> options;
        std::string refused;  // "" when the run goes ahead
    } cases[] = {
        {"game.bin", {}, "game.bin"},
        {"game.err", {}, "game.err"},
        {"game.smc", {}, "game.smc"},
        {"game.lst", {"-l"}, "game.lst"},
        {"game.sym", {"-$"}, "game.sym"},
        // Without -l and -$ the listing and symbol files are never written.
        {"game.lst", {}, ""},
        {"game.sym", {}, ""},
        // 253 characters, "." and "e": the .err name is cut to the same text.
        {longBase + ".e", {}, longBase + ".e"},
        {longBase + ".b", {}, longBase + ".b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 12) + " " + std::to_string(c.source.size()));
        TempDir dir;
        const std::string source = " DB 1\n DB 2\n";
        dir.Write(c.source, source);
        std::vector<std::string> args = c.options;
        args.push_back(c.source);
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(dir.Read(c.source), source);
        if (c.refused.empty()) {
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(dir.ReadBytes("game.bin"), Bytes("01 02"));
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + c.refused + ": File exists\n");
        EXPECT_EQ(dir.Files(), std::vector<std::string>{c.source});
    }
}

}  // namespace
}  // namespace koble_test

namespace koble_test {
namespace {

// ---------------------------------------------------------------------------
// A named pipe (FIFO) is no regular file: it counts as a file that cannot be
// opened, and opening it must not wait for a writer that never comes. The
// run happens in a child process with a watchdog, so that a fault shows as a
// failed test rather than a test that never ends.
// A file size limit (when given) keeps a run that writes without end from
// filling the disk: its write fails instead.
RunResult RunWithWatchdog(const TempDir& dir, const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return {};
    pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::alarm(30);
        if (fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        RunResult r = RunKobleIn(dir, args);
        std::string text = r.console + '\x01' + r.errors;
        if (::write(pipeFd[1], text.data(), text.size()) < 0) ::_exit(97);
        ::_exit(r.status);
    }
    ::close(pipeFd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    RunResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::size_t split = out.find('\x01');
    r.console = out.substr(0, split);
    if (split != std::string::npos) r.errors = out.substr(split + 1);
    return r;
}

TEST(NamedPipes, SourceIsInvalid) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("pipe.asm").c_str(), 0644), 0);
    RunResult r = RunWithWatchdog(dir, {"pipe.asm"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(r.console, "Invalid source filename.")) << r.console;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"pipe.asm"});
}

TEST(NamedPipes, IncludedPipesCannotBeAppended) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.BIN").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(dir.PathOf("PIPE.ASM").c_str(), 0644), 0);
    dir.Write("test.asm", " INCBIN pipe.bin\n INCSRC pipe.asm\n DB 1\n");
    RunResult r = RunWithWatchdog(dir, {"test.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("01"));
    const std::vector<std::string> pass = {"Error in 1.1/1: Unable to append binary file",
                                           "Error in 2.1/2: Unable to append source file"};
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
}

}  // namespace
}  // namespace koble_test

namespace koble_test {
namespace {

// INCBIN of the ObjectFile that pass 3 is writing: the file grows while it
// is copied into itself. The copy takes the bytes the file held when it was
// opened and no more, so the run ends. What the file holds at that moment
// depends on how much of the output has been written out yet, so the test
// checks the bounds: the 98304 zero bytes before, at most as many copied,
// and the byte after.
TEST(SelfInclusion, IncbinOfTheObjectFileBeingWritten) {
    TempDir dir;
    dir.Write("test.asm", " DSB 32768\n DSB 32768\n DSB 32768\n INCBIN test.bin\n DB 1\n");
    RunResult r = RunWithWatchdog(dir, {"test.asm"}, 16u << 20);
    ASSERT_EQ(r.status, 0) << r.errors;
    const Bin object = dir.ReadBytes("test.bin");
    ASSERT_GE(object.size(), 98304u + 1u);
    ASSERT_LE(object.size(), 2u * 98304u + 1u);
    EXPECT_EQ(object.back(), 0x01);
    EXPECT_EQ(std::count(object.begin(), object.end(), 0), static_cast<std::ptrdiff_t>(object.size() - 1));
    // The ObjectFile exists only from pass 3 on.
    const std::string err = dir.Read("test.err");
    const std::vector<std::string> missing = {"Error in 4.1/4: Unable to append binary file"};
    EXPECT_EQ(PassLines(err, 1), missing);
    EXPECT_EQ(PassLines(err, 2), missing);
    EXPECT_EQ(PassLines(err, 3), std::vector<std::string>{});
}

}  // namespace
}  // namespace koble_test
