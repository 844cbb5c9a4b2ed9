// The checking mode of the reuse: an encoding rule that reads state the memo
// does not record replays stale bytes in silence, and the checking mode stops
// the run at the first such statement. The rule here is a deliberately
// faulty one, handed the whole context as no real rule can be (the encoders
// are given a RuleInput, through which reading BaseDepth does not compile):
// the direct-page form of `LDA $12` made to depend on BaseDepth (which
// persists from pass to pass, so pass 2 sees another value than the pass
// that remembered the bytes).
#include <gtest/gtest.h>

#include <sstream>

#include "core/context.h"
#include "core/encode_observed.h"
#include "core/run_error.h"
#include "koble_test_support.h"
#include "reuse/run_reuse.h"
#include "symbols/symbol_table.h"

namespace {

int FaultyLda(koble::Context& ctx) {
    auto& bytes = ctx.output.StatementBytes;
    if (ctx.directives.BaseDepth == 0) {
        bytes[0] = 0xA5;  // LDA $12, direct page
        bytes[1] = 0x12;
        ctx.output.byteCount = 2;
    } else {
        bytes[0] = 0xAD;  // LDA $0012, absolute
        bytes[1] = 0x12;
        bytes[2] = 0x00;
        ctx.output.byteCount = 3;
    }
    return 0;
}

struct Encoded {
    int byteCount;
    int firstByte;
};

// The same fault in an instruction without operand, whose encoding reads
// nothing and is kept in the statement's memo word itself.
int FaultyNop(koble::Context& ctx) {
    auto& bytes = ctx.output.StatementBytes;
    bytes[0] = 0xEA;
    bytes[1] = 0xEA;
    ctx.output.byteCount = ctx.directives.BaseDepth == 0 ? 1 : 2;
    return 0;
}

// Encodes the statement through the observer twice: once with BaseDepth 0
// (remembered), once with BaseDepth 1 (replayed, or worked out anew).
Encoded SecondEncoding(bool check, bool withOperand = true) {
    std::ostringstream out, err;
    koble::Context ctx(out, err);
    EXPECT_EQ(koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize), 0);
    koble::RunReuse reuse(ctx, true, check);
    koble::RememberedStatement record;
    koble::Statement stmt;
    stmt.mnemonic = withOperand ? "LDA" : "NOP";
    if (withOperand) stmt.operand = "$12";
    for (int depth = 0; depth < 2; ++depth) {
        ctx.directives.BaseDepth = depth;
        ctx.output.byteCount = 0;
        koble::ReuseScope scope(ctx, reuse, record);
        koble::EncodeObserved(ctx, stmt, [&] { return withOperand ? FaultyLda(ctx) : FaultyNop(ctx); });
    }
    const Encoded e{ctx.output.byteCount, ctx.output.StatementBytes[0]};
    koble::ReleaseSymbolPool(ctx);
    return e;
}

TEST(ReplayCheck, StaleEncodingIsReplayedSilentlyWithoutIt) {
    const Encoded e = SecondEncoding(false);
    EXPECT_EQ(e.byteCount, 2);  // the stale direct-page form
    EXPECT_EQ(e.firstByte, 0xA5);
}

TEST(ReplayCheck, StaleEncodingStopsTheRunUnderIt) {
    try {
        SecondEncoding(true);
        FAIL() << "the difference went unnoticed";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.whatFailed, "replay check");
        EXPECT_NE(e.reason.find("A5 12 (2 bytes)"), std::string::npos) << e.reason;
        EXPECT_NE(e.reason.find("AD 12 00 (3 bytes)"), std::string::npos) << e.reason;
    }
}

TEST(ReplayCheck, StaleEncodingWithoutOperandIsReplayedAndCaught) {
    const Encoded silent = SecondEncoding(false, false);
    EXPECT_EQ(silent.byteCount, 1);  // the stale one-byte form, from the memo word
    try {
        SecondEncoding(true, false);
        FAIL() << "the difference went unnoticed";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.whatFailed, "replay check");
        EXPECT_NE(e.reason.find("EA (1 bytes)"), std::string::npos) << e.reason;
        EXPECT_NE(e.reason.find("EA EA (2 bytes)"), std::string::npos) << e.reason;
    }
}

// With the real rules the checking mode finds nothing: whole runs give what
// they give without it, on sources that replay encodings, evaluations and
// whole statements (the four-line BASE source among them).
TEST(ReplayCheck, RealRulesPassTheCheck) {
    const char* sources[] = {
        " ORG $8000\n LDA $12\n BASE $2000\n NOP\n",
        " ORG $8000\nL1 LDA L2+1\n LDX #L2-L1\n BRA L1\n DW L2*2,L1\nL2 NOP\n JSR L1\n BASE $7E0000\n LDA L2\n END\n",
        " ORG $8000\n-  DEX\n BNE -\n BEQ +\n LDA (L3+2),Y\n+ RTS\nL3 = $1234\n DB <L3,>L3\n",
        // Encodings that read nothing, kept in the memo word, before and after a size change.
        " ORG $8000\n NOP\n DB 1,2,3\n LDA #$12\n LDA L4\n CLC\n XCE\n DB 4\n DEC\nL4 = $123456\n TAX\n",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        koble_test::TempDir plain, checked;
        plain.Write("t.asm", source);
        checked.Write("t.asm", source);
        koble::RunEnvironment env;
        env.checkReplays = true;
        const koble_test::RunResult a = koble_test::RunKobleIn(plain, {"-l", "t.asm"});
        const koble_test::RunResult b = koble_test::RunKobleWithEnvironment(checked.Path(), {"-l", "t.asm"}, env);
        EXPECT_EQ(b.status, 0) << b.errors;
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(a.errors, b.errors);
        EXPECT_EQ(plain.ReadBytes("t.bin"), checked.ReadBytes("t.bin"));
        EXPECT_EQ(plain.Read("t.lst"), checked.Read("t.lst"));
    }
}

}  // namespace
