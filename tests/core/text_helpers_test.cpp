#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include <string>

using koble::SourceText;

namespace {

TEST(TextHelpers, UpperCaseLeavesQuotedTextAlone) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"lda \"ab\"", "LDA \"ab\""},
        {"dcb 'x',y", "DCB 'x',Y"},
        // An apostrophe inside double quotes leaves the state non-zero: the rest counts as quoted.
        {"db \"it's\" x", "DB \"it's\" x"},
        {"a\xE9z", "A\xE9Z"},  // letters with diacritics are not changed
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(koble::UpperCaseOutsideQuotes(c.in), c.out) << c.in;
}

TEST(TextHelpers, RemoveSpacesKeepsQuotedSpaces) {
    EXPECT_EQ(koble::RemoveSpaces("1 +  2"), "1+2");
    EXPECT_EQ(koble::RemoveSpaces("\"a b\""), "\"a b\"");
    EXPECT_EQ(koble::RemoveSpaces(" 'a b' + \"it's x\" "), "'a b'+\"it's x\" ");
    EXPECT_EQ(koble::RemoveSpaces(""), "");
}

TEST(TextHelpers, ExpandTabsHasNoTabStops) {
    EXPECT_EQ(koble::ExpandTabs("\tX"), "        X");
    EXPECT_EQ(koble::ExpandTabs("AB\tC"), "AB        C");
    EXPECT_EQ(koble::ExpandTabs("'\t'"), "'        '");
    EXPECT_EQ(koble::ExpandTabs(""), "");
    // 249 characters and a tab: the tab's spaces are cut at 255.
    std::string line(249, 'A');
    line += '\t';
    SourceText out = koble::ExpandTabs(line);
    EXPECT_EQ(out.size(), 255u);
    EXPECT_EQ(out.view(), std::string(249, 'A') + std::string(6, ' '));
    // A line of tabs only.
    EXPECT_EQ(koble::ExpandTabs(std::string(40, '\t')).view(), std::string(255, ' '));
}

TEST(TextHelpers, NumberTexts) {
    EXPECT_EQ(koble::HexText(0x1234, 2), "34");
    EXPECT_EQ(koble::HexText(0x1234, 6), "001234");
    EXPECT_EQ(koble::HexText(static_cast<std::uint32_t>(-1), 6), "FFFFFF");
    EXPECT_EQ(koble::HexText(0xABCDEF01u, 8), "ABCDEF01");
    EXPECT_EQ(koble::DecimalText(-5), "-5");
    EXPECT_EQ(koble::DecimalText(0), "0");
    EXPECT_EQ(koble::DecimalText(2147483647), "2147483647");
    EXPECT_EQ(koble::DecimalText(-2147483647 - 1), "-2147483648");
}

TEST(SourceTextType, CutsEveryResultAt255) {
    SourceText t(std::string(300, 'x'));
    EXPECT_EQ(t.size(), 255u);
    t.replace(0, 1, std::string(10, 'y'));
    EXPECT_EQ(t.size(), 255u);
    EXPECT_EQ(t.view().substr(0, 10), std::string(10, 'y'));
    t.append("zzz");
    EXPECT_EQ(t.size(), 255u);
    SourceText s("abc");
    s.insert(1, "XY");
    EXPECT_EQ(s, "aXYbc");
    s.erase(0, 2);
    EXPECT_EQ(s, "Ybc");
    s.padTo(6);
    EXPECT_EQ(s, "Ybc   ");
}

}  // namespace

// The search looks at 16 characters at a time: a hit on either side of a
// block's edge, at the end, before the start position, or none at all.
TEST(FindFirstOf3, FindsTheFirstOfThreeAtAnyPlace) {
    struct Case {
        std::size_t length;
        std::size_t hit;  // where the one character sought is put (length: none)
        char which;
        std::size_t from;
    } cases[] = {
        {40, 0, '"', 0},
        {40, 15, '\'', 0},
        {40, 16, '\t', 0},
        {40, 17, '"', 0},
        {40, 39, '\'', 0},
        {40, 40, '"', 0},
        {15, 14, '\t', 0},
        {0, 0, '"', 0},
        {40, 20, '"', 20},
        {40, 35, '"', 21},
        // The last block of a text that is no whole number of blocks overlaps the one before.
        {16, 15, '"', 1},
        {17, 16, '\'', 0},
        {20, 19, '\t', 10},
        {33, 32, '"', 17},
    };
    for (const Case& c : cases) {
        std::string text(c.length, 'a');
        if (c.hit < c.length) text[c.hit] = c.which;
        SCOPED_TRACE(testing::Message() << c.length << " " << c.hit << " " << c.from);
        EXPECT_EQ(koble::FindFirstOf3(text, c.from, '"', '\'', '\t'), c.hit);
    }
    // Before from, a character sought is passed over.
    std::string text(40, 'a');
    text[3] = '"';
    text[30] = '\t';
    EXPECT_EQ(koble::FindFirstOf3(text, 4, '"', '\'', '\t'), 30u);
    // Also where the last block reads it again.
    std::string tail(20, 'a');
    tail[8] = '"';
    EXPECT_EQ(koble::FindFirstOf3(tail, 10, '"', '\'', '\t'), 20u);
    tail[12] = '\'';
    EXPECT_EQ(koble::FindFirstOf3(tail, 10, '"', '\'', '\t'), 12u);
}

// The same search for four characters: each of the four is found, in a short
// text, a whole block and the overlapping last block.
TEST(FindFirstOf4, FindsTheFirstOfFourAtAnyPlace) {
    for (const char which : {' ', ';', '"', '\''}) {
        for (const std::size_t length : {5u, 16u, 23u, 40u}) {
            for (std::size_t hit = 0; hit <= length; ++hit) {
                std::string text(length, 'a');
                if (hit < length) text[hit] = which;
                SCOPED_TRACE(testing::Message() << "'" << which << "' " << length << " " << hit);
                EXPECT_EQ(koble::FindFirstOf4(text, 0, ' ', ';', '"', '\''), hit);
                if (hit > 0) {
                    EXPECT_EQ(koble::FindFirstOf4(text, hit, ' ', ';', '"', '\''), hit);
                }
                if (hit < length) {
                    EXPECT_EQ(koble::FindFirstOf4(text, hit + 1, ' ', ';', '"', '\''), length);
                }
            }
        }
    }
}

namespace {

// PrepareLine works 16 characters at a time: quotes, tabs and the 255 cut
// are put at the edges of those blocks. Expected texts are built from the
// rules: a to z upper-cased outside quotes, a tab eight spaces, 255 at most.
TEST(PrepareLine, QuotesTabsAndTheCutAtBlockEdges) {
    const std::string a15(15, 'a'), A15(15, 'A'), a16(16, 'a'), A16(16, 'A'), sp8(8, ' ');
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"z", "Z"},
        {a15, A15},
        {a16, A16},
        {a16 + "b", A16 + "B"},
        // A quote as the 16th, 17th and 32nd character.
        {a15 + "'b'c", A15 + "'b'C"},
        {a16 + "'b'c", A16 + "'b'C"},
        {a16 + a15 + "'" + a16 + "'x", A16 + A15 + "'" + a16 + "'X"},
        // Quoted text running over a block edge, and a quote left open.
        {"x\"" + a16 + a16 + "\"y", "X\"" + a16 + a16 + "\"Y"},
        {"x'" + a16 + "q", "X'" + a16 + "q"},
        // Mixed quotes: the state is back at outside only after both close.
        {"'\"ab'cd\"ef", "'\"ab'cd\"EF"},
        // Tabs at block edges, inside quotes too (tabs expand everywhere).
        {a15 + "\tb", A15 + sp8 + "B"},
        {a16 + "\tb", A16 + sp8 + "B"},
        {"\t\t", sp8 + sp8},
        {"'\ta'\tb", "'" + sp8 + "a'" + sp8 + "B"},
        // Bytes above 127 and characters next to the letter range stay as they are.
        {"`az{@\xE1\xFF" + a16, "`AZ{@\xE1\xFF" + A16},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(koble::PrepareLine(c.in).view()), c.out) << c.in;
}

TEST(PrepareLine, CutsAt255WhereverTheLastTabOrCharacterFalls) {
    const std::string a(300, 'a');
    EXPECT_EQ(std::string(koble::PrepareLine(a).view()), std::string(255, 'A'));
    // A tab that starts at 250 gives only five of its spaces.
    EXPECT_EQ(std::string(koble::PrepareLine(a.substr(0, 250) + "\tbbb").view()), std::string(250, 'A') + "     ");
    // A tab at 255 and beyond is past the cut; one at 254 gives one space.
    EXPECT_EQ(std::string(koble::PrepareLine(a.substr(0, 255) + "\t").view()), std::string(255, 'A'));
    EXPECT_EQ(std::string(koble::PrepareLine(a.substr(0, 254) + "\tb").view()), std::string(254, 'A') + " ");
    // Thirty tabs are 240 spaces; 15 letters follow, then the cut.
    std::string tabs(30, '\t');
    EXPECT_EQ(std::string(koble::PrepareLine(tabs + a.substr(0, 20)).view()),
              std::string(240, ' ') + std::string(15, 'A'));
    // The input is read no further than 255 characters: a quote there counts no more.
    const std::string quoted = std::string(1, '\'') + a.substr(0, 253) + "'";
    EXPECT_EQ(std::string(koble::PrepareLine(quoted + "b").view()), quoted);
}

}  // namespace
