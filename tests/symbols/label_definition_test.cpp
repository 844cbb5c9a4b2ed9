// ProcessLabelField driven directly on a context: codes, symbols, the
// anonymous tables, MnemonicIndex and whether the statement ends.
#include <gtest/gtest.h>

#include <string>

#include "symbols/label_definition.h"
#include "symbols_fixture.h"

namespace koble_test {
namespace {

// Calls ProcessLabelField on hand-made statements and checks what it returns, what it stores in
// the context and what it changes in the statement. Run builds the statement and sets
// MnemonicIndex beforehand, then copies the outcome into a LabelResult; StartPass moves the same
// context on to another pass. Symbols and anonymous tables survive between calls within a test, so
// the order of the Run calls matters: a later call meets the names that earlier ones defined.
constexpr std::int16_t kSomeRow = 42;  // stands for the row the splitter found

// The starting code of -1 is none of the codes expected here. stmt is the statement after the
// call, so tests can see a label that was cleared or an operand that was replaced.
struct LabelResult {
    int code = -1;
    bool endStatement = false;
    std::int16_t mnemonicIndex = 0;
    koble::Statement stmt;
};

class LabelTest : public SymbolsTest {
protected:
    LabelResult Run(const std::string& label, const std::string& mnemonic = "", const std::string& operand = "") {
        LabelResult r;
        r.stmt.label = label;
        r.stmt.mnemonic = mnemonic;
        r.stmt.operand = operand;
        // A statement without a mnemonic starts with MnemonicNone, any other with kSomeRow, so a
        // test can tell an index that was kept from one that was cleared.
        ctx.source.MnemonicIndex = mnemonic.empty() ? koble::MnemonicNone : kSomeRow;
        r.endStatement = false;
        r.code = koble::ProcessLabelField(ctx, r.stmt, r.endStatement);
        r.mnemonicIndex = ctx.source.MnemonicIndex;
        return r;
    }
    // Resets the location counter but leaves the symbols alone, so names from the previous pass
    // are still known, as forward references need.
    void StartPass(int pass) {
        ctx.run.pass = static_cast<koble::Pass>(pass);
        ctx.location.LocationCounter = 0x8000;
    }
};

TEST_F(LabelTest, LabelAloneAndStarConstantsTakeTheLocationCounter) {
    struct Case {
        const char* mnemonic;
        const char* operand;
        const char* operandAfter;
    };
    // The "*" operand is replaced by the address as decimal text: 0x8105 is 33029.
    const Case cases[] = {{"", "", ""}, {"EQU", "*", "33029"}, {"=", "*", "33029"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mnemonic ") + c.mnemonic);
        // Each case needs an empty pool, or the second START in the same pass would be a
        // redefinition and return 101 instead of 0.
        koble::ReleaseSymbolPool(ctx);
        ASSERT_EQ(koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize), 0);
        ctx.location.LocationCounter = 0x8105;
        LabelResult r = Run("START", c.mnemonic, c.operand);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.endStatement);
        EXPECT_EQ(r.mnemonicIndex, koble::MnemonicNone);
        EXPECT_EQ(ValueOf("START"), 0x8105);
        EXPECT_EQ(r.stmt.operand.str(), c.operandAfter);
        EXPECT_EQ(r.stmt.label.str(), "START");
    }
}

TEST_F(LabelTest, StarInsideAnExpressionIsMultiplication) {
    // Only a lone "*" was the location counter above. Here the evaluator finds an operator with
    // nothing before it, so the new symbol gets 0 and the operand text stays as it was.
    LabelResult r = Run("OFFSET", "=", "*+2");
    EXPECT_EQ(r.code, 0);  // new symbol: the failure stays silent
    EXPECT_EQ(ValueOf("OFFSET"), 0);
    EXPECT_EQ(r.stmt.operand.str(), "*+2");
}

TEST_F(LabelTest, LabelBeforeAnInstructionGoesOnToTheDispatch) {
    LabelResult r = Run("LOOP", "NOP", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.endStatement);
    EXPECT_EQ(r.mnemonicIndex, kSomeRow);
    EXPECT_EQ(ValueOf("LOOP"), 0x8000);
    // Slot 0 holds the first symbol created, and it records the pass that defined it.
    EXPECT_EQ(ctx.symbols.SymbolPool[0].definedInPass, 1);
}

// COUNT is created once and lives through the loop. Its second definition returns 101 in pass 1
// but 0 in passes 2 and 3, and the newer value is stored each time, with or without the code.
TEST_F(LabelTest, ConstantRedefinedReports101OnlyInTheSamePass) {
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        StartPass(pass);
        LabelResult first = Run("COUNT", "=", "5");
        EXPECT_EQ(first.code, 0);
        EXPECT_EQ(ValueOf("COUNT"), 5);
        LabelResult second = Run("COUNT", "EQU", "6");
        EXPECT_EQ(second.code, pass == 1 ? 101 : 0);
        EXPECT_TRUE(second.endStatement);
        EXPECT_EQ(ValueOf("COUNT"), 6);
        EXPECT_EQ(ctx.symbols.SymbolCount, 1);
    }
}

TEST_F(LabelTest, LabelDefinedTwiceTakesEachAddressInTurn) {
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        StartPass(pass);
        EXPECT_EQ(Run("TWICE", "NOP").code, 0);
        EXPECT_EQ(ValueOf("TWICE"), 0x8000);
        // A different address for the second definition shows that it replaces the first, so code
        // between the two sees 0x8000 and code after them 0x8010.
        ctx.location.LocationCounter = 0x8010;
        LabelResult second = Run("TWICE", "NOP");
        EXPECT_EQ(second.code, pass == 1 ? 101 : 0);
        EXPECT_FALSE(second.endStatement);
        EXPECT_EQ(ValueOf("TWICE"), 0x8010);
    }
}

// In pass 1 END_ADDR is unknown when SIZE is evaluated, so SIZE is 0 without an error. Pass 2
// still has END_ADDR from pass 1, and 0x8040-0x8000 gives 0x40.
TEST_F(LabelTest, ForwardReferencedConstantIsSilentInPassOne) {
    StartPass(1);
    EXPECT_EQ(Run("START").code, 0);
    LabelResult size = Run("SIZE", "=", "END_ADDR-START");
    EXPECT_EQ(size.code, 0);
    EXPECT_EQ(ValueOf("SIZE"), 0);
    ctx.location.LocationCounter = 0x8040;
    EXPECT_EQ(Run("END_ADDR").code, 0);

    StartPass(2);
    EXPECT_EQ(Run("START").code, 0);
    EXPECT_EQ(Run("SIZE", "=", "END_ADDR-START").code, 0);
    EXPECT_EQ(ValueOf("SIZE"), 0x40);
}

// The same failure is silent for a new symbol in pass 1 and gives 102 once the symbol is known, in
// later passes or later in pass 1.
TEST_F(LabelTest, ConstantThatNeverEvaluatesReportsBadOperandFromPassTwo) {
    StartPass(1);
    EXPECT_EQ(Run("X", "=", "UNDEFINED_NAME").code, 0);
    EXPECT_EQ(ValueOf("X"), 0);
    for (int pass = 2; pass <= 3; ++pass) {
        StartPass(pass);
        EXPECT_EQ(Run("X", "=", "UNDEFINED_NAME").code, 102);
        EXPECT_EQ(ValueOf("X"), 0);
    }
    // A failing expression sets a known value to 0 and replaces a 101.
    StartPass(1);
    EXPECT_EQ(Run("Y", "=", "7").code, 0);
    LabelResult again = Run("Y", "=", "(1");
    EXPECT_EQ(again.code, 102);
    EXPECT_EQ(ValueOf("Y"), 0);
    EXPECT_EQ(ctx.symbols.SymbolCount, 2);
}

TEST_F(LabelTest, InvalidNameIsDropped) {
    LabelResult nop = Run("MY.LABEL", "NOP");
    EXPECT_EQ(nop.code, 103);
    EXPECT_FALSE(nop.endStatement);  // the NOP is still assembled
    EXPECT_EQ(nop.mnemonicIndex, kSomeRow);
    // The name is emptied in the statement itself, while the mnemonic keeps its row.
    EXPECT_TRUE(nop.stmt.label.empty());

    for (const char* m : {"EQU", "="}) {
        SCOPED_TRACE(m);
        LabelResult eq = Run("MY.LABEL", m, "5");
        EXPECT_EQ(eq.code, 103);
        EXPECT_TRUE(eq.endStatement);
        EXPECT_TRUE(eq.stmt.label.empty());
    }
    LabelResult alone = Run("MY.LABEL");
    EXPECT_EQ(alone.code, 103);
    EXPECT_TRUE(alone.endStatement);
    EXPECT_EQ(ctx.symbols.SymbolCount, 0);
    // The part before the dot must not be stored as a name of its own either.
    EXPECT_FALSE(Defined("MY"));
}

TEST_F(LabelTest, EmptyLabelDoesNothing) {
    LabelResult r = Run("", "NOP");
    EXPECT_EQ(r.code, 0);
    EXPECT_FALSE(r.endStatement);
    EXPECT_EQ(r.mnemonicIndex, kSomeRow);
    EXPECT_EQ(ctx.symbols.SymbolCount, 0);
}

TEST_F(LabelTest, AnonymousLabelsSetTheirLevel) {
    struct Case {
        std::string label;
        bool minus;
        int level;
    };
    // The level is the length of the leading run of one sign, at most 16: 20 minus signs give 16,
    // and "+-" is level 1 of the plus table because the run ends at the minus.
    const Case cases[] = {
        {"-", true, 1},  {"---", true, 3}, {std::string(20, '-'), true, 16},  {"-X", true, 1},
        {"+", false, 1}, {"++", false, 2}, {std::string(17, '+'), false, 16}, {"+-", false, 1},
    };
    std::int32_t location = 0x8100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case gets an address of its own, so an entry left by an earlier case, such as
        // level 1 set by "-" before "-X", cannot pass for a new one.
        ctx.location.LocationCounter = ++location;
        LabelResult r = Run(c.label, "NOP");
        EXPECT_EQ(r.code, 0);
        EXPECT_FALSE(r.endStatement);
        EXPECT_EQ(r.mnemonicIndex, kSomeRow);
        const auto& table = c.minus ? ctx.symbols.MinusLabelTable : ctx.symbols.PlusLabelTable;
        EXPECT_EQ(table[static_cast<std::size_t>(c.level)], location);
    }
    EXPECT_EQ(ctx.symbols.SymbolCount, 0);
    EXPECT_FALSE(Defined("X"));

    // "=" behind an anonymous label defines nothing here (the directive does nothing).
    LabelResult eq = Run("--", "=", "5");
    EXPECT_EQ(eq.code, 0);
    EXPECT_FALSE(eq.endStatement);
    // The entry takes the location counter, still that of the last case, and not the 5 of the
    // operand.
    EXPECT_EQ(ctx.symbols.MinusLabelTable[2], location);
    EXPECT_EQ(ctx.symbols.SymbolCount, 0);
}

TEST_F(LabelTest, FullPoolGives100AndOnlyAConstantEndsTheStatement) {
    // Fills the pool with S0 to S8191, so the next new name finds no slot.
    for (int n = 0; n < koble::SymbolPoolSize; ++n)
        ASSERT_EQ(koble::DefineSymbol(ctx, std::string("S").append(std::to_string(n)), n), 0);
    struct Case {
        const char* mnemonic;
        const char* operand;
        bool ends;  // no handler follows
    };
    // The code is 100 in all four cases; what differs is whether the statement goes on. An
    // instruction still goes to its handler, with or without an operand, while a constant or a
    // label alone ends there.
    for (const Case& c : {Case{"NOP", "5", false}, Case{"NOP", "", false}, Case{"=", "5", true}, Case{"", "", true}}) {
        SCOPED_TRACE(std::string(c.mnemonic) + " " + c.operand);
        LabelResult r = Run("NEWNAME", c.mnemonic, c.operand);
        EXPECT_EQ(r.code, 100);
        EXPECT_EQ(r.endStatement, c.ends);
        EXPECT_FALSE(Defined("NEWNAME"));
        EXPECT_EQ(ctx.symbols.SymbolCount, 8192);
    }
    // Existing names are still found and updated.
    StartPass(2);
    // Updating S17 takes no new slot, so a full pool does not stop it.
    EXPECT_EQ(Run("S17", "=", "3").code, 0);
    EXPECT_EQ(ValueOf("S17"), 3);
}

// The 26 letters are cut to A through R, which is exactly the second name. The second call
// therefore redefines the same symbol, returns 101 and moves it to 0x8002.
TEST_F(LabelTest, LongNamesMeetAtEighteenCharacters) {
    EXPECT_EQ(Run("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "NOP").code, 0);
    ctx.location.LocationCounter = 0x8002;
    EXPECT_EQ(Run("ABCDEFGHIJKLMNOPQR", "NOP").code, 101);
    EXPECT_EQ(ctx.symbols.SymbolCount, 1);
    EXPECT_EQ(ValueOf("ABCDEFGHIJKLMNOPQR"), 0x8002);
}

}  // namespace
}  // namespace koble_test
