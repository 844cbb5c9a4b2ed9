// The 24-bit address space as a hard limit. A start address or an ORG, PAD
// or BASE target outside $000000 to $FFFFFF, and a statement, fill or
// INCBIN that would carry the LocationCounter past $FFFFFF (or the ROM place
// of a BASE block's bytes), is "Operand out of range" in every pass and
// moves and writes nothing; the object file and memory stay bounded.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/address_space.h"
#include "directive_fixture.h"
#include "koble_test_support.h"

namespace koble_test {
namespace {

using Bin = std::vector<std::uint8_t>;

struct WholeRun {
    const char* name;
    std::string source;
    std::string startLine;               // the start address line
    std::vector<std::string> passLines;  // the same in every pass
    std::string range;                   // the report's first line
    Bin object;
};

Bin Zeros(std::size_t n) { return Bin(n, 0); }

TEST(AddressSpace, WholeRunsAtTheLimits) {
    const std::string outOfRange = ": Operand out of range";
    const WholeRun cases[] = {
        // Bit 31 set: no start address; the ORG is out of range and PAD
        // works from $008000 as if the ORG were not there.
        {"ORG $80008000",
         "\tORG $80008000\n\tPAD $FFFF\n",
         "Error in start address definition, defaulting to $008000",
         {"Error in 1.1/1" + outOfRange},
         "[$008000-$00FFFF]",
         Zeros(0x7FFF)},
        {"ORG above",
         " ORG $1000000\n NOP\n",
         "Error in start address definition, defaulting to $008000",
         {"Error in 1.1/1" + outOfRange},
         "[$008000-$008001]",
         Bytes("EA")},
        {"ORG negative",
         " ORG -1\n NOP\n",
         "Error in start address definition, defaulting to $008000",
         {"Error in 1.1/1" + outOfRange},
         "[$008000-$008001]",
         Bytes("EA")},
        // The last address itself: nothing more fits behind it.
        {"start at the top",
         " ORG $FFFFFF\nLAST NOP\n",
         "Starting address defined as $FFFFFF",
         {"Error in 2.1/2" + outOfRange},
         "[$FFFFFF-$FFFFFF]",
         Bin{}},
        {"fill to the top",
         " ORG $FFFFF0\n DSB 15\n DB 1\nLAST NOP\n",
         "Starting address defined as $FFFFF0",
         {"Error in 3.1/3" + outOfRange, "Error in 4.1/4" + outOfRange},
         "[$FFFFF0-$FFFFFF]",
         Zeros(15)},
        {"instruction that fits",
         " ORG $FFFFFB\n LDA $123456\n",
         "Starting address defined as $FFFFFB",
         {},
         "[$FFFFFB-$FFFFFF]",
         Bytes("AF 56 34 12")},
        {"instruction that does not",
         " ORG $FFFFFC\n LDA $123456\n",
         "Starting address defined as $FFFFFC",
         {"Error in 2.1/2" + outOfRange},
         "[$FFFFFC-$FFFFFC]",
         Bin{}},
        // ORG, PAD, BASE and DSB that would leave the space move nothing.
        {"ORG beyond",
         " NOP\n ORG $1008000\n NOP\n",
         "Error in start address definition, defaulting to $008000",
         {"Error in 2.1/2" + outOfRange},
         "[$008000-$008002]",
         Bytes("EA EA")},
        {"PAD in bank $FF",
         " ORG $FF8000\n NOP\n PAD\n NOP\n",
         "Starting address defined as $FF8000",
         {"Error in 3.1/3" + outOfRange},
         "[$FF8000-$FF8002]",
         Bytes("EA EA")},
        {"BASE beyond",
         " NOP\n BASE $1000000\n NOP\n BASE 0-1\n",
         "No start address defined, defaulting to $008000",
         {"Error in 2.1/2" + outOfRange, "Error in 4.1/4" + outOfRange},
         "[$008000-$008002]",
         Bytes("EA EA")},
        {"DSB beyond",
         " ORG $FF8000\n DSB 32768\n DSB 32767\n",
         "Starting address defined as $FF8000",
         {"Error in 2.1/2" + outOfRange},
         "[$FF8000-$FFFFFF]",
         Zeros(32767)},
        // A BASE block's bytes lie in ROM from where it began: they too must
        // end within the space, whatever the block's own addresses are.
        {"BASE block at the top",
         " ORG $FFF000\n BASE $0000\n DSB 4095\n DB 1\n END\n",
         "Starting address defined as $FFF000",
         {"Error in 4.1/4" + outOfRange},
         "[$FFF000-$FFFFFF]",
         Zeros(4095)},
    };
    for (const WholeRun& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult r = Assemble(dir, c.source);
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string err = dir.Read("test.err");
        EXPECT_EQ(Lines(err)[2], c.startLine);
        for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), c.passLines) << "pass " << p;
        EXPECT_TRUE(HasLine(err, c.range)) << err;
        EXPECT_EQ(dir.ReadBytes("test.bin"), c.object);
    }
}

// A BASE block without END stays open into the next pass, as it always
// did; its addresses are those of the earlier pass, so the end of the
// space is not worked out through it: the later passes assemble unchanged.
TEST(AddressSpace, BlockLeftOpenByAnEarlierPassIsNotCheckedThrough) {
    TempDir dir;
    RunResult r = Assemble(dir, " ORG $8000\n NOP\n BASE $7E0000\n NOP\n");
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string err = dir.Read("test.err");
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), std::vector<std::string>{}) << "pass " << p;
    EXPECT_TRUE(HasLine(err, "[$008000-$7E0001]")) << err;
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA EA"));
}

// INCBIN of a file that would run past $FFFFFF copies nothing at all, in
// every pass, and the statements behind it keep their addresses.
TEST(AddressSpace, IncbinThatWouldLeaveTheSpaceCopiesNothing) {
    struct Case {
        const char* name;
        std::string start;
        std::uint64_t size;
        bool fits;
        std::string range;  // with the NOP behind the INCBIN
    } cases[] = {
        {"to the last address", "$FF8000", 32767, true, "[$FF8000-$FFFFFF]"},
        {"one bank from bank $FF", "$FF8000", 32768, false, "[$FF8000-$FF8001]"},
        {"9 MB from the start", "$008000", 9u << 20, false, "[$008000-$008001]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("big.bin", "");
        ASSERT_EQ(::truncate(dir.PathOf("big.bin").c_str(), static_cast<off_t>(c.size)), 0);
        RunResult r = Assemble(dir, " ORG " + c.start + "\n INCBIN big.bin\nNEXT NOP\n");
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string err = dir.Read("test.err");
        const std::vector<std::string> lines = c.fits
                                                   ? std::vector<std::string>{"Error in 3.1/3: Operand out of range"}
                                                   : std::vector<std::string>{"Error in 2.1/2: Operand out of range"};
        for (int p = 1; p <= 3; ++p) EXPECT_EQ(PassLines(err, p), lines) << "pass " << p;
        EXPECT_TRUE(HasLine(err, c.range)) << err;
        EXPECT_EQ(dir.ReadBytes("test.bin").size(), c.fits ? c.size : 1u);
    }
}

// The 2 GB sparse INCBIN of the report: refused, and the run's memory stays
// small (the file is never read, the image is built bank by bank).
TEST(AddressSpace, TwoGigabyteIncbinNeedsLittleMemory) {
    TempDir dir;
    dir.Write("huge.bin", "");
    ASSERT_EQ(::truncate(dir.PathOf("huge.bin").c_str(), off_t{2} << 30), 0);
    dir.Write("test.asm", " INCBIN huge.bin\n NOP\n");
    RunResult r = RunKobleInChild(dir, {"test.asm"}, [] {});
    ASSERT_EQ(r.status, 0) << r.errors;
    struct rusage usage {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 100 * 1024) << "KB";
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "[$008000-$008001]"));
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.PathOf("test.smc").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 512 + 32768);
}

// ---------------------------------------------------------------------------
// The test itself, on the LocationCounter and the BASE blocks open.
TEST_F(DirectiveTest, AdvanceFitsTheAddressSpace) {
    struct Case {
        std::int32_t location;
        std::int64_t advance;
        bool fits;
    } plain[] = {
        {0x008000, 0, true},
        {0xFFFFFF, 0, true},
        {0xFFFFFE, 1, true},
        {0xFFFFFF, 1, false},
        {0xFF8000, 0x7FFF, true},
        {0xFF8000, 0x8000, false},
        {0x008000, 0xFF7FFF, true},
        {0x008000, 0xFF8000, false},
        {0x008000, -1, true},
        {0x008000, -0x8001, false},
        {0x008000, std::int64_t{1} << 40, false},
        // The bank rule: an end in a lower half moves to its upper half.
        {0xFF7FF0, 0x10, true},
        {0xFEFFFF, 0x10000, true},
        {0xFEFFFF, 0x10001, false},
    };
    for (const Case& c : plain) {
        SCOPED_TRACE(std::to_string(c.location) + " + " + std::to_string(c.advance));
        ctx.location.LocationCounter = c.location;
        EXPECT_EQ(koble::AdvanceFits(ctx, c.advance), c.fits);
    }
    // Inside BASE blocks the counter runs freely from the base address, and
    // the ROM place of each enclosing block must stay in the space too.
    ctx.location.LocationCounter = 0xFFF000;
    ASSERT_EQ(Directive("BASE", "$0000"), 0);
    EXPECT_TRUE(koble::AdvanceFits(ctx, 0xFFF));
    EXPECT_FALSE(koble::AdvanceFits(ctx, 0x1000));
    // A block nested at $100 of the outer one, for $1000: its bytes lie at
    // $FFF100 onwards in ROM.
    ctx.location.LocationCounter = 0x100;
    ASSERT_EQ(Directive("BASE", "$1000"), 0);
    EXPECT_TRUE(koble::AdvanceFits(ctx, 0xEFF));
    EXPECT_FALSE(koble::AdvanceFits(ctx, 0xF00));  // fits both blocks' counters, not the ROM
    ctx.location.LocationCounter = 0x1000;
    ASSERT_EQ(Directive("BASE", "$FFFF00"), 0);
    EXPECT_TRUE(koble::AdvanceFits(ctx, 0xFF));
    EXPECT_FALSE(koble::AdvanceFits(ctx, 0x100));  // the innermost block's own counter
}

}  // namespace
}  // namespace koble_test
