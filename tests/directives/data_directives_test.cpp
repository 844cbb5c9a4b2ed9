// DCB/DCW/DCD lists and DSB/DSW/DSD reservations, called through the
// directive dispatch on a Context.
#include <string>

#include "case_names.h"
#include "directive_fixture.h"

namespace koble_test {
namespace {

struct DataCase {
    const char* mnemonic;
    const char* operand;
    const char* bytes;  // expected StatementBytes
    int code;
};

class DefineDataTest : public DirectiveTest, public ::testing::WithParamInterface<DataCase> {};

TEST_P(DefineDataTest, StoresUnitsLowByteFirst) {
    const DataCase& c = GetParam();
    EXPECT_EQ(Directive(c.mnemonic, c.operand), c.code) << c.mnemonic << " " << c.operand;
    EXPECT_EQ(StatementBytes(), Bytes(c.bytes)) << c.mnemonic << " " << c.operand;
    EXPECT_FALSE(ctx.output.DirectOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, DefineDataTest,
    ::testing::Values(DataCase{"DB", "1,2,3", "01 02 03", 0}, DataCase{"DCB", "$FF", "FF", 0},
                      DataCase{"DC.B", "%101", "05", 0}, DataCase{"DW", "$1234", "34 12", 0},
                      DataCase{"DCW", "1,2", "01 00 02 00", 0}, DataCase{"DC.W", "$FFFF", "FF FF", 0},
                      DataCase{"DD", "$12345678", "78 56 34 12", 0}, DataCase{"DCD", "1", "01 00 00 00", 0},
                      DataCase{"DC.D", "$123456", "56 34 12 00", 0},
                      // Out of range: stored cut to the width, reported as 108.
                      DataCase{"DB", "-1", "FF", 108}, DataCase{"DB", "256", "00", 108},
                      DataCase{"DW", "$12345", "45 23", 108}, DataCase{"DW", "-1", "FF FF", 108},
                      DataCase{"DD", "-1", "FF FF FF FF", 0},
                      // Texts are widened to the unit size.
                      DataCase{"DB", "'AB'", "41 42", 0}, DataCase{"DW", "'AB'", "41 00 42 00", 0},
                      DataCase{"DD", "'A'", "41 00 00 00", 0}, DataCase{"DB", "\"x'y\"", "78 27 79", 0},
                      DataCase{"DB", "'A,B',0", "41 2C 42 00", 0}, DataCase{"DB", "'AB'C", "41 42", 0},
                      // A doubled quote is no escape: it ends the text.
                      DataCase{"DB", "'A''B'", "41", 0},
                      // An unclosed text runs to the end of its element.
                      DataCase{"DB", "'AB", "41 42", 0}, DataCase{"DB", "''", "", 0},
                      // Only the last expression element decides the result; texts leave it.
                      DataCase{"DB", "300,1", "2C 01", 0}, DataCase{"DB", "1,300", "01 2C", 108},
                      DataCase{"DB", "300,'A'", "2C 41", 108}, DataCase{"DB", "1,UNKNOWN", "01 00", 104},
                      DataCase{"DB", "UNKNOWN,1", "00 01", 0},
                      // Spaces around elements do not belong to them.
                      DataCase{"DB", "1 ,  2  ", "01 02", 0}, DataCase{"DB", "", "", 0},
                      // Lists of plain numbers: nine digits at most are read as they stand,
                      // a tenth goes to the evaluator; a comma at the end adds nothing.
                      DataCase{"DD", "123456789", "15 CD 5B 07", 0}, DataCase{"DB", "0000000001", "01", 0},
                      DataCase{"DB", "7,0000000001,8", "07 01 08", 0}, DataCase{"DB", "1,2,", "01 02", 0},
                      DataCase{"DB", "1,300,2", "01 2C 02", 0}, DataCase{"DB", "2,256 ", "02 00", 108},
                      DataCase{"DW", "7,300", "07 00 2C 01", 0}, DataCase{"DW", "1,70000", "01 00 70 11", 108},
                      DataCase{"DB", "1,$10,2", "01 10 02", 0}, DataCase{"DB", "1,2+3", "01 05", 0}),
    koble_test::CaseNames([](const DataCase& c) { return std::string(c.mnemonic) + " " + c.operand; }));

TEST_F(DirectiveTest, DefineDataEvaluatesSymbols) {
    ASSERT_EQ(koble::DefineSymbol(ctx, "VALUE", 0x1234), 0);
    EXPECT_EQ(Directive("DW", "VALUE,VALUE+1"), 0);
    EXPECT_EQ(StatementBytes(), Bytes("34 12 35 12"));
}

// The longest possible DCB operand still fits StatementBytes.
TEST_F(DirectiveTest, DefineBytesOfTheLongestTextFits) {
    const std::string operand = std::string("'").append(254, 'Q');
    EXPECT_EQ(Directive("DB", operand), 0);
    EXPECT_EQ(ctx.output.byteCount, 254);
}

struct OverflowCase {
    const char* mnemonic;
    std::string operand;
    int byteCount;
    int code;
};

class DefineDataOverflowTest : public DirectiveTest, public ::testing::WithParamInterface<OverflowCase> {};

// Whole units that fit in 256 bytes are kept; more gives 108 and stops.
TEST_P(DefineDataOverflowTest, KeepsWholeUnitsThatFit) {
    const OverflowCase& c = GetParam();
    // Marks what a write past the filled part would overwrite.
    ctx.output.StatementBytes.fill(0xEE);
    EXPECT_EQ(Directive(c.mnemonic, c.operand), c.code);
    EXPECT_EQ(ctx.output.byteCount, c.byteCount);
}

std::string Repeated(const std::string& element, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + element;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Units, DefineDataOverflowTest,
    ::testing::Values(OverflowCase{"DCW", std::string("'").append(128, 'A') + "'", 256, 0},
                      OverflowCase{"DCW", std::string("'").append(129, 'A') + "'", 256, 108},
                      OverflowCase{"DCW", std::string("'").append(200, 'A') + "'", 256, 108},
                      OverflowCase{"DCD", std::string("'").append(64, 'A') + "'", 256, 0},
                      OverflowCase{"DCD", std::string("'").append(65, 'A') + "'", 256, 108},
                      OverflowCase{"DCD", Repeated("1", 64), 256, 0}, OverflowCase{"DCD", Repeated("1", 65), 256, 108},
                      OverflowCase{"DCD", Repeated("1", 100), 256, 108},
                      // 42 words of text, then 100 more units than fit.
                      OverflowCase{"DW", std::string("'").append(42, 'A') + "'," + Repeated("7", 100), 256, 108}),
    koble_test::CaseNames([](const OverflowCase& c) {
        return std::string(c.mnemonic) + " " + std::to_string(c.operand.size()) + " chars " + c.operand.substr(0, 6);
    }));

TEST_F(DirectiveTest, DefineWordsOfA200CharacterTextStoresThe128FirstCharacters) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i % 26);
    EXPECT_EQ(Directive("DCW", "'" + text + "'"), 108);
    ASSERT_EQ(ctx.output.byteCount, 256);
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(ctx.output.StatementBytes[2 * i], static_cast<std::uint8_t>(text[i])) << i;
        EXPECT_EQ(ctx.output.StatementBytes[2 * i + 1], 0) << i;
    }
}

struct ReserveCase {
    const char* mnemonic;
    const char* operand;
    int byteCount;
    int code;
};

class ReserveDataTest : public DirectiveTest, public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(ReserveDataTest, WritesItsZerosItself) {
    const ReserveCase& c = GetParam();
    StartPass3();
    EXPECT_EQ(Directive(c.mnemonic, c.operand), c.code) << c.mnemonic << " " << c.operand;
    EXPECT_EQ(ctx.output.byteCount, c.byteCount);
    EXPECT_TRUE(ctx.output.DirectOutput);
    EXPECT_EQ(ObjectBytes(), std::vector<std::uint8_t>(static_cast<std::size_t>(c.byteCount), 0));
}

INSTANTIATE_TEST_SUITE_P(Counts, ReserveDataTest,
                         ::testing::Values(ReserveCase{"DSB", "0", 0, 0}, ReserveCase{"DSB", "5", 5, 0},
                                           ReserveCase{"DS.B", "32768", 32768, 0}, ReserveCase{"DSB", "32769", 0, 108},
                                           ReserveCase{"DSB", "-1", 0, 108}, ReserveCase{"DSW", "3", 6, 0},
                                           ReserveCase{"DS.W", "32768", 65536, 0}, ReserveCase{"DSD", "3", 12, 0},
                                           ReserveCase{"DS.D", "32768", 131072, 0}, ReserveCase{"DSD", "32769", 0, 108},
                                           ReserveCase{"DSB", "", 0, 107}, ReserveCase{"DSW", "UNKNOWN", 0, 104}),
                         koble_test::CaseNames([](const ReserveCase& c) {
                             return std::string(c.mnemonic) + " " + (*c.operand ? c.operand : "empty");
                         }));

// Before pass 3 there is no ObjectFile: only the LocationCounter moves.
TEST_F(DirectiveTest, ReserveWritesNothingBeforePass3) {
    for (koble::Pass pass : {koble::Pass::One, koble::Pass::Two}) {
        ctx.run.pass = pass;
        EXPECT_EQ(Directive("DSD", "32768"), 0);
        EXPECT_EQ(ctx.output.byteCount, 131072);
        EXPECT_EQ(ctx.files.objectFile, nullptr);
    }
}

}  // namespace
}  // namespace koble_test
