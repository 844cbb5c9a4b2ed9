// INCBIN on a Context: the address span of a file by banks, and the copy to
// the ObjectFile in pass 3.
#include "case_names.h"
#include "directive_fixture.h"

namespace koble_test {
namespace {

// size counts the bytes in the file, span the distance in addresses expected in byteCount; the two
// differ once a whole bank is filled or the end is moved.
struct SpanCase {
    std::size_t size;
    std::int32_t from;
    std::int32_t span;
};

class IncbinSpanTest : public DirectiveTest, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(IncbinSpanTest, CountsWholeBanksAndTheRemainder) {
    const SpanCase& c = GetParam();
    std::vector<std::uint8_t> data(c.size);
    // Values run from 1 to 253 and are never 0, so filler zeros in the object file would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 253 + 1);
    dir.WriteBytes("data.bin", data);
    StartPass3();
    ctx.location.LocationCounter = c.from;
    EXPECT_EQ(Directive("INCBIN", dir.PathOf("data.bin")), 0);
    EXPECT_EQ(ctx.output.byteCount, c.span);
    EXPECT_TRUE(ctx.output.DirectOutput);
    // However large the span, the object file receives just the bytes of the file.
    EXPECT_EQ(ObjectBytes(), data);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IncbinSpanTest,
                         ::testing::Values(SpanCase{100, 0x008000, 100}, SpanCase{4096, 0x00F800, 4096},
                                           SpanCase{32768, 0x008000, 0x10000},
                                           SpanCase{40000, 0x008000, 0x10000 + 7232},
                                           SpanCase{3 * 32768 + 1, 0x008000, 0x30001}, SpanCase{0, 0x008000, 0},
                                           // In a lower half (a BASE block) the end is moved to the upper half.
                                           SpanCase{256, 0x7E2000, 0x8100}, SpanCase{0, 0x7E2000, 0x8000},
                                           SpanCase{0x6000, 0x7E2000, 0x6000}),
                         koble_test::CaseNames([](const SpanCase& c) {
                             return std::to_string(c.size) + " bytes at " + koble_test::HexName(c.from);
                         }));

TEST_F(DirectiveTest, IncbinQuotedNameKeepsItsCaseAndCopiesOnlyInPass3) {
    dir.WriteBytes("Mixed Case.bin", {1, 2, 3});
    ctx.run.pass = koble::Pass::Two;
    EXPECT_EQ(Directive("BIN", std::string("'").append(dir.PathOf("Mixed Case.bin")) + "'"), 0);
    // The span is counted without an ObjectFile too, so labels behind the file get their addresses
    // before pass 3.
    EXPECT_EQ(ctx.output.byteCount, 3);
    EXPECT_EQ(ctx.files.objectFile, nullptr);
}

TEST_F(DirectiveTest, IncbinThatCannotBeOpenedMovesNothing) {
    dir.Write("folder/inside.bin", "x");
    for (const std::string& name :
         {dir.PathOf("folder"), dir.PathOf("missing.bin"), std::string("''"), std::string("")}) {
        EXPECT_EQ(Directive("INCBIN", name), 200) << name;
        EXPECT_EQ(ctx.output.byteCount, 0) << name;
        EXPECT_TRUE(ctx.output.DirectOutput) << name;
    }
}

}  // namespace
}  // namespace koble_test
