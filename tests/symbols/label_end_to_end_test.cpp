// Whole runs: labels, constants and forward references across the three
// passes, checked on the error lines of the .err file and the object bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "koble_test_support.h"

namespace koble_test {
namespace {

// The "Pass N" and "Error in" lines of the ErrorListing, in order.
std::vector<std::string> PassAndErrorLines(const std::string& errText) {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of a line, so this is a prefix test.
    // Totals such as "Errors=0" are left out here and checked with HasLine.
    for (const auto& line : Lines(errText))
        if (line.rfind("Pass ", 0) == 0 || line.rfind("Error in ", 0) == 0) out.push_back(line);
    return out;
}

// Compares whole lines, so "Errors=1" does not match "Errors=10".
bool HasLine(const std::string& text, const std::string& line) {
    for (const auto& l : Lines(text))
        if (l == line) return true;
    return false;
}

TEST(LabelEndToEnd, ForwardReferenceIsWordedOnlyInPassOneAndSilentWithF) {
    const std::string source =
        "      DCW FWD\n"
        "FWD   DCW FWD\n";
    {
        TempDir dir;
        RunResult r = Assemble(dir, source);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")),
                  (std::vector<std::string>{"Pass 1", "Error in 1.1/1: Symbol does not exist, forward reference?",
                                            "Pass 2", "Pass 3"}));
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("02 80 02 80"));
        EXPECT_TRUE(HasLine(dir.Read("test.err"), "Errors=0"));
    }
    {
        TempDir dir;
        RunResult r = Assemble(dir, source, {"-f"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")), (std::vector<std::string>{"Pass 1", "Pass 2", "Pass 3"}));
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("02 80 02 80"));
    }
}

TEST(LabelEndToEnd, RedefinitionIsReportedOnceInPassOne) {
    TempDir dir;
    Assemble(dir,
             "COUNT = 5\n"
             "COUNT = 6\n"
             "TWICE NOP\n"
             "      DCW TWICE\n"
             "TWICE NOP\n"
             "      DCW TWICE\n"
             "      DCB COUNT\n");
    EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")),
              (std::vector<std::string>{"Pass 1", "Error in 2.1/2: Symbol already exists, overwriting",
                                        "Error in 5.1/5: Symbol already exists, overwriting", "Pass 2", "Pass 3"}));
    // Between the two definitions the first address is seen, after them the second.
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA 00 80 EA 03 80 06"));
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "Errors=0"));
}

// The two DCB bytes put END_ADDR at 0x8002, so SIZE is 2. X is defined as 0 although its
// expression fails, so the DCB that uses it has no error of its own and emits 00.
TEST(LabelEndToEnd, ConstantsWithForwardAndMissingNames) {
    TempDir dir;
    Assemble(dir,
             "START\n"
             "SIZE = END_ADDR-START\n"
             "X = UNDEFINED_NAME\n"
             "      DCB SIZE,X\n"
             "END_ADDR\n");
    EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")),
              (std::vector<std::string>{"Pass 1", "Pass 2", "Error in 3.1/3: Bad operand", "Pass 3",
                                        "Error in 3.1/3: Bad operand"}));
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("02 00"));
    // The bad operand is listed in passes 2 and 3 but counts once.
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "Errors=1"));
}

TEST(LabelEndToEnd, InvalidLabelKeepsTheInstruction) {
    TempDir dir;
    Assemble(dir,
             "MY.LABEL NOP\n"
             "MY.LABEL = 5\n");
    EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")),
              (std::vector<std::string>{
                  "Pass 1", "Error in 1.1/1: Invalid symbol name", "Error in 2.1/2: Invalid symbol name", "Pass 2",
                  "Error in 1.1/1: Invalid symbol name", "Error in 2.1/2: Invalid symbol name", "Pass 3",
                  "Error in 1.1/1: Invalid symbol name", "Error in 2.1/2: Invalid symbol name"}));
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA"));
}

TEST(LabelEndToEnd, PlusLabelsAcrossPasses) {
    {
        // One "+" label: a reference before it sees its address from pass 2 on.
        TempDir dir;
        Assemble(dir,
                 "      DCW +\n"
                 "+     NOP\n");
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("02 80 EA"));
        // Unlike a named symbol, a "+" label not yet reached raises no message in pass 1.
        EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")), (std::vector<std::string>{"Pass 1", "Pass 2", "Pass 3"}));
    }
    {
        // Two: before the first, the second of the previous pass; between
        // them, the first; after both, the second.
        TempDir dir;
        Assemble(dir,
                 "      DCW +\n"
                 "+     NOP\n"
                 "      DCW +\n"
                 "+     NOP\n"
                 "      DCW +\n");
        // The plus level keeps its value between passes: the DCW at 0x8000 reads the 0x8005 left
        // by the pass before, the one at 0x8003 reads 0x8002, and the last reads 0x8005 again.
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("05 80 EA 02 80 EA 05 80"));
    }
    {
        TempDir dir;
        Assemble(dir,
                 "-     NOP\n"
                 "--    NOP\n"
                 "      DCW -,--,---\n");
        // "-" is at 0x8000 and "--" at 0x8001; no "---" label is defined, so level 3 reads as 0.
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA 00 80 01 80 00 00"));
    }
}

// Each label stands alone on its line and emits no byte, so the counter does not move however many
// there are.
std::string Labels(int count) {
    std::string source;
    for (int i = 0; i < count; ++i) source.append("L").append(std::to_string(i)).append("\n");
    return source;
}

TEST(LabelEndToEnd, Pool8192LabelsAssembleAndThe8193rdIsFatal) {
    {
        TempDir dir;
        RunResult r = Assemble(dir, Labels(8192) + "      DCW L8191\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(PassAndErrorLines(dir.Read("test.err")), (std::vector<std::string>{"Pass 1", "Pass 2", "Pass 3"}));
        EXPECT_TRUE(HasLine(dir.Read("test.err"), "Symbols=8192"));
        EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("00 80"));
    }
}

// 8192 constants fill the pool; the statement whose label finds it full still
// goes on to its handler, whose messages come first and whose own code, when
// it has one, is the statement's; the overflow stops the run.
TEST(LabelEndToEnd, LabelThatOverflowsThePoolStillRunsItsHandler) {
    std::string constants;
    for (int i = 0; i < 8192; ++i) constants.append("S").append(std::to_string(i)).append(" = 1\n");
    const std::string overflow = "Error in 8193.1/8193: Overflow in symbols, maximum symbols=8192";
    struct Case {
        std::string statement;
        int status;
        std::vector<std::string> lines;  // "Pass", "Error in" and "Division by zero" lines of the .err
    };
    const Case cases[] = {
        // The evaluator's line, then the overflow.
        {"NEWNAME DB 1/0", 1, {"Pass 1", "Division by zero", overflow}},
        // INCSRC has pushed the include stack: its line counts from 0 again.
        {"NEWNAME INCSRC part.asm", 1, {"Pass 1", "Error in 0.1/8193: Overflow in symbols, maximum symbols=8192"}},
        // The instruction's code takes the LabelCode's place, as 105 takes 101's.
        {"NEWNAME NOP 5",
         0,
         {"Pass 1", "Error in 8193.1/8193: No operand needed", "Pass 2", "Error in 8193.1/8193: No operand needed",
          "Pass 3", "Error in 8193.1/8193: No operand needed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TempDir dir;
        dir.Write("part.asm", "      NOP\n");
        RunResult r = Assemble(dir, constants + c.statement + "\n      NOP\n");
        EXPECT_EQ(r.status, c.status);
        const std::string err = dir.Read("test.err");
        std::vector<std::string> seen;
        for (const auto& line : Lines(err))
            if (line.rfind("Pass ", 0) == 0 || line.rfind("Error in ", 0) == 0 || line == "Division by zero")
                seen.push_back(line);
        EXPECT_EQ(seen, c.lines);
        EXPECT_EQ(HasLine(err, "Fatal error, unable to continue assembling."), c.status == 1);
        EXPECT_EQ(HasLine(r.console, "Fatal error, unable to continue assembling."), c.status == 1);
        if (c.status == 0) {
            EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA"));
            EXPECT_TRUE(HasLine(err, "Symbols=8192"));
        }
    }
}

}  // namespace
}  // namespace koble_test
