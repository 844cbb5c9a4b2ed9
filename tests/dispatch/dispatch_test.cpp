// DispatchStatement: the row of the mnemonic field picks the encoder of its
// OpcodeClass or the directive dispatch; a statement without a row runs no
// handler, and the handler's code wins over the label's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "dispatch/dispatch.h"
#include "symbols/symbol_table.h"

namespace {

class Dispatch : public ::testing::Test {
protected:
    Dispatch() : ctx(console, errors) {
        EXPECT_EQ(koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize), 0);
        ctx.run.pass = koble::Pass::One;
        ctx.location.LocationCounter = 0x008000;
    }
    ~Dispatch() override { koble::ReleaseSymbolPool(ctx); }

    // The statement as the loop hands it over: its row looked up from the word.
    int Run(const std::string& mnemonic, const std::string& operand, int labelCode = 0) {
        koble::Statement s;
        s.mnemonic = mnemonic;
        s.operand = operand;
        ctx.source.MnemonicIndex = koble::MnemonicLookup(mnemonic).row;
        ctx.output.byteCount = 0;
        return koble::DispatchStatement(ctx, s, labelCode);
    }
    std::vector<int> Bytes() const {
        return {ctx.output.StatementBytes.begin(), ctx.output.StatementBytes.begin() + ctx.output.byteCount};
    }

    std::ostringstream console, errors;
    koble::Context ctx;
};

TEST_F(Dispatch, EachKindOfRowReachesItsHandler) {
    struct Case {
        const char* mnemonic;
        const char* operand;
        std::vector<int> bytes;
    };
    const Case cases[] = {
        {"NOP", "", {0xEA}},                   // implied
        {"LDA", "#$12", {0xA9, 0x12}},         // accumulator group
        {"LDX", "$1234", {0xAE, 0x34, 0x12}},  // load index
        {"JSL", "$018000", {0x22, 0x00, 0x80, 0x01}},
        {"MVN", "$01,$02", {0x54, 0x01, 0x02}},  // block move: the banks as written
        {"PEA", "$1234", {0xF4, 0x34, 0x12}},
        {"DB", "1,2", {0x01, 0x02}},  // a directive word: the directive dispatch
        {"DW", "$1234", {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mnemonic) + " " + c.operand);
        EXPECT_EQ(Run(c.mnemonic, c.operand), 0);
        EXPECT_EQ(Bytes(), c.bytes);
    }
}

TEST_F(Dispatch, NoRowRunsNoHandlerAndKeepsTheLabelsCode) {
    ctx.source.MnemonicIndex = koble::MnemonicNotFound;
    koble::Statement s;
    s.mnemonic = "FOO";
    EXPECT_EQ(koble::DispatchStatement(ctx, s, 7), 7);
    EXPECT_EQ(ctx.output.byteCount, 0);
    ctx.source.MnemonicIndex = koble::MnemonicNone;
    EXPECT_EQ(koble::DispatchStatement(ctx, koble::Statement{}, 0), 0);
    EXPECT_EQ(ctx.output.byteCount, 0);
}

TEST_F(Dispatch, TheHandlersCodeWinsOverTheLabels) {
    // A handler error replaces the label's code; a clean handler keeps it.
    EXPECT_EQ(Run("LDA", "#$10000", 3), koble::ErrorCode::OperandOutOfRange);
    EXPECT_EQ(Run("NOP", "", 3), 3);
}

}  // namespace
