/*
 * Checks how a source line is cut into label, mnemonic, operand and comment, and how mnemonic
 * words find their table rows. SplitStatement is driven with a SourceText and a Statement,
 * SplitStatementFields with a string_view; both get the line by reference, and the tests compare
 * what is left in it with the text behind the separator. That remainder is the input for the next
 * call, which one test repeats until the line is used up. The last test pins table rows, on which
 * the expected indexes of the first test rest through Row.
 */
#include "source/splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/mnemonic_table.h"

using koble::MnemonicLookup;
using koble::MnemonicNone;
using koble::MnemonicNotFound;
using koble::SourceText;
using koble::Statement;

namespace {

// Looks expected rows up by word, so the split cases still hold when rows move. An unknown word
// gives MnemonicNotFound, so a misspelt word in a case expects that value.
std::int16_t Row(const char* word) { return MnemonicLookup(word).row; }

struct SplitCase {
    std::string line;
    std::string label, mnemonic, operand, comment;
    // Compared only when result is 0 or 3; in the other cases it is not looked at.
    std::int16_t index;
    // In the cases below, 0 is a good split, 1 an unclosed quote, 2 a field too many, 3 a known
    // mnemonic with a faulty suffix and 4 an unknown mnemonic.
    int result;
    // What one call leaves in the line: "LOOP: NOP" leaves " NOP", without the colon but with the
    // blank.
    std::string rest;
};

TEST(Splitter, TableOfStatements) {
    // A first word that is a known mnemonic leaves the label empty; any other becomes the label
    // and the second word is tried as mnemonic. So "XYZ.X #5" has label "XYZ.X" and fails with 4
    // on "#5", while "XYZ" alone is a plain label. With a field too many the fields are stored
    // from the label on: "LDA #5 X" puts "LDA" in label, "#5" in mnemonic and "X" in operand.
    const SplitCase cases[] = {
        {"LOOP LDA #5 ;load", "LOOP", "LDA", "#5", ";load", Row("LDA"), 0, ""},
        {"LDA #5", "", "LDA", "#5", "", Row("LDA"), 0, ""},
        {"LOOP: NOP", "LOOP", "", "", "", MnemonicNone, 0, " NOP"},
        {"NOP ;a:b", "", "NOP", "", ";a:b", Row("NOP"), 0, ""},
        {"DCB \"a:b\",1", "", "DCB", "\"a:b\",1", "", Row("DCB"), 0, ""},
        {"LDA.W #5", "", "LDA.W", "#5", "", Row("LDA"), 0, ""},
        {"LDA.V #5", "", "LDA.V", "#5", "", Row("LDA"), 0, ""},
        {"LDA.X #5", "", "LDA.X", "#5", "", Row("LDA"), 3, ""},
        {"LDA. #5", "", "LDA.", "#5", "", Row("LDA"), 3, ""},
        {"XYZ.X #5", "XYZ.X", "#5", "", "", MnemonicNotFound, 4, ""},
        {"LOOP XYZ", "LOOP", "XYZ", "", "", MnemonicNotFound, 4, ""},
        {"XYZ", "XYZ", "", "", "", MnemonicNone, 0, ""},
        {"LDA #5 X", "LDA", "#5", "X", "", MnemonicNotFound, 2, ""},
        {"LOOP LDA #5 X", "LOOP", "LDA", "#5", "X", MnemonicNotFound, 2, ""},
        {"LDA 1 + 2", "LDA", "1", "+", "2", MnemonicNotFound, 2, ""},
        {"DCB \"abc", "DCB", "", "", "", MnemonicNotFound, 1, ""},
        {"\"abc", "", "", "", "", MnemonicNotFound, 1, ""},
        {":", "", "", "", "", MnemonicNone, 0, ""},
        {"::", "", "", "", "", MnemonicNone, 0, ""},
        {"A::B", "A", "", "", "", MnemonicNone, 0, ":B"},
        {":B", ":B", "", "", "", MnemonicNone, 0, ""},
        {"     ", "", "", "", "", MnemonicNone, 0, ""},
        {"X = 5", "X", "=", "5", "", Row("="), 0, ""},
        {"; just a comment", "", "", "", "; just a comment", MnemonicNone, 0, ""},
        {"  LABEL   ;c", "LABEL", "", "", ";c", MnemonicNone, 0, ""},
        {"DB 'a b' ; c", "", "DB", "'a b'", "; c", Row("DB"), 0, ""},
        {"START NOP : CLC", "START", "NOP", "", "", Row("NOP"), 0, " CLC"},
        // A first field of more than six characters is never a mnemonic, except the long directive words.
        {"LOADALL NOP", "LOADALL", "NOP", "", "", Row("NOP"), 0, ""},
        {"INTERRUPTS", "", "INTERRUPTS", "", "", Row("INTERR"), 0, ""},
        {"COUNTRY 1", "", "COUNTRY", "1", "", Row("COUNTR"), 0, ""},
        {"VERSION 2", "", "VERSION", "2", "", Row("VERSIO"), 0, ""},
        {"DC.B 1", "", "DC.B", "1", "", Row("DC.B"), 0, ""},
        {"DCB.W 1", "", "DCB.W", "1", "", Row("DCB"), 0, ""},
        // Lines longer than the 16 characters the scans look at at once.
        {"DCB \"abcdefghijklmnopqrstu:vwxyz\",1 : NOP", "", "DCB", "\"abcdefghijklmnopqrstu:vwxyz\",1", "", Row("DCB"),
         0, " NOP"},
        {"NOP ;0123456789abcdef:ghij", "", "NOP", "", ";0123456789abcdef:ghij", Row("NOP"), 0, ""},
        {"LABEL0123 LDA 0123456789ABCDEF ;c:d", "LABEL0123", "LDA", "0123456789ABCDEF", ";c:d", Row("LDA"), 0, ""},
        // The quote state is the exclusive-or of the quotes met: a ' inside "..." leaves it inside.
        {"DCB \"it's a long text\",1:NOP", "DCB", "", "", "", MnemonicNotFound, 1, ""},
        {"DCB 'quoted text, longer than 16':NOP", "", "DCB", "'quoted text, longer than 16'", "", Row("DCB"), 0, "NOP"},
    };
    for (const auto& c : cases) {
        SourceText line(c.line);
        Statement st;
        // No row of the 131-row table reaches 12345, so a split that left index unset shows up
        // where a row is expected.
        std::int16_t index = 12345;
        int result = koble::SplitStatement(line, st, index);
        // The expectations are the same for every case, so only this trace tells which line
        // failed.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(st.label, c.label);
        EXPECT_EQ(st.mnemonic, c.mnemonic);
        EXPECT_EQ(st.operand, c.operand);
        EXPECT_EQ(st.comment, c.comment);
        if (result == 0 || result == 3) {
            EXPECT_EQ(index, c.index);
        }
        EXPECT_EQ(line, c.rest);
    }
}

// Lines without quotes are split from bit masks 64 characters a word: fields,
// gaps, ":" and ";" are put at the edges of those words and of 16-character
// blocks; lines over 256 characters are split the other way and must agree.
TEST(Splitter, FieldsAndSeparatorsAtWordEdges) {
    const auto sp = [](std::size_t n) { return std::string(n, ' '); };
    struct Case {
        std::string line;
        std::string label, mnemonic, operand, comment;
        int result;
        std::string rest;
    };
    std::vector<Case> cases;
    // Each k shifts the same statements: with 63 blanks in front the first field starts on the
    // last character of a 64-character word, with 64 on the first of the next. For k = 240 the
    // "LOOP" line has 240 + 14 = 254 characters, but the line of L's has 241 + 4 + 240 = 485 and
    // so is over 256.
    for (std::size_t k : {0u, 15u, 16u, 60u, 62u, 63u, 64u, 65u, 127u, 128u, 200u, 240u}) {
        cases.push_back({sp(k) + "LOOP LDA #5 ;c", "LOOP", "", "", "", 0, ""});
        cases.back().mnemonic = "LDA", cases.back().operand = "#5", cases.back().comment = ";c";
        cases.push_back({sp(k) + "A: B", "A", "", "", "", 0, " B"});
        // A colon in front of a name belongs to the label; only the second one ends the statement.
        cases.push_back({sp(k) + ":B:C", ":B", "", "", "", 0, "C"});
        cases.push_back({"A" + sp(k) + ";x:y", "A", "", "", ";x:y", 0, ""});
        cases.push_back({std::string(k + 1, 'L') + " NOP" + sp(k), std::string(k + 1, 'L'), "NOP", "", "", 0, ""});
    }
    // The colon stands at column 73, in the second word. The blanks before CLC stay in the rest,
    // those at the end of the line do not.
    cases.push_back({"NOP" + sp(70) + ":" + sp(70) + "CLC" + sp(70), "", "NOP", "", "", 0, sp(70) + "CLC"});
    // M is at column 63 and the gap behind it at 64, so the field ends exactly at the word edge. X
    // is a fourth field, which gives 2.
    cases.push_back({"L" + sp(62) + "M O" + sp(64) + "X", "L", "M", "O", "X", 2, ""});
    // N starts a word at column 64; the last colon, at column 194, is comment text and must not
    // split.
    cases.push_back({"L" + sp(63) + "NOP" + sp(64) + "O ;" + sp(60) + ":", "L", "NOP", "O", ";" + sp(60) + ":", 0, ""});
    // n is the length of the whole line, five characters of it before the x's, so 256 and 257 lie
    // on either side of the change of method.
    for (std::size_t n : {254u, 255u, 256u, 257u, 300u})
        cases.push_back({"NOP ;" + std::string(n - 5, 'x'), "", "NOP", "", ";" + std::string(n - 5, 'x'), 0, ""});
    for (std::size_t n : {255u, 256u, 257u})
        cases.push_back({std::string(n - 2, 'Q') + ":N", std::string(n - 2, 'Q'), "", "", "", 0, "N"});
    for (const Case& c : cases) {
        std::string_view line = c.line;
        koble::StatementFields fields;
        std::int16_t index = 0;
        const int result = koble::SplitStatementFields(line, fields, index);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(fields.label, c.label);
        EXPECT_EQ(fields.mnemonic, c.mnemonic);
        EXPECT_EQ(fields.operand, c.operand);
        EXPECT_EQ(fields.comment, c.comment);
        EXPECT_EQ(line, c.rest);
    }
}

TEST(Splitter, SeparatorsOnlyOutsideQuotesAndComments) {
    // The colon behind ";" does not separate, so exactly three calls empty the line.
    SourceText line("A:B:C ;x:y");
    Statement st;
    std::int16_t index = 0;
    const char* expect[] = {"A", "B", "C"};
    for (const char* e : expect) {
        ASSERT_FALSE(line.empty());
        koble::SplitStatement(line, st, index);
        EXPECT_EQ(st.label, e);
    }
    // st is reused for each call and now holds the third statement, the one with the comment.
    EXPECT_EQ(st.comment, ";x:y");
    EXPECT_TRUE(line.empty());
}

TEST(MnemonicTable, LookupsAliasesAndSuffixes) {
    EXPECT_EQ(koble::MnemonicTable.size(), 131u);
    struct Case {
        const char* word;
        const char* row;  // nullptr: not found
        // A faulty suffix is reported apart from the row: "LDA.Q" still finds LDA, and "XYZ.Q" is
        // faulty without a row. "LDA.BX" is just not found, and "DC.B" is a row of its own.
        // "INCSRCX" fails although INCSRC is a row, so the cut to six letters that finds COUNTRY
        // does not hold for every long word.
        bool faulty;
    } cases[] = {
        {"XBA", "XBA", false},        {"SWA", "SWA", false},           {"TAD", "TAD", false},
        {"TSA", "TSA", false},        {"COP", nullptr, false},         {"WDM", nullptr, false},
        {"LDA.W", "LDA", false},      {"LDA.B", "LDA", false},         {"LDA.L", "LDA", false},
        {"LDA.V", "LDA", false},      {"LDA.Q", "LDA", true},          {"LDA.", "LDA", true},
        {"LDA.BX", nullptr, false},   {"XYZ.Q", nullptr, true},        {"DC.B", "DC.B", false},
        {"DS.W", "DS.W", false},      {"INCSRCX", nullptr, false},     {"lda", nullptr, false},
        {"COUNTRY", "COUNTR", false}, {"INTERRUPTS", "INTERR", false},
    };
    for (const auto& c : cases) {
        auto r = MnemonicLookup(c.word);
        SCOPED_TRACE(c.word);
        if (c.row) {
            // Must stop the test here: a negative row cast to size_t would index far outside the
            // table.
            ASSERT_GE(r.row, 0);
            EXPECT_EQ(koble::MnemonicTable[static_cast<std::size_t>(r.row)].word, c.row);
        } else {
            EXPECT_EQ(r.row, MnemonicNotFound);
        }
        EXPECT_EQ(r.faultySuffix, c.faulty);
    }
    // Alias pairs share their base opcodes.
    auto base = [](const char* w) { return koble::MnemonicTable[static_cast<std::size_t>(Row(w))].baseOpcode; };
    EXPECT_EQ(base("XBA"), 0xEB);
    EXPECT_EQ(base("SWA"), 0xEB);
    EXPECT_EQ(base("TCD"), 0x5B);
    EXPECT_EQ(base("TAD"), 0x5B);
    EXPECT_EQ(base("TSC"), 0x3B);
    EXPECT_EQ(base("TSA"), 0x3B);
    // Fixed row numbers: adding or removing a row in front of one of these words shifts it and
    // fails here. INCSRC at 130 is the last of the 131 rows.
    EXPECT_EQ(Row("BRK"), 0);
    EXPECT_EQ(Row("TSB"), 94);
    EXPECT_EQ(Row("ORG"), 95);
    EXPECT_EQ(Row("INCSRC"), 130);
}

}  // namespace
