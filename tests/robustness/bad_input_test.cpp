// Hostile and broken input, each a whole run with its exact outcome: binary
// sources, very long lines and operands, deep inclusion and a full symbol pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "koble_test_support.h"
#include "robustness_support.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble_test {
namespace {

using Bin = std::vector<std::uint8_t>;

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
    std::vector<std::string> expected = {"Error listing for TEST.ASM", "",
                                         "No start address defined, defaulting to $008000"};
    for (int pass = 1; pass <= 3; ++pass) {
        expected.push_back("");
        expected.push_back("Pass " + std::to_string(pass));
        expected.push_back("Error in 1.1/1: Invalid symbol name");
        expected.push_back("Error in 2.1/2: Invalid symbol name");
    }
    for (const char* line :
         {" ", "Source code assembled.", "", "Although the source code was assembled, the program may not run",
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
        {"label",
         std::string(255, '(') + "\n",
         {},
         {"Error in 1.1/1: Invalid symbol name"},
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
        {std::string("1").append(127, '+').append(127, '*'), 0, 1},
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
        dir.Write(std::string("L").append(std::to_string(k)) + ".ASM", " DB " + std::to_string(k) + "\n INCSRC L" +
                                                                           std::to_string(k + 1) + ".ASM\n DB " +
                                                                           std::to_string(100 + k) + "\n");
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
    Bin expected(18, 0x02);
    std::fill_n(expected.begin(), 9, 0x01);
    EXPECT_EQ(dir.ReadBytes("test.bin"), expected);
    std::vector<std::string> pass = {"Error in 2.1/18: Unable to append source file"};
    pass.insert(pass.end(), 8, "   TEST.ASM - Lines: 3");
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), pass) << p;
    EXPECT_EQ(LastLines(err, 6), Report("[$008000-$008012]", 27, 27, 0, 1));
}

// ---------------------------------------------------------------------------
// A full symbol pool, reached inside an included file.

TEST(SymbolPool, OverflowInsideAnIncludedFile) {
    TempDir dir;
    std::string constants;
    for (int i = 0; i < 8193; ++i)
        constants.append("C").append(std::to_string(i)).append(" = ").append(std::to_string(i)).append("\n");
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
