// NAME, VERSION, COUNTRY, INTERRUPTS and the interrupt-table lines, and the
// words the directive dispatch refuses.
#include <array>

#include "case_names.h"
#include "directive_fixture.h"

namespace koble_test {
namespace {

using koble::VectorNmi;

struct TitleCase {
    const char* mnemonic;
    const char* operand;
    const char* title;
};

class TitleTest : public DirectiveTest, public ::testing::WithParamInterface<TitleCase> {};

// Titles are settings only: they must take no space in the ROM, so byteCount stays 0.
TEST_P(TitleTest, SetsTheFirst20Characters) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(Directive(c.mnemonic, c.operand), 0);
    EXPECT_EQ(ctx.directives.romHeader.title.str(), c.title);
    EXPECT_EQ(ctx.output.byteCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Operands, TitleTest,
                         ::testing::Values(TitleCase{"NAME", "'My Game'", "My Game"},
                                           TitleCase{"NAM", "\"Quoted\"", "Quoted"},
                                           TitleCase{"TITLE", "PLAIN", "PLAIN"}, TitleCase{"TIT", "'x'", "x"},
                                           TitleCase{"NAME", "'1234567890123456789012345'", "12345678901234567890"},
                                           TitleCase{"NAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST"},
                                           // The last character goes whatever it is.
                                           TitleCase{"NAME", "'Open", "Ope"}, TitleCase{"NAME", "'", ""},
                                           TitleCase{"NAME", "", ""}),
                         koble_test::CaseNames([](const TitleCase& c) {
                             return std::string(c.mnemonic) + " " + (*c.operand ? c.operand : "empty");
                         }));

TEST_F(DirectiveTest, TitleStartsAsUntitled) { EXPECT_EQ(ctx.directives.romHeader.title.str(), "UNTITLED ROM IMAGE"); }

// Expected state after one VERSION or COUNTRY line. A negative code stands for any positive
// failure code, used where the test does not fix which one the evaluator returns.
struct ByteSettingCase {
    const char* mnemonic;
    const char* operand;
    int code;
    int version;
    int country;
};

class ByteSettingTest : public DirectiveTest, public ::testing::WithParamInterface<ByteSettingCase> {};

TEST_P(ByteSettingTest, StoresLow8BitsOrTheFailureValue) {
    const ByteSettingCase& c = GetParam();
    // Both fields start at 7, a value that no row stores, so the field the directive should not
    // touch shows up as 7 and a field that was wrongly left alone is noticed.
    ctx.directives.romHeader.version = 7;
    ctx.directives.romHeader.country = 7;
    const int code = Directive(c.mnemonic, c.operand);
    if (c.code < 0) {
        EXPECT_GT(code, 0);  // the evaluator's own failure code
    } else {
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(ctx.directives.romHeader.version, c.version);
    EXPECT_EQ(ctx.directives.romHeader.country, c.country);
}

INSTANTIATE_TEST_SUITE_P(
    Operands, ByteSettingTest,
    ::testing::Values(ByteSettingCase{"VERSION", "3", 0, 3, 7}, ByteSettingCase{"VER", "$102", 0, 2, 7},
                      ByteSettingCase{"VER", "0", 0, 0, 7}, ByteSettingCase{"VER", "-1", 0, 255, 7},
                      ByteSettingCase{"VERSION", "LATER", 104, 0, 7}, ByteSettingCase{"VER", "", -1, 0, 7},
                      ByteSettingCase{"COUNTRY", "5", 0, 7, 5}, ByteSettingCase{"COU", "$1FF", 0, 7, 255},
                      ByteSettingCase{"COU", "LATER", 104, 7, 1}, ByteSettingCase{"COUNTRY", "", -1, 7, 1}),
    koble_test::CaseNames([](const ByteSettingCase& c) {
        return std::string(c.mnemonic) + " " + (*c.operand ? c.operand : "empty");
    }));

struct WordCase {
    const char* mnemonic;
    int code;
};

class DispatchWordTest : public DirectiveTest, public ::testing::WithParamInterface<WordCase> {};

// Whole-field comparison: suffixed words and the lookup's six-letter rows
// match nothing and give 4.
TEST_P(DispatchWordTest, ComparesTheWholeMnemonicField) {
    // A stale count from an earlier line must not survive, even when the word is refused, or the
    // caller would advance by 99 bytes for nothing.
    ctx.output.byteCount = 99;
    EXPECT_EQ(koble::DispatchDirective(ctx, Make(GetParam().mnemonic, "5")), GetParam().code);
    EXPECT_EQ(ctx.output.byteCount, 0);
    EXPECT_FALSE(ctx.directives.InterruptTableMode);
}

INSTANTIATE_TEST_SUITE_P(
    Words, DispatchWordTest,
    ::testing::Values(WordCase{"DCB.W", 4}, WordCase{"DB.B", 4}, WordCase{"END", 4}, WordCase{"COUNTR", 4},
                      WordCase{"VERSIO", 4}, WordCase{"INTERR", 4}, WordCase{"EQU", 0}, WordCase{"=", 0}),
    koble_test::CaseNames([](const WordCase& c) { return std::string(c.mnemonic) == "=" ? "equals" : c.mnemonic; }));

// Starting the table sets two flags: InterruptTableMode says that lines are now table lines,
// InterruptTableDefined that the source has a table at all.
TEST_F(DirectiveTest, InterruptsStartsTheTable) {
    for (const char* word : {"INT", "INTERRUPTS"}) {
        // Cleared so that the second word has to switch the mode on by itself.
        ctx.directives.InterruptTableMode = false;
        EXPECT_EQ(Directive(word, ""), 0);
        EXPECT_TRUE(ctx.directives.InterruptTableMode) << word;
        EXPECT_TRUE(ctx.directives.InterruptTableDefined) << word;
    }
    // END switches only the mode off; the table stays recorded as defined.
    EXPECT_EQ(TableLine("", "END", ""), 0);
    EXPECT_FALSE(ctx.directives.InterruptTableMode);
    EXPECT_TRUE(ctx.directives.InterruptTableDefined);
}

// One line inside the table and the complete set of vectors expected after it, so that a store to
// a wrong slot is caught as well as a missing one.
struct TableLineCase {
    const char* label;
    const char* mnemonic;
    const char* operand;
    int code;
    std::array<std::uint16_t, 6> vectors;  // NMI, RESET, BRK, ABORT, COP, IRQ after the line
};

class TableLineTest : public DirectiveTest, public ::testing::WithParamInterface<TableLineCase> {};

TEST_P(TableLineTest, SetsTheVectorsOfItsKeyword) {
    const TableLineCase& c = GetParam();
    ctx.directives.InterruptTableMode = true;
    // Six distinct small numbers make each untouched slot recognisable: after NMI = $8123 the rest
    // must still read 2 to 6.
    ctx.directives.romHeader.InterruptVectors = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(TableLine(c.label, c.mnemonic, c.operand), c.code) << c.label << " " << c.mnemonic;
    EXPECT_EQ(ctx.directives.romHeader.InterruptVectors, c.vectors) << c.label << " " << c.mnemonic;
    // No row here holds END, so the table stays open, also after a line that gave 175.
    EXPECT_TRUE(ctx.directives.InterruptTableMode);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TableLineTest,
    ::testing::Values(TableLineCase{"NMI", "=", "$8123", 0, {0x8123, 2, 3, 4, 5, 6}},
                      TableLineCase{"RES", "EQU", "$8000", 0, {1, 0x8000, 3, 4, 5, 6}},
                      TableLineCase{"RESET", "=", "$8001", 0, {1, 0x8001, 3, 4, 5, 6}},
                      TableLineCase{"BREAK", "=", "$9000", 0, {1, 2, 0x9000, 4, 5, 6}},
                      TableLineCase{"BRK", "=", "$9001", 0, {1, 2, 0x9001, 4, 5, 6}},
                      TableLineCase{"ABO", "=", "$A000", 0, {1, 2, 3, 0xA000, 5, 6}},
                      TableLineCase{"ABORT", "=", "$A001", 0, {1, 2, 3, 0xA001, 5, 6}},
                      TableLineCase{"COP", "=", "$B000", 0, {1, 2, 3, 4, 0xB000, 6}},
                      TableLineCase{"IRQ", "=", "$12345", 0, {1, 2, 3, 4, 5, 0x2345}},
                      TableLineCase{"ALL", "EQU", "$C000", 0, {0xC000, 0xC000, 0xC000, 0xC000, 0xC000, 0xC000}},
                      // Nothing changes, without a message.
                      TableLineCase{"OTHER", "=", "$C000", 0, {1, 2, 3, 4, 5, 6}},
                      TableLineCase{"NMI", "=", "LATER", 0, {1, 2, 3, 4, 5, 6}},
                      TableLineCase{"NMI", "=", "", 0, {1, 2, 3, 4, 5, 6}},
                      // Anything but "=", "EQU" or END is an error of the table.
                      TableLineCase{"NMI", "LDA", "$C000", 175, {1, 2, 3, 4, 5, 6}},
                      TableLineCase{"", "", "", 175, {1, 2, 3, 4, 5, 6}},
                      TableLineCase{"NMI", "", "", 175, {1, 2, 3, 4, 5, 6}},
                      TableLineCase{"", "ORG", "$8000", 175, {1, 2, 3, 4, 5, 6}}),
    koble_test::CaseNames([](const TableLineCase& c) {
        return std::string(c.label) + " " + c.mnemonic + " " + (*c.operand ? c.operand : "empty");
    }));

// In the table, = assigns a vector instead of defining a symbol. The operand can name a symbol,
// whose bank is dropped: $18234 becomes $8234. The unchanged SymbolCount shows that NMI did not
// become a label.
TEST_F(DirectiveTest, TableLineUsesSymbolsAndDefinesNone) {
    ASSERT_EQ(koble::DefineSymbol(ctx, "VBLANK", 0x18234), 0);
    const auto before = ctx.symbols.SymbolCount;
    EXPECT_EQ(TableLine("NMI", "=", "VBLANK"), 0);
    EXPECT_EQ(ctx.directives.romHeader.InterruptVectors[VectorNmi], 0x8234);
    EXPECT_EQ(ctx.symbols.SymbolCount, before);
}

}  // namespace
}  // namespace koble_test
