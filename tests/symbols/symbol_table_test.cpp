// The symbol pool: names cut to 18, creation order, the full pool, the
// name rule and the reservation at set-up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "symbols_fixture.h"

namespace koble_test {
namespace {

using koble::DefineSymbol;
using koble::FindSymbol;
using koble::IsValidSymbolName;

// The longest name made here for the pool, "SYM_8191", has 8 characters, so the cut to 18 never
// makes two of them equal.
std::string NthName(int n) { return "SYM_" + std::to_string(n); }

TEST_F(SymbolsTest, NamesAreSignificantToEighteenCharacters) {
    Define("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 7);
    ASSERT_EQ(ctx.symbols.SymbolCount, 1);
    EXPECT_EQ(koble::SymbolName(ctx.symbols.SymbolPool[0]), "ABCDEFGHIJKLMNOPQR");

    std::int32_t i = -1;
    EXPECT_TRUE(FindSymbol(ctx, "ABCDEFGHIJKLMNOPQR", i));
    EXPECT_EQ(i, 0);
    // The name looked up is cut as well: its first 18 characters equal the record's and the tail
    // is ignored.
    EXPECT_TRUE(FindSymbol(ctx, "ABCDEFGHIJKLMNOPQR_OTHER_TAIL", i));
    EXPECT_FALSE(FindSymbol(ctx, "ABCDEFGHIJKLMNOPQ", i));  // 17 characters: another name
    // Differs only in the 18th character, S for R, the last one that counts.
    EXPECT_FALSE(FindSymbol(ctx, "ABCDEFGHIJKLMNOPQS", i));
}

// A record takes its pass from ctx.run.pass at the moment of definition, so the pass is set before
// each Define; SetUp leaves it at Pass::One.
TEST_F(SymbolsTest, RecordsKeepCreationOrderAndPass) {
    ctx.run.pass = koble::Pass::Two;
    Define("B", 2);
    ctx.run.pass = koble::Pass::Three;
    Define("A", -5);
    const auto* pool = ctx.symbols.SymbolPool.get();
    EXPECT_EQ(koble::SymbolName(pool[0]), "B");
    EXPECT_EQ(pool[0].value, 2);
    EXPECT_EQ(pool[0].definedInPass, 2);
    EXPECT_EQ(koble::SymbolName(pool[1]), "A");
    EXPECT_EQ(pool[1].value, -5);
    EXPECT_EQ(pool[1].definedInPass, 3);
}

// Defining a name again adds a record and leaves the first in place; a lookup gives the lowest
// index, here 0 and not 2.
TEST_F(SymbolsTest, FindGivesTheFirstOfTwoRecords) {
    Define("DUP", 1);
    Define("OTHER", 2);
    Define("DUP", 3);
    ASSERT_EQ(ctx.symbols.SymbolCount, 3);
    std::int32_t i = -1;
    ASSERT_TRUE(FindSymbol(ctx, "DUP", i));
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(FindSymbol(ctx, "", i));
    EXPECT_FALSE(FindSymbol(ctx, "DU", i));
}

TEST_F(SymbolsTest, PoolHolds8192AndThenRefusesWithoutChange) {
    for (int n = 0; n < koble::SymbolPoolSize; ++n) ASSERT_EQ(DefineSymbol(ctx, NthName(n), n), 0) << n;
    EXPECT_EQ(ctx.symbols.SymbolCount, 8192);
    EXPECT_EQ(DefineSymbol(ctx, "ONE_TOO_MANY", 1), 1);
    // A name already in the table is refused too, since every definition needs a new record.
    EXPECT_EQ(DefineSymbol(ctx, NthName(5), 1), 1);
    EXPECT_EQ(ctx.symbols.SymbolCount, 8192);
    std::int32_t i = -1;
    EXPECT_FALSE(FindSymbol(ctx, "ONE_TOO_MANY", i));
    for (int n = 0; n < koble::SymbolPoolSize; n += 97) {
        ASSERT_TRUE(FindSymbol(ctx, NthName(n), i));
        EXPECT_EQ(i, n);
        EXPECT_EQ(ctx.symbols.SymbolPool[i].value, n);
    }
    // The stride of 97 ends at 84 * 97 = 8148, so the last record needs its own check.
    ASSERT_TRUE(FindSymbol(ctx, NthName(8191), i));
    EXPECT_EQ(i, 8191);
}

TEST_F(SymbolsTest, LookupFollowsAResetOfTheCount) {
    // Set-up resets SymbolCount; records past it are no longer in the table.
    Define("OLD", 1);
    Define("KEEP", 2);
    ctx.symbols.SymbolCount = 0;
    std::int32_t i = -1;
    EXPECT_FALSE(FindSymbol(ctx, "OLD", i));
    // Defined in the opposite order, so an index kept from before the reset would show: OLD moves
    // from 0 to 1, KEEP from 1 to 0.
    Define("KEEP", 3);
    Define("OLD", 4);
    ASSERT_TRUE(FindSymbol(ctx, "OLD", i));
    EXPECT_EQ(i, 1);
    ASSERT_TRUE(FindSymbol(ctx, "KEEP", i));
    EXPECT_EQ(i, 0);
}

TEST(SymbolNameRule, DigitsCapitalsAndUnderscoreOnly) {
    EXPECT_FALSE(IsValidSymbolName("MY.LABEL"));
    EXPECT_TRUE(IsValidSymbolName("1ST_LOOP"));
    EXPECT_TRUE(IsValidSymbolName(""));
    EXPECT_TRUE(IsValidSymbolName("_A9Z_"));
    EXPECT_FALSE(IsValidSymbolName("loop"));
    EXPECT_FALSE(IsValidSymbolName("A B"));
    EXPECT_FALSE(IsValidSymbolName("A-B"));
    // A byte outside ASCII, negative where char is signed; the escape ends at C4 because X is no
    // hexadecimal digit.
    EXPECT_FALSE(IsValidSymbolName("\xC4X"));
}

// Builds its own context because the fixture's SetUp has already reserved a pool and emptied the
// console.
TEST(SymbolPool, ReservationReportsMemoryAndRelease) {
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    ASSERT_EQ(koble::AllocateSymbolPool(ctx, 8192), 0);
    std::string text = console.str();
    ASSERT_EQ(text.rfind("Memory available: ", 0), 0u) << text;
    // 18 is the length of "Memory available: "; what follows must be digits and one line end.
    std::string digits = text.substr(18);
    ASSERT_FALSE(digits.empty());
    EXPECT_EQ(digits.back(), '\n');
    digits.pop_back();
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;
    EXPECT_GE(std::stoull(digits), 8192u * 24u);
    EXPECT_EQ(ctx.symbols.poolCapacity, 8192);
    EXPECT_NE(ctx.symbols.SymbolPool, nullptr);
    EXPECT_EQ(ctx.symbols.SymbolCount, 0);

    koble::ReleaseSymbolPool(ctx);
    EXPECT_EQ(ctx.symbols.SymbolPool, nullptr);
    EXPECT_EQ(DefineSymbol(ctx, "A", 1), 1);  // no pool: nothing can be defined
}

// After the label, stoull skips the blanks and stops before the unit; the figure is in kB, hence
// the factor 1024.
std::uint64_t VmSizeBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// In a child process: limit the address space to room bytes beyond what is
// in use now and report the reservation's result as the exit status.
[[noreturn]] void ReserveUnderLimit(std::uint64_t room) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = VmSizeBytes() + room;
    // Status 3 keeps a failed setrlimit apart from a refused reservation, which gives 1.
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    std::_Exit(koble::AllocateSymbolPool(ctx, 8192));
}

TEST(SymbolPoolDeathTest, TooLittleAddressSpaceFails) {
    // This style runs the test binary afresh for the child, rather than going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 100000 bytes are fewer than the 8192 * 24 = 196608 that the test above expects at least; the
    // empty pattern accepts any error output, so the status alone decides.
    EXPECT_EXIT(ReserveUnderLimit(100000), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace koble_test
