// A statement's remembered record speeds up its lookups but never changes
// what FindSymbol answers: the first record of the name.
#include <gtest/gtest.h>

#include <sstream>

#include "core/context.h"
#include "symbols/symbol_table.h"

namespace {

TEST(LookupHint, RememberedRecordNeverChangesTheAnswer) {
    std::ostringstream out, err;
    koble::Context ctx(out, err);
    ASSERT_EQ(koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize), 0);
    ctx.run.pass = koble::Pass::One;
    ASSERT_EQ(koble::DefineSymbol(ctx, "ALPHA", 1), 0);
    ASSERT_EQ(koble::DefineSymbol(ctx, "BETA", 2), 0);
    ASSERT_EQ(koble::DefineSymbol(ctx, "ABCDEFGHIJKLMNOPQRSTU", 3), 0);

    std::int16_t hint = -1;
    std::int32_t i = -1;
    ASSERT_TRUE(koble::FindSymbol(ctx, "BETA", i, &hint));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(hint, 1);
    // Another name: the remembered record does not carry it.
    ASSERT_TRUE(koble::FindSymbol(ctx, "ALPHA", i, &hint));
    EXPECT_EQ(i, 0);
    EXPECT_EQ(hint, 0);
    // Names are still compared by their first 18 characters.
    ASSERT_TRUE(koble::FindSymbol(ctx, "ABCDEFGHIJKLMNOPQRXYZ", i, &hint));
    EXPECT_EQ(i, 2);
    ASSERT_TRUE(koble::FindSymbol(ctx, "ABCDEFGHIJKLMNOPQR", i, &hint));
    EXPECT_EQ(i, 2);
    EXPECT_FALSE(koble::FindSymbol(ctx, "ABCDEFGHIJKLMNOPQ", i, &hint));
    EXPECT_FALSE(koble::FindSymbol(ctx, "GAMMA", i, &hint));
    // A stale or wild value is ignored.
    hint = 12345;  // past the records
    ASSERT_TRUE(koble::FindSymbol(ctx, "BETA", i, &hint));
    EXPECT_EQ(i, 1);
    koble::ReleaseSymbolPool(ctx);
}

}  // namespace
