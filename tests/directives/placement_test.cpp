// ORG, PAD and BASE ... END on a Context: the LocationCounter arithmetic of
// the LoROM layout and the zero fill written in pass 3.
#include "case_names.h"
#include "directive_fixture.h"

namespace koble_test {
namespace {

// One ORG or PAD line with its expected effect. advance and zeros differ because the address space
// has 64 KB per bank while only the upper half, $8000 to $FFFF, holds ROM bytes, so a move across
// a bank border advances further than it fills.
struct MoveCase {
    const char* mnemonic;
    const char* operand;
    std::int32_t from;     // LocationCounter before
    std::int32_t advance;  // expected byteCount
    std::size_t zeros;     // zero bytes written in pass 3
    int code;
};

class MoveTest : public DirectiveTest, public ::testing::WithParamInterface<MoveCase> {};

// Compares the complete object output with a run of zeros, so a missing byte, an extra one or a
// nonzero one fails the case. Rows that expect an error also expect no advance and no output.
TEST_P(MoveTest, AdvancesAndZeroFillsByRomDistance) {
    const MoveCase& c = GetParam();
    StartPass3();
    ctx.location.LocationCounter = c.from;
    EXPECT_EQ(Directive(c.mnemonic, c.operand), c.code) << c.mnemonic << " " << c.operand;
    EXPECT_EQ(ctx.output.byteCount, c.advance) << c.mnemonic << " " << c.operand;
    EXPECT_TRUE(ctx.output.DirectOutput);
    EXPECT_EQ(ObjectBytes(), std::vector<std::uint8_t>(c.zeros, 0)) << c.mnemonic << " " << c.operand;
}

INSTANTIATE_TEST_SUITE_P(
    OrgAndPad, MoveTest,
    ::testing::Values(MoveCase{"ORG", "$8000", 0x008000, 0, 0, 0},
                      // The rest of bank 0, then straight into bank 1's ROM half.
                      MoveCase{"ORG", "$18000", 0x00F000, 0x9000, 4096, 0},
                      MoveCase{"ORG", "$02A000", 0x00C000, 0x1E000, 57344, 0},
                      MoveCase{"ORG", "$00C000", 0x008000, 0x4000, 0x4000, 0},
                      MoveCase{"ORG", "$038000", 0x008000, 0x30000, 3 * 32768, 0},
                      MoveCase{"ORG", "$7E0000", 0x008000, 0, 0, 108},   // lower half
                      MoveCase{"ORG", "$8FFF", 0x009000, 0, 0, 108},     // backwards
                      MoveCase{"ORG", "$1008000", 0x008000, 0, 0, 108},  // beyond 24 bits
                      MoveCase{"ORG", "", 0x008000, 0, 0, 107},
                      MoveCase{"ORG", "LATER", 0x008000, 0, 0, 102},  // not the evaluator's 104
                      MoveCase{"PAD", "", 0x008000, 0x10000, 32768, 0}, MoveCase{"PAD", "", 0x00F000, 0x9000, 4096, 0},
                      MoveCase{"PAD", "", 0x00FFFF, 0x8001, 1, 0}, MoveCase{"PAD", "$C000", 0x00A000, 0x2000, 8192, 0},
                      MoveCase{"PAD", "$A000", 0x01A000, 0, 0, 0},
                      MoveCase{"PAD", "$FFFF", 0x038000, 0x7FFF, 0x7FFF, 0},
                      MoveCase{"PAD", "$9000", 0x00A000, 0, 0, 108},  // behind the LocationCounter
                      MoveCase{"PAD", "$7FFF", 0x008000, 0, 0, 108}, MoveCase{"PAD", "$10000", 0x008000, 0, 0, 108},
                      MoveCase{"PAD", "LATER", 0x008000, 0, 0, 102}),
    koble_test::CaseNames([](const MoveCase& c) {
        return std::string(c.mnemonic) + " " + c.operand + " from " + koble_test::HexName(c.from);
    }));

// The advance must be the same in a pass that writes no fill, or labels behind the move would
// shift between passes.
TEST_F(DirectiveTest, OrgAndPadWriteNothingBeforePass3) {
    ctx.run.pass = koble::Pass::Two;
    ctx.location.LocationCounter = 0x00C000;
    EXPECT_EQ(Directive("ORG", "$02A000"), 0);
    EXPECT_EQ(ctx.output.byteCount, 0x1E000);
    // The directive reports its advance in byteCount and leaves LocationCounter alone, so PAD
    // still measures from $00C000, not from the ORG target: $018000 - $00C000 = $C000.
    EXPECT_EQ(Directive("PAD", ""), 0);
    EXPECT_EQ(ctx.output.byteCount, 0xC000);
}

// BASE changes LocationCounter itself and reports no bytes, unlike ORG. The closing END has to
// return to the ROM address plus whatever was assembled inside the block: $009000 + $10 = $009010.
TEST_F(DirectiveTest, BaseBlockAssemblesForItsAddressAndEndRestores) {
    ctx.location.LocationCounter = 0x009000;
    EXPECT_EQ(Directive("BASE", "$7E2000"), 0);
    EXPECT_EQ(ctx.output.byteCount, 0);
    EXPECT_FALSE(ctx.output.DirectOutput);
    EXPECT_EQ(ctx.location.LocationCounter, 0x7E2000);
    EXPECT_EQ(ctx.directives.BaseDepth, 1);

    ctx.location.LocationCounter += 16;  // 16 bytes of code
    // BaseEndCheck returns 1 only for a line that closes a block; on 0 the line is left to the
    // caller and LocationCounter stays put.
    EXPECT_EQ(koble::BaseEndCheck(ctx, Make("LDA", "#1")), 0);
    EXPECT_EQ(koble::BaseEndCheck(ctx, Make("", "", "END")), 0);  // END as a label only
    EXPECT_EQ(ctx.location.LocationCounter, 0x7E2010);
    EXPECT_EQ(koble::BaseEndCheck(ctx, Make("END", "", "LABEL")), 1);
    EXPECT_EQ(ctx.location.LocationCounter, 0x009010);
    EXPECT_EQ(ctx.directives.BaseDepth, 0);
    // Without an open block there is nothing to close.
    EXPECT_EQ(koble::BaseEndCheck(ctx, Make("END", "")), 0);
    EXPECT_EQ(ctx.location.LocationCounter, 0x009010);
}

// Bytes of an inner block count for the outer ones too. The 4 inner bytes move the outer block
// from $1000 to $1004, 2 more make it $1006, and the last END adds all 6 to $009000.
TEST_F(DirectiveTest, NestedBaseBlocksResumeInTurn) {
    ctx.location.LocationCounter = 0x009000;
    ASSERT_EQ(Directive("BAS", "$1000"), 0);
    ASSERT_EQ(Directive("BASE", "$2000"), 0);
    EXPECT_EQ(ctx.location.LocationCounter, 0x2000);
    ctx.location.LocationCounter += 4;
    ASSERT_EQ(koble::BaseEndCheck(ctx, Make("END", "")), 1);
    EXPECT_EQ(ctx.location.LocationCounter, 0x1004);
    ctx.location.LocationCounter += 2;
    ASSERT_EQ(koble::BaseEndCheck(ctx, Make("END", "")), 1);
    EXPECT_EQ(ctx.location.LocationCounter, 0x009006);
}

// Eight levels is the limit. A BASE beyond it returns 0 but changes neither the depth nor
// LocationCounter.
TEST_F(DirectiveTest, NinthBaseBlockIsIgnored) {
    ctx.location.LocationCounter = 0x008000;
    for (int i = 1; i <= 8; ++i) {
        ASSERT_EQ(Directive("BASE", std::string("$").append(std::to_string(i)) + "000"), 0);
        ctx.location.LocationCounter += 1;
    }
    EXPECT_EQ(ctx.directives.BaseDepth, 8);
    EXPECT_EQ(ctx.location.LocationCounter, 0x8001);
    EXPECT_EQ(Directive("BASE", "$9000"), 0);
    EXPECT_EQ(ctx.directives.BaseDepth, 8);
    EXPECT_EQ(ctx.location.LocationCounter, 0x8001);
    // Closing unwinds one level at a time: $8001 returns to $7001 + 1 = $7002, then $6001 + 2 =
    // $6003, and so on down to the ROM address.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(koble::BaseEndCheck(ctx, Make("END", "")), 1);
    // Each level added one byte in ROM.
    EXPECT_EQ(ctx.location.LocationCounter, 0x008008);
}

struct BaseFailure {
    const char* operand;
    int code;
};

class BaseFailureTest : public DirectiveTest, public ::testing::WithParamInterface<BaseFailure> {};

// A refused operand must leave both the depth and LocationCounter as they were, since a
// half-opened block would make the next END restore a wrong address.
TEST_P(BaseFailureTest, OpensNoBlock) {
    ctx.location.LocationCounter = 0x009000;
    EXPECT_EQ(Directive("BASE", GetParam().operand), GetParam().code);
    EXPECT_EQ(ctx.directives.BaseDepth, 0);
    EXPECT_EQ(ctx.location.LocationCounter, 0x009000);
}

INSTANTIATE_TEST_SUITE_P(Operands, BaseFailureTest,
                         ::testing::Values(BaseFailure{"", 107}, BaseFailure{"LATER", 102}, BaseFailure{"-1", 108},
                                           BaseFailure{"$1000000", 108}),
                         koble_test::CaseNames([](const BaseFailure& c) {
                             return std::string("BASE ") + (*c.operand ? c.operand : "empty");
                         }));

// BASE takes lower-half addresses that ORG refuses, because the code only runs there and is not
// stored there. The second BASE nests in the first, hence a depth of 2.
TEST_F(DirectiveTest, BaseAcceptsTheWholeAddressRange) {
    EXPECT_EQ(Directive("BASE", "0"), 0);
    EXPECT_EQ(ctx.location.LocationCounter, 0);
    EXPECT_EQ(Directive("BASE", "$FFFFFF"), 0);
    EXPECT_EQ(ctx.location.LocationCounter, 0xFFFFFF);
    EXPECT_EQ(ctx.directives.BaseDepth, 2);
}

}  // namespace
}  // namespace koble_test
