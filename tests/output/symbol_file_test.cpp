// The symbol file written from a prepared SymbolPool, compared line by line
// with expected files written by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "koble_test_support.h"
#include "output/symbol_file.h"
#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace {

using koble_test::Lines;
using koble_test::TempDir;

// Read in binary so that line ends reach the comparison unchanged. A file that cannot be opened
// fails the test but does not stop it: the caller then compares against empty text.
std::string ExpectedFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/tests/output/expected/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SymbolFileTest : public ::testing::Test {
protected:
    SymbolFileTest() : ctx(console, errors) {
        ctx.run.symbolFileName = dir.PathOf("test.sym");
        ctx.symbols.SymbolPool = koble::MakeSymbolRecords(koble::SymbolPoolSize);
        ctx.symbols.poolCapacity = koble::SymbolPoolSize;
    }

    // Appends at index SymbolCount and raises the count, so records lie in call order. Nothing
    // checks the bounds here: the pool needs a spare record and the name must fit in r.name.
    void Add(const std::string& name, std::int32_t value) {
        koble::SymbolRecord& r = ctx.symbols.SymbolPool[static_cast<std::size_t>(ctx.symbols.SymbolCount++)];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.name, name.data(), name.size());
        // The length is stored apart because the copy above takes only the name's characters,
        // without a terminator.
        r.nameLength = static_cast<std::uint8_t>(name.size());
        r.definedInPass = 3;
        r.value = value;
    }

    std::string Written() { return dir.Read("test.sym"); }

    TempDir dir;
    // Both streams are declared before ctx, as the constructor hands them to it: members are built
    // in this order and destroyed in reverse.
    std::ostringstream console;
    std::ostringstream errors;
    koble::Context ctx;
};

TEST_F(SymbolFileTest, ValueLinesInPoolOrder) {
    ctx.run.mainSourceName = "test.asm";
    Add("START", 0x008000);
    Add("MINUS_ONE", -1);
    Add("ABCDEFGHIJKLMNOPQR", 0x1234);
    Add("BIG", 0x12345678);
    // The one 32-bit value whose negation does not fit in 32 bits.
    Add("LOWEST", INT32_MIN);
    Add("Z", 0);
    koble::WriteSymbolFile(ctx);
    std::string written = Written();
    EXPECT_EQ(Lines(written), Lines(ExpectedFile("edge_cases.sym")));
    EXPECT_EQ(written, ExpectedFile("edge_cases.sym"));  // LF line ends, nothing more
}

TEST_F(SymbolFileTest, NoSymbols) {
    ctx.run.mainSourceName = "empty.asm";
    koble::WriteSymbolFile(ctx);
    EXPECT_EQ(Written(), ExpectedFile("no_symbols.sym"));
}

TEST_F(SymbolFileTest, HeaderUpperCasesTheSourceNameOutsideQuotes) {
    // An apostrophe turns the upper-casing off and the next one turns it on again: in it's'.asm
    // only the s between the two stays as written, while in it's.asm everything after the lone one
    // does.
    const std::pair<const char*, const char*> cases[] = {
        {"game.asm", "0 Symbols use for GAME.ASM"},
        {"src/demo.old.asm", "0 Symbols use for SRC/DEMO.OLD.ASM"},
        {"it's.asm", "0 Symbols use for IT's.asm"},
        {"it's'.asm", "0 Symbols use for IT's'.ASM"},
    };
    for (const auto& [name, header] : cases) {
        SCOPED_TRACE(name);
        ctx.run.mainSourceName = name;
        koble::WriteSymbolFile(ctx);
        std::vector<std::string> lines = Lines(Written());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], header);
    }
}

TEST_F(SymbolFileTest, CountAboveTheReservedPoolListsOnlyReservedRecords) {
    ctx.run.mainSourceName = "test.asm";
    ctx.symbols.SymbolPool = koble::MakeSymbolRecords(2);
    ctx.symbols.poolCapacity = 2;
    Add("A", 1);
    Add("B", 2);
    // Set after the Add calls, which use the count as their index. The header then reports 5,
    // while the listing stops at the capacity of 2.
    ctx.symbols.SymbolCount = 5;
    koble::WriteSymbolFile(ctx);
    EXPECT_EQ(Lines(Written()),
              (std::vector<std::string>{"5 Symbols use for TEST.ASM", "", "A                  = $000001 ; 1",
                                        "B                  = $000002 ; 2", ""}));
}

TEST_F(SymbolFileTest, ExistingFileIsReplaced) {
    // Long old contents, so that a tail left behind by writing without truncating would show.
    dir.Write("test.sym", std::string(5000, 'x'));
    ctx.run.mainSourceName = "empty.asm";
    koble::WriteSymbolFile(ctx);
    EXPECT_EQ(Written(), ExpectedFile("no_symbols.sym"));
}

TEST_F(SymbolFileTest, SymbolFileThatCannotBeCreatedIsRunTimeError) {
    ctx.run.mainSourceName = "test.asm";
    // A file inside test.sym makes that name a folder, so no file can be created under it.
    dir.Write("test.sym/inside", "");
    try {
        koble::WriteSymbolFile(ctx);
        // Reached only when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "no error";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.whatFailed, "create");
        EXPECT_EQ(e.fileName, dir.PathOf("test.sym"));
    }
}

}  // namespace
