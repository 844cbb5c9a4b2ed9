// End-to-end runs of the statement loop: object bytes, listing columns,
// trace lines and the handling of awkward lines.
#include <gtest/gtest.h>

#include <string>

#include "koble_test_support.h"

using koble_test::Assemble;
using koble_test::Bytes;
using koble_test::Lines;
using koble_test::TempDir;

namespace {

std::string Sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Seven lines that make six statements: the empty line is listed with an address but no number,
// the line of five blanks leaves no row, and the colon splits the last line into two statements
// with a row each.
const char* const kImpliedSource =
    "START   NOP\n"
    "        CLC ;CLEAR\n"
    "\n"
    "LOOP\n"
    "     \n"
    "; NOTE\n"
    "        XBA : TAX\n";

TEST(StatementLoop, ImpliedInstructionsAndTheirListing) {
    TempDir dir;
    auto r = Assemble(dir, kImpliedSource, {"-l"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA 18 EB AA"));

    // Columns: number 0, address 6, bytes 13, label 25, mnemonic 37, operand 47, comment 65.
    std::vector<std::string> expected = {
        "1     008000 EA " + Sp(9) + "START " + Sp(6) + "NOP " + Sp(6) + " ",
        "2     008001 18 " + Sp(9) + " " + Sp(11) + "CLC " + Sp(6) + " " + Sp(17) + ";CLEAR",
        "      008002 ",
        "3     008002 " + Sp(12) + "LOOP " + Sp(7) + " " + Sp(9) + " ",
        "4     008002 " + Sp(12) + " " + Sp(11) + " " + Sp(9) + " " + Sp(17) + "; NOTE",
        "5     008002 EB " + Sp(9) + " " + Sp(11) + "XBA " + Sp(6) + " ",
        "6     008003 AA " + Sp(9) + " " + Sp(11) + "TAX " + Sp(6) + " ",
    };
    EXPECT_EQ(Lines(dir.Read("test.lst")), expected);

    // The report ties back to the source: four bytes from the default $008000 end at $008003, so
    // the range's second address is one past the last byte, and the two symbols are the labels
    // START and LOOP.
    std::vector<std::string> err = {
        "Error listing for TEST.ASM",
        "",
        "No start address defined, defaulting to $008000",
        "",
        "Pass 1",
        "",
        "Pass 2",
        "",
        "Pass 3",
        " ",
        "Source code assembled.",
        "[$008000-$008004]",
        "Lines=7",
        "Statements=6",
        "Symbols=2",
        "Errors=0",
        "",
    };
    EXPECT_EQ(Lines(dir.Read("test.err")), err);
}

// An older, longer listing of the same name is replaced whole, whether the
// lines are written beside the pass (-l) or with the console ones (-l -d).
TEST(StatementLoop, ListingReplacesAnOlderLongerOne) {
    for (const auto& options : {std::vector<std::string>{"-l"}, std::vector<std::string>{"-l", "-d"}}) {
        TempDir dir;
        // Far longer than the new listing, so leftovers would show as a tail of X's; the
        // comparison below takes the file's whole text to catch them.
        dir.Write("test.lst", std::string(200000, 'X'));
        auto r = Assemble(dir, "START NOP\n", options);
        ASSERT_EQ(r.status, 0) << r.console << r.errors;
        EXPECT_EQ(dir.Read("test.lst"), "1     008000 EA " + Sp(9) + "START " + Sp(6) + "NOP " + Sp(6) + " \n");
    }
}

TEST(StatementLoop, ListingOnConsoleWithDisplayOption) {
    TempDir dir;
    auto r = Assemble(dir, "NOP\n", {"-d"});
    // The leading line break in the pattern pins the row to the start of a console line.
    EXPECT_NE(r.console.find("\n1     008000 EA " + Sp(9) + " " + Sp(11) + "NOP " + Sp(6) + " \n"), std::string::npos)
        << r.console;
    EXPECT_FALSE(dir.Exists("test.lst"));
}

TEST(StatementLoop, TraceLinesWithInternalDebugging) {
    TempDir dir;
    auto r = Assemble(dir, "lab\tnop ;x\n", {"-z"});
    // The raw line keeps its tab and lower case. In the second form the tab has become eight
    // blanks, not the five that would reach column 8, and the absent operand still shows as an
    // empty field.
    std::string trace =
        "Line #1\n"
        "   Raw   :lab\tnop ;x\n"
        "   Up/Tab:LAB        NOP ;X\n"
        "   Statement #1\n"
        "      Fields: [LAB] [NOP] [] [;X]\n";
    EXPECT_NE(r.console.find(trace), std::string::npos) << r.console;
}

TEST(StatementLoop, ImpliedWithOperandStillEmitsItsByte) {
    TempDir dir;
    auto r = Assemble(dir, "NOP 5\nBRK\n");
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA 00"));
    std::string err = dir.Read("test.err");
    // Reported in every pass; counted once in the report (pass 3).
    std::size_t first = err.find("Error in 1.1/1: No operand needed\n");
    // The first position is kept so that the next search starts behind it and proves a second
    // report of the same error.
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_NE(err.find("Error in 1.1/1: No operand needed\n", first + 1), std::string::npos);
    EXPECT_NE(err.find("Errors=1\n"), std::string::npos);
    EXPECT_NE(err.find("Although the source code was assembled, the program may not run\n"
                       "properly due to errors detected during the assembling process.\n"),
              std::string::npos);
    // An error in the source alone does not make the run fail: the status stays 0 and the warning
    // text above carries the news.
    EXPECT_EQ(r.status, 0);
}

TEST(StatementLoop, LongLinesTabLinesAndUnbalancedQuotes) {
    TempDir dir;
    // At 300 characters this passes two limits. The source line is cut to 255, and so is its
    // listing row: the comment starts at column 65, its semicolon fills one place, and 255 - 66 =
    // 189 X's remain.
    std::string longLine = "NOP ;" + std::string(295, 'X');
    std::string tabs(40, '\t');
    std::string source = longLine + "\n" + tabs + "\n" + "DB \"ABC\n" + "\"ABC\n" + "CLC\n";
    auto r = Assemble(dir, source, {"-l"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA 18"));
    auto lst = Lines(dir.Read("test.lst"));
    ASSERT_EQ(lst.size(), 3u);
    // The long line keeps its first 255 characters: a comment of 251.
    EXPECT_EQ(lst[0], "1     008000 EA " + Sp(9) + " " + Sp(11) + "NOP " + Sp(6) + " " + Sp(17) + ";" +
                          std::string(250, 'X').substr(0, 255 - 66));
    EXPECT_EQ(lst[1].substr(0, 13), "2     008001 ");
    EXPECT_EQ(lst[2].substr(0, 16), "3     008001 18 ");
    std::string err = dir.Read("test.err");
    EXPECT_NE(err.find("Error in 3.1/2: Missing quotation mark\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Lines=5\nStatements=3\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Errors=1\n"), std::string::npos);
}

TEST(StatementLoop, BankRuleAfterEveryStatement) {
    TempDir dir;
    // From $000000 the first statement is listed at $000000 and the counter moves to $008000.
    auto r = Assemble(dir, "ORG 0\nNOP\n", {"-l"});
    auto lst = Lines(dir.Read("test.lst"));
    ASSERT_EQ(lst.size(), 2u);
    // The ORG row shows the address from before the move, and the NOP row shows that the move is
    // done before the next statement places its byte.
    EXPECT_EQ(lst[0].substr(0, 13), "1     000000 ");
    EXPECT_EQ(lst[1].substr(0, 16), "2     008000 EA ");
}

}  // namespace
