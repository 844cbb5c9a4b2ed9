// --warnings: each warning fires on its fixture, in the GNU form on standard
// error only, can be switched off by its name, and is silent on the example.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "koble_test_support.h"
#include "symbols/number_reading.h"
#include "toolchain/width_tracker.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

// One row of the table in Fixtures(). RunFixture writes the files and runs the assembler, and the
// test compares what comes back. The rows are brace-initialised in member order, so moving a
// member or adding one in the middle shifts the values of every row.
struct Fixture {
    // Written without the -W that the messages show, because the test joins it to "no-" to build
    // the option that switches the warning off.
    const char* warning;             // its name
    // A flat list of pairs: the self-include row holds four strings, which make test.asm and
    // b.asm. The first name is passed to the assembler and also gives the base name of the
    // outputs.
    std::vector<std::string> files;  // name, contents, name, contents, ...; the first is assembled
    // Case counts here: the unknown-option row passes both -L and -l, and its expected text names
    // -L but not -l.
    std::vector<std::string> args;   // before the source name
    // Compared as a whole, so the order of the lines, the notes and the columns all count, and a
    // second kind of warning on the same source would fail the row.
    std::string expected;            // standard error
};

// Addresses in the expected texts follow from the code sizes, so an edit to a source moves them.
// In the far-call row, JSR FAR assembles as a four-byte JSL at $008000, two more JSLs follow at
// $008004 and $008008, and RTS takes $00800C, which puts NEAR at $00800D. In the header-overlap
// row, four words from $00FFBC end at $00FFC3, so 4 of the 8 bytes lie at or above $00FFC0.
const std::vector<Fixture>& Fixtures() {
    // The long-line row tests both sides of the limit. " DB 1 ;" is 7 characters: with 253 more
    // the line has 260 and loses 5, with 248 it has exactly 255 and gives no warning, and with 249
    // it has 256 and loses 1, which also checks the singular wording. The first two lines end in
    // CR LF, and the CR is not counted.
    static const std::vector<Fixture> fixtures = {
        {"long-line",
         {"test.asm", " DB 1 ;" + std::string(253, 'x') + "\r\n DB 2 ;" + std::string(248, 'y') + "\r\n DB 3 ;" +
                          std::string(249, 'z') + "\n"},
         {},
         "test.asm:1:256: warning: the line is longer than 255 characters: the last 5 characters are dropped "
         "[-Wlong-line]\n"
         "test.asm:3:256: warning: the line is longer than 255 characters: the last 1 character is dropped "
         "[-Wlong-line]\n"},
        {"number",
         {"test.asm",
          " LDA #12Z\n DD $80000000+1\n LDA #^LABEL\n LDA #$1G\n DD $123456789\n LDA #'ABC'\n"
          " DB 3000000000\n DD $FFFFFFFF\n DB 'ABC',1\n LDA $12,X\n"},
         {},
         "test.asm:1:2: warning: number '12Z' reads as 0: 'Z' is not a decimal digit [-Wnumber]\n"
         "test.asm:2:2: warning: number '$80000000' reads as 0 next to an operator or inside parentheses [-Wnumber]\n"
         "test.asm:3:2: warning: '^LABEL' reads as 0: '^' begins no number, symbol or operator [-Wnumber]\n"
         "test.asm:4:2: warning: number '$1G' reads as $10: 'G' is not a hexadecimal digit and counts as 0 "
         "[-Wnumber]\n"
         "test.asm:5:2: warning: number '$123456789' has more than 32 bits and wraps to $23456789 [-Wnumber]\n"
         "test.asm:6:2: warning: character constant 'ABC' reads only its first two characters, 'AB'; the rest is "
         "dropped [-Wnumber]\n"
         "test.asm:7:2: warning: number '3000000000' reads as 0: it is above 2147483647 [-Wnumber]\n"},
        {"byte-order-mark",
         {"test.asm", " INCSRC part.asm\n", "part.asm", "\xEF\xBB\xBF NOP\n"},
         {},
         "part.asm:1:1: warning: the file begins with a UTF-8 byte-order mark, whose 3 bytes are read as text of the "
         "first line [-Wbyte-order-mark]\n"},
        {"unknown-option",
         {"test.asm", " NOP\n"},
         {"-x", "-L", "/q", "-l"},
         "koble: warning: unknown option '-x' is ignored [-Wunknown-option]\n"
         "koble: warning: unknown option '-L' is ignored [-Wunknown-option]\n"
         "koble: warning: unknown option '/q' is ignored [-Wunknown-option]\n"},
        {"empty-base-name",
         {".asm", " NOP\n"},
         {},
         "koble: warning: the output base name of '.asm' is empty: the outputs are named '.bin', '.smc', '.err' "
         "[-Wempty-base-name]\n"},
        {"self-include",
         {"test.asm", " NOP\n INCSRC test.asm\n INCSRC b.asm\n", "b.asm", " INCSRC TEST.ASM\n"},
         {},
         "test.asm:2:2: warning: 'test.asm' includes itself (it is being read already): the nesting goes on to 8 "
         "levels and ends with \"Unable to append source file\" [-Wself-include]\n"
         "b.asm:1:2: warning: 'test.asm' includes itself (it is being read already): the nesting goes on to 8 levels "
         "and ends with \"Unable to append source file\" [-Wself-include]\n"},
        {"register-width",
         {"test.asm",
          "        REP #$20\n"
          "        LDA #$E0\n"
          "        LDA.W #$E0\n"
          "        SEP #$30\n"
          "        LDX #$1234\n"
          "        LDY #$12\n"
          "        JSR SUB\n"
          "        RTS\n"
          "SUB     LDA #$1234\n"
          "        REP #$10\n"
          "        LDX #5\n"
          "        JSL FAR\n"
          "FAR     CPX #1\n"
          "        RTI\n"},
         {},
         // The widths reach SUB from its call site and FAR from the JSL.
         "test.asm:2:9: warning: one-byte immediate while the accumulator is 16 bits wide (REP #$20 at test.asm:1): "
         "the processor reads one byte more; write LDA.W, or SEP #$20 before it [-Wregister-width]\n"
         "test.asm:1:9: note: REP #$20 makes the accumulator 16 bits wide\n"
         "test.asm:5:9: warning: two-byte immediate while the index registers are 8 bits wide (SEP #$30 at "
         "test.asm:4): the processor reads one byte less; write LDX.B if the value fits in a byte, or REP #$10 "
         "before it [-Wregister-width]\n"
         "test.asm:4:9: note: SEP #$30 makes the index registers 8 bits wide\n"
         "test.asm:9:1: warning: two-byte immediate while the accumulator is 8 bits wide (SEP #$30 at test.asm:4): "
         "the processor reads one byte less; write LDA.B if the value fits in a byte, or REP #$20 before it "
         "[-Wregister-width]\n"
         "test.asm:4:9: note: SEP #$30 makes the accumulator 8 bits wide\n"
         "test.asm:11:9: warning: one-byte immediate while the index registers are 16 bits wide (REP #$10 at "
         "test.asm:10): the processor reads one byte more; write LDX.W, or SEP #$10 before it [-Wregister-width]\n"
         "test.asm:10:9: note: REP #$10 makes the index registers 16 bits wide\n"
         "test.asm:13:1: warning: one-byte immediate while the index registers are 16 bits wide (REP #$10 at "
         "test.asm:10): the processor reads one byte more; write CPX.W, or SEP #$10 before it [-Wregister-width]\n"
         "test.asm:10:9: note: REP #$10 makes the index registers 16 bits wide\n"},
        {"name-clash",
         {"test.asm",
          "PLAYER_SPRITE_TILE_A = $10\n"
          "PLAYER_SPRITE_TILE_B = $20\n"
          "        LDA PLAYER_SPRITE_TILE_A\n"
          "        LDA SCORE_COUNTER_HIGHEST+1\n"
          "SCORE_COUNTER_HIGH  = $40\n"
          "        LDA SCORE_COUNTER_HIGHEST\n"
          "SHORT_NAME = 1\n"},
         {},
         "test.asm:2:1: warning: 'PLAYER_SPRITE_TILE_B' and 'PLAYER_SPRITE_TILE_A' are one symbol, "
         "PLAYER_SPRITE_TILE: only the first 18 characters of a name count [-Wname-clash]\n"
         "test.asm:1:1: note: 'PLAYER_SPRITE_TILE_A' is here\n"
         "test.asm:5:1: warning: 'SCORE_COUNTER_HIGH' and 'SCORE_COUNTER_HIGHEST' are one symbol, SCORE_COUNTER_HIGH: "
         "only the first 18 characters of a name count [-Wname-clash]\n"
         "test.asm:4:9: note: 'SCORE_COUNTER_HIGHEST' is here\n"},
        {"header-overlap",
         {"test.asm",
          "        ORG $008000\n"
          "        RTS\n"
          "        ORG $00FFBC\n"
          "        DCW $1111,$2222,$3333,$4444\n"
          "        ORG $00FFEA\n"
          "        DCW $8000\n"
          "        INTERRUPTS\n"
          "NMI     = $8000\n"
          "        END\n"},
         {},
         // The zero fills of the ORGs are no object bytes of their own.
         "test.asm:4:9: warning: DCW $1111,$2222,$3333,$4444: 4 of its bytes ($00FFC0 to $00FFC3) are replaced by the "
         "ROM header in the .smc and .sfc images, which then differ from the .bin; keep $00FFC0 to $00FFFF free of "
         "code and data [-Wheader-overlap]\n"
         "test.asm:6:9: warning: DCW $8000: 2 of its bytes ($00FFEA to $00FFEB) are replaced by the interrupt vectors "
         "in the .smc and .sfc images, which then differ from the .bin; keep $00FFC0 to $00FFFF free of code and data "
         "[-Wheader-overlap]\n"},
        {"far-call",
         {"test.asm",
          "        ORG $008000\n"
          "MAIN    JSR FAR\n"
          "        JSL FARRTS\n"
          "        JSL FAR\n"
          "        RTS\n"
          "NEAR    RTS\n"
          "        ORG $018000\n"
          "FAR     JSR NEAR\n"
          "        RTL\n"
          "FARRTS  RTS\n"},
         {},
         "test.asm:2:1: warning: JSR FAR: FAR is at $018000, in another bank, so JSR assembles as JSL (22 00 80 01): "
         "FAR must return with RTL; write JSL FAR [-Wfar-call]\n"
         "test.asm:3:9: warning: JSL FARRTS: FARRTS returns with RTS (test.asm:10), which pulls two of the three bytes "
         "that JSL pushes; end it with RTL [-Wfar-call]\n"
         "test.asm:10:1: note: FARRTS returns here\n"
         "test.asm:8:1: warning: JSR NEAR: NEAR is at $00800D, but JSR from bank $01 reaches $01800D; write JSL NEAR "
         "(NEAR must then return with RTL) [-Wfar-call]\n"},
    };
    return fixtures;
}

// Runs one row in the given directory. The caller's options come first, then the row's own, then
// the source name: the unknown-option row becomes --warnings -x -L /q -l test.asm.
koble_test::RunResult RunFixture(const TempDir& dir, const Fixture& f, const std::vector<std::string>& extra) {
    // Steps by two over name and contents; the test on i + 1 keeps a name without contents from
    // reading past the end.
    for (std::size_t i = 0; i + 1 < f.files.size(); i += 2) dir.Write(f.files[i], f.files[i + 1]);
    std::vector<std::string> args = extra;
    args.insert(args.end(), f.args.begin(), f.args.end());
    args.push_back(f.files[0]);
    return RunKobleIn(dir, args);
}

// Runs each row three times: with all warnings, with its own switched off, and without the option.
// The exact comparisons also show that no other warning fires on the row's source.
TEST(Warnings, EachFiresOnItsFixtureAndOnlyThere) {
    for (const Fixture& f : Fixtures()) {
        // Each run gets its own directory, so the outputs of two runs can be compared afterwards
        // and no include file of an earlier row is left behind.
        TempDir dir, plain;
        auto r = RunFixture(dir, f, {"--warnings"});
        EXPECT_EQ(r.errors, f.expected) << f.warning;
        // Switched off by name, the others still on.
        TempDir off;
        // Empty output proves two things: the name switches its warning off, and the warnings
        // still on have nothing to say about this source.
        EXPECT_EQ(RunFixture(off, f, {"--warnings=no-" + std::string(f.warning)}).errors, "") << f.warning;
        // Never on the console or in the ErrorListing.
        // Unknown options are warned about without --warnings too.
        auto without = RunFixture(plain, f, {});
        // The name is made a std::string because comparing a const char* with a literal would
        // compare addresses, not text.
        EXPECT_EQ(without.errors, std::string(f.warning) == "unknown-option" ? f.expected : "") << f.warning;
        EXPECT_EQ(koble_test::MaskedMemoryLine(without.console), koble_test::MaskedMemoryLine(r.console)) << f.warning;
        // Cuts at the first dot: "test.asm" gives "test", while ".asm" gives an empty base, so the
        // files read below are ".err" and ".bin", as the empty-base-name warning says.
        const std::string base = f.files[0].substr(0, f.files[0].find('.'));
        // The listing and the object bytes must be equal with and without --warnings: the option
        // may report but not change what is assembled.
        EXPECT_EQ(plain.Read(base + ".err"), dir.Read(base + ".err")) << f.warning;
        EXPECT_EQ(plain.Read(base + ".bin"), dir.Read(base + ".bin")) << f.warning;
    }
}

// Covers the merge of two ways into one label. Falling through brings a 16-bit accumulator from
// REP #$20, the vector brings no known width, and together they must give unknown, on which no
// warning is based.
TEST(Warnings, AVectorsHandlerStartsWithUnknownWidths) {
    // Entered by the vector and by falling through, the handler's widths are
    // unknown; without the vector only the fall-through reaches it.
    const std::string code = "        REP #$20\n        LDA #$1234\nHANDLER LDA #1\n        RTI\n";
    // The two sources differ only in the INTERRUPTS block appended to the first, so the vector
    // alone accounts for the different result.
    TempDir withVector, without;
    auto r =
        koble_test::Assemble(withVector, code + "        INTERRUPTS\nNMI     = HANDLER\n        END\n", {"--warnings"});
    EXPECT_EQ(r.errors, "");
    r = koble_test::Assemble(without, code, {"--warnings"});
    EXPECT_EQ(r.errors,
              "test.asm:3:1: warning: one-byte immediate while the accumulator is 16 bits wide (REP #$20 at "
              "test.asm:1): the processor reads one byte more; write LDA.W, or SEP #$20 before it "
              "[-Wregister-width]\n"
              "test.asm:1:9: note: REP #$20 makes the accumulator 16 bits wide\n");
}

// Reads in binary mode, so that palette.bin and the line ends of the sources arrive unchanged. A
// file that cannot be opened gives an empty string, not a failure at this point.
std::string ExampleFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Guards against false alarms on real sources. With --strict an assembly error would also show in
// the status, so 0 says more here than in a run without it.
TEST(Warnings, SilentOnTheExamples) {
    for (const char* example : {"hello.asm", "bands.asm"}) {
        TempDir dir;
        // bands.asm includes these.
        for (const char* file : {"registers.inc", "palette.bin"}) dir.Write(file, ExampleFile(file));
        // The last argument names the source file, so messages and outputs carry the example's
        // name instead of test.asm.
        auto r = koble_test::Assemble(dir, ExampleFile(example), {"--warnings=error", "--strict", "-l", "-$"}, example);
        EXPECT_EQ(r.status, 0) << example;
        EXPECT_EQ(r.errors, "") << example;
        // The newlines on both sides make this match a whole line of the console.
        EXPECT_NE(r.console.find("\nErrors=0\n"), std::string::npos) << example;
    }
}

// Checks only how many problems are found; their wording is covered by the number row of
// Fixtures().
TEST(Warnings, NumberReadingOfSingleTexts) {
    struct Case {
        const char* text;
        std::size_t problems;
    };
    // The edge cases come in pairs: $FFFFFFFF alone is fine, but $80000000 inside parentheses is a
    // problem. $G0000000G has two bad digits and nine digits in all, yet counts once, whereas
    // 12Z+$1Q counts twice, once for each number.
    const Case cases[] = {
        {"$12", 0},         {"%1010", 0},      {"123", 0},     {"LABEL+2", 0}, {"'AB'", 0},
        {"$FFFFFFFF", 0},   {"-1", 0},         {"<$1234", 0},  {"(1+2)*3", 0}, {"A.MOD.4", 0},
        {"$12,X", 0},       {"[$12],Y", 0},    {"$", 1},       {"%", 1},       {"%102", 1},
        {"($80000000)", 1}, {"$G0000000G", 1}, {"1 SHL 2", 0}, {"12Z+$1Q", 2}, {"@X", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(koble::NumberReadingProblems(c.text).size(), c.problems) << c.text;
    // Quoted items of a data list are text, so 12Z and $$ are not read as numbers here. In the
    // next list 12Z stands unquoted and is the one problem among three items.
    EXPECT_TRUE(koble::DataListReadingProblems("'12Z',\"$$\",1").empty());
    EXPECT_EQ(koble::DataListReadingProblems("1,12Z,'a'").size(), 1u);
}

}  // namespace
