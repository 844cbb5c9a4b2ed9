// A statement's remembered encoding is replayed only while everything its
// evaluations read holds its value, and the LocationCounter too when the
// encoder read it (a branch, an address beyond the first 64 KB).
#include <gtest/gtest.h>

#include <string>

#include "../encoder/encoder_harness.h"
#include "dispatch/dispatch.h"
#include "reuse/run_reuse.h"

namespace {

struct Round {
    std::int32_t locationCounter;
    std::int32_t x;       // the symbol X
    std::int32_t minus1;  // the anonymous level "-"
};

// The rounds change one thing at a time, so that a replay that misses a
// change shows: the LocationCounter alone, X alone (after a round in which
// only the LocationCounter moved and the statement was encoded again), the
// anonymous level alone.
constexpr Round kRounds[] = {
    {0x8000, 5, 0x8000},
    {0x8000, 5, 0x8000},
    {0x8001, 5, 0x8000},
    {0x8001, 0x1233, 0x8000},
    {0x8001, 0x1233, 0x8000},
    {0x8001, 0x1233, 0x7F00},
    {0x8002, 0xFE, 0x7F00},
    {0x8002, 0xFE, 0x7F00},
    // An address beyond the first 64 KB: its size depends on the bank of the LocationCounter.
    {0x18000, 0x12344, 0x7F00},
    {0x18000, 0x12344, 0x7F00},
    {0x8000, 0x12344, 0x7F00},
};

TEST(EncodingMemo, ReplaysOnlyWhileWhatItReadHolds) {
    const char* const statements[][2] = {
        {"LDA", "X+1"}, {"LDA", "X"}, {"BNE", "-"}, {"BRL", "X+$8000"}, {"MVN", "X&$FF,X+1&$FF"}, {"JMP", "X+1"},
    };
    for (const auto& statement : statements) {
        encoder_test::EncoderContext remembered;
        remembered.Define("X", 0);
        koble::RunReuse reuse(remembered.ctx, true);
        koble::RememberedStatement record;
        const koble::LookupResult found = koble::MnemonicLookup(statement[0]);
        koble::Statement stmt;
        stmt.mnemonic = statement[0];
        stmt.operand = statement[1];
        for (const Round& round : kRounds) {
            koble::Context& ctx = remembered.ctx;
            ctx.symbols.SymbolPool[0].value = round.x;
            ctx.symbols.MinusLabelTable[1] = round.minus1;
            ctx.location.LocationCounter = round.locationCounter;
            ctx.source.MnemonicIndex = found.row;
            ctx.output.StatementBytes.fill(0xEE);
            ctx.output.byteCount = 0;
            int code = 0;
            {
                koble::ReuseScope scope(ctx, reuse, record);
                code = koble::DispatchStatement(ctx, stmt, 0);
            }
            const std::string bytes = encoder_test::HexBytes(ctx.output.StatementBytes.data(), ctx.output.byteCount);

            encoder_test::EncoderContext fresh;
            fresh.Define("X", round.x);
            fresh.ctx.symbols.MinusLabelTable[1] = round.minus1;
            const encoder_test::Result want = fresh.Encode(statement[0], statement[1], round.locationCounter);
            const std::string what = std::string(statement[0]) + " " + statement[1] + " at " +
                                     std::to_string(round.locationCounter) + " X=" + std::to_string(round.x);
            EXPECT_EQ(code, want.code) << what;
            EXPECT_EQ(bytes, want.bytes) << what;
        }
        EXPECT_NE(record.memo & koble::RememberedStatement::kEncoding, 0u) << statement[0];
    }
}

}  // namespace
