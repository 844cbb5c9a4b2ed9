// A Context ready for calling the directive handlers one statement at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "directives/directives.h"
#include "koble_test_support.h"
#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace koble_test {

class DirectiveTest : public ::testing::Test {
protected:
    DirectiveTest() : ctx(console, errors) {
        AllocateSymbolPool(ctx, koble::SymbolPoolSize);
        ctx.run.pass = koble::Pass::One;
        ctx.location.LocationCounter = 0x008000;
    }
    ~DirectiveTest() override { koble::ReleaseSymbolPool(ctx); }

    // ASSERT_EQ returns from the function it stands in and so needs a void one, which a
    // constructor is not. A failed allocation is recorded, but the constructor goes on.
    static void AllocateSymbolPool(koble::Context& c, int n) { ASSERT_EQ(koble::AllocateSymbolPool(c, n), 0); }

    static koble::Statement Make(const std::string& mnemonic, const std::string& operand,
                                 const std::string& label = "") {
        koble::Statement s;
        s.label = label;
        s.mnemonic = mnemonic;
        s.operand = operand;
        return s;
    }

    // One directive statement as the statement dispatch hands it over.
    int Directive(const std::string& mnemonic, const std::string& operand, const std::string& label = "") {
        // StatementBytes is not reset here: what a test filled in, or an earlier statement stored,
        // stays behind the first byteCount bytes.
        ctx.output.byteCount = 0;
        ctx.output.DirectOutput = false;
        return koble::DispatchDirective(ctx, Make(mnemonic, operand, label));
    }

    int TableLine(const std::string& label, const std::string& mnemonic, const std::string& operand) {
        return koble::InterruptTableLine(ctx, Make(mnemonic, operand, label));
    }

    std::vector<std::uint8_t> StatementBytes() const {
        const auto n = static_cast<std::size_t>(ctx.output.byteCount);
        // Reservations can set byteCount far above 256, such as 131072 for DSD 32768, so the copy
        // is cut at 256.
        return {ctx.output.StatementBytes.begin(), ctx.output.StatementBytes.begin() + std::min<std::size_t>(n, 256)};
    }

    // Pass 3 with the ObjectFile open in a scratch folder.
    void StartPass3() {
        ctx.run.pass = koble::Pass::Three;
        objectFile.Create(dir.PathOf("test.bin"));
        ctx.files.objectFile = &objectFile;
    }
    std::vector<std::uint8_t> ObjectBytes() {
        // Detached from ctx and closed before the file is read back, so StartPass3 has to come
        // first and directives called later no longer see the file.
        ctx.files.objectFile = nullptr;
        objectFile.Close();
        return dir.ReadBytes("test.bin");
    }

    // ctx is built with these two streams, so they are declared before it and outlive it.
    std::ostringstream console;
    std::ostringstream errors;
    TempDir dir;
    koble::OutputFile objectFile;
    koble::Context ctx;
};

}  // namespace koble_test
