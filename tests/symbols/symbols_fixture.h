// A run context with a reserved symbol pool, for driving the symbols
// subsystem directly.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/context.h"
#include "symbols/symbol_table.h"

namespace koble_test {

class SymbolsTest : public ::testing::Test {
protected:
    SymbolsTest() : ctx(console, errors) {}

    void SetUp() override {
        ASSERT_EQ(koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize), 0);
        console.str("");
        ctx.run.pass = koble::Pass::One;
        ctx.location.LocationCounter = 0x8000;
    }
    void TearDown() override { koble::ReleaseSymbolPool(ctx); }

    void Define(const std::string& name, std::int32_t value) { ASSERT_EQ(koble::DefineSymbol(ctx, name, value), 0); }

    // The value of a symbol; fails the test when it is not defined.
    std::int32_t ValueOf(const std::string& name) {
        std::int32_t i = -1;
        if (!koble::FindSymbol(ctx, name, i)) {
            ADD_FAILURE() << name << " is not defined";
            return 0;
        }
        return ctx.symbols.SymbolPool[i].value;
    }
    bool Defined(const std::string& name) {
        std::int32_t i = -1;
        return koble::FindSymbol(ctx, name, i);
    }

    std::ostringstream console;
    std::ostringstream errors;
    koble::Context ctx;
};

}  // namespace koble_test
