// Where INCSRC and INCBIN find their files: as written first (the legacy
// lookup), then in the folder of the file holding the statement, the main
// source's folder and the -I folders in order, each with the DOS name rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "koble_test_support.h"

using koble_test::Bytes;
using koble_test::Lines;
using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(IncludeSearch, SourceInASubfolderFindsItsIncludesFromTheParentFolder) {
    TempDir dir;
    dir.Write("sub/main.asm", "        LDA #1\n        INCSRC part.asm\n        INCBIN data.bin\n        LDA #3\n");
    dir.Write("sub/part.asm", "        LDA #2\n");
    dir.WriteBytes("sub/data.bin", {1, 2, 3});
    auto r = RunKobleIn(dir, {"sub/main.asm"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(Contains(r.console, "\nErrors=0\n")) << r.console;
    EXPECT_EQ(dir.ReadBytes("sub/main.bin"), Bytes("A9 01 A9 02 01 02 03 A9 03"));
    // The ErrorListing names the included file as it was written.
    EXPECT_TRUE(Contains(dir.Read("sub/main.err"), "\n   PART.ASM - Lines: 1\n"));
}

TEST(IncludeSearch, LookupOrderFirstThatOpensWins) {
    // main.asm includes mid/m.asm (found from main's folder), which holds the
    // INCSRC and INCBIN looked for.
    const std::vector<std::string> places = {"", "src/mid/", "src/", "one/", "two/"};
    TempDir dir;
    dir.Write("src/main.asm", " INCSRC mid/m.asm\n DB $FF\n");
    dir.Write("src/mid/m.asm", " INCSRC x.asm\n INCBIN y.bin\n DB $EE\n");
    for (std::size_t i = 0; i < places.size(); ++i) {
        dir.Write(places[i] + "x.asm", " DB " + std::to_string(i + 1) + "\n");
        dir.WriteBytes(places[i] + "y.bin", {static_cast<std::uint8_t>(0x10 + i)});
    }
    const std::vector<std::string> args = {"-I", "one", "--include-dir=two", "src/main.asm"};
    for (std::size_t first = 0; first < places.size(); ++first) {
        auto r = RunKobleIn(dir, args);
        ASSERT_EQ(r.status, 0);
        EXPECT_TRUE(Contains(r.console, "\nErrors=0\n")) << first << r.console;
        const std::vector<std::uint8_t> expected = {static_cast<std::uint8_t>(first + 1),
                                                    static_cast<std::uint8_t>(0x10 + first), 0xEE, 0xFF};
        EXPECT_EQ(dir.ReadBytes("src/main.bin"), expected) << "found in '" << places[first] << "'";
        ::unlink(dir.PathOf(places[first] + "x.asm").c_str());
        ::unlink(dir.PathOf(places[first] + "y.bin").c_str());
    }
    // Found nowhere: the legacy errors, in every pass.
    auto r = RunKobleIn(dir, args);
    EXPECT_TRUE(Contains(r.console, "Error in 1.1/2: Unable to append source file\n")) << r.console;
    EXPECT_TRUE(Contains(r.console, "Error in 2.1/3: Unable to append binary file\n")) << r.console;
    EXPECT_TRUE(Contains(r.console, "\nErrors=2\n")) << r.console;
    EXPECT_EQ(dir.ReadBytes("src/main.bin"), Bytes("EE FF"));
}

TEST(IncludeSearch, EveryLookupUsesTheDosNameRules) {
    TempDir dir;
    dir.Write("game/Main.asm", " INCSRC Inc\\Part.ASM\n INCBIN 'gfx\\TILES.bin'\n");
    dir.Write("game/inc/part.asm", " DB 7\n");
    dir.WriteBytes("game/GFX/tiles.BIN", {8, 9});
    auto r = RunKobleIn(dir, {"-l", "-z", "GAME/MAIN"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(Contains(r.console, "\nErrors=0\n")) << r.console;
    EXPECT_EQ(dir.ReadBytes("game/MAIN.bin"), Bytes("07 08 09"));
    // Listing, ErrorListing and trace show the names as written (upper-cased unless quoted).
    EXPECT_TRUE(Contains(dir.Read("game/MAIN.err"), "   INC\\PART.ASM - Lines: 1\n"));
    EXPECT_TRUE(Contains(dir.Read("game/MAIN.lst"), "INCBIN    'gfx\\TILES.bin'"));
    EXPECT_TRUE(Contains(r.console, "      Fields: [] [INCSRC] [INC\\PART.ASM] []\n"));
}

TEST(IncludeSearch, AnAbsoluteNameIsOnlyOpenedAsWritten) {
    TempDir dir;
    dir.Write("lib/x.asm", " DB 1\n");
    auto r = koble_test::Assemble(dir, " INCSRC /no/such/folder/x.asm\n", {"-I", "lib"});
    EXPECT_TRUE(Contains(r.console, "Error in 1.1/1: Unable to append source file\n")) << r.console;
}

TEST(IncludeSearch, NestedFilesFindTheirIncludesNextToThemselves) {
    // Each file includes its neighbour by a name relative to itself; every
    // return opens the enclosing file again by the name it was found under.
    TempDir dir;
    dir.Write("a/main.asm", " DB 1\n INCSRC b/one.asm\n DB 5\n");
    dir.Write("a/b/one.asm", " DB 2\n INCSRC c/two.asm\n DB 4\n");
    dir.Write("a/b/c/two.asm", " DB 3\n");
    auto r = RunKobleIn(dir, {"a/main.asm"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    EXPECT_TRUE(Contains(r.console, "\nErrors=0\n")) << r.console;
    EXPECT_EQ(dir.ReadBytes("a/main.bin"), Bytes("01 02 03 04 05"));
    EXPECT_TRUE(Contains(dir.Read("a/main.err"), "   C/TWO.ASM - Lines: 1\n   B/ONE.ASM - Lines: 3\n"));
}

}  // namespace
