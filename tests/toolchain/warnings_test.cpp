// --warnings: each warning fires on its fixture, in the GNU form on standard
// error only, can be switched off by its name, and is silent on the example.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "toolchain/width_tracker.h"
#include "koble_test_support.h"
#include "symbols/number_reading.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

struct Fixture {
    const char* warning;              // its name
    std::vector<std::string> files;   // name, contents, name, contents, ...; the first is assembled
    std::vector<std::string> args;    // before the source name
    std::string expected;             // standard error
};

const std::vector<Fixture>& Fixtures() {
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
         {"test.asm", " LDA #12Z\n DD $80000000+1\n LDA #^LABEL\n LDA #$1G\n DD $123456789\n LDA #'ABC'\n"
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
         "test.asm:2:9: warning: one-byte immediate while the accumulator is 16 bits wide (REP #$20 at test.asm:1): "
         "the processor reads one byte more; write LDA.W [-Wregister-width]\n"
         "test.asm:5:9: warning: two-byte immediate while the index registers are 8 bits wide (SEP #$30 at "
         "test.asm:4): the processor reads one byte less [-Wregister-width]\n"
         "test.asm:11:9: warning: one-byte immediate while the index registers are 16 bits wide (REP #$10 at "
         "test.asm:10): the processor reads one byte more; write LDX.W [-Wregister-width]\n"},
    };
    return fixtures;
}

koble_test::RunResult RunFixture(const TempDir& dir, const Fixture& f, const std::vector<std::string>& extra) {
    for (std::size_t i = 0; i + 1 < f.files.size(); i += 2) dir.Write(f.files[i], f.files[i + 1]);
    std::vector<std::string> args = extra;
    args.insert(args.end(), f.args.begin(), f.args.end());
    args.push_back(f.files[0]);
    return RunKobleIn(dir, args);
}

TEST(Warnings, EachFiresOnItsFixtureAndOnlyThere) {
    for (const Fixture& f : Fixtures()) {
        TempDir dir, plain;
        auto r = RunFixture(dir, f, {"--warnings"});
        EXPECT_EQ(r.errors, f.expected) << f.warning;
        // Switched off by name, the others still on.
        TempDir off;
        EXPECT_EQ(RunFixture(off, f, {"--warnings=no-" + std::string(f.warning)}).errors, "") << f.warning;
        // Never on the console or in the ErrorListing.
        // Unknown options are warned about without --warnings too.
        auto without = RunFixture(plain, f, {});
        EXPECT_EQ(without.errors, std::string(f.warning) == "unknown-option" ? f.expected : "") << f.warning;
        EXPECT_EQ(koble_test::MaskedMemoryLine(without.console), koble_test::MaskedMemoryLine(r.console)) << f.warning;
        const std::string base = f.files[0].substr(0, f.files[0].find('.'));
        EXPECT_EQ(plain.Read(base + ".err"), dir.Read(base + ".err")) << f.warning;
        EXPECT_EQ(plain.Read(base + ".bin"), dir.Read(base + ".bin")) << f.warning;
    }
}

TEST(Warnings, RoutineEntriesForgetTheWidths) {
    // The vector's handler begins a routine, unless no vector points there.
    const std::string code = "        REP #$20\n        LDA #$1234\nHANDLER LDA #1\n        RTI\n";
    TempDir withVector, without;
    auto r = koble_test::Assemble(withVector, code + "        INTERRUPTS\nNMI     = HANDLER\n        END\n",
                                  {"--warnings"});
    EXPECT_EQ(r.errors, "");
    r = koble_test::Assemble(without, code, {"--warnings"});
    EXPECT_EQ(r.errors,
              "test.asm:3:1: warning: one-byte immediate while the accumulator is 16 bits wide (REP #$20 at "
              "test.asm:1): the processor reads one byte more; write LDA.W [-Wregister-width]\n");
}

std::string ExampleFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Warnings, SilentOnTheExamples) {
    for (const char* example : {"hello.asm", "bands.asm"}) {
        TempDir dir;
        // bands.asm includes these.
        for (const char* file : {"registers.inc", "palette.bin"}) dir.Write(file, ExampleFile(file));
        auto r = koble_test::Assemble(dir, ExampleFile(example), {"--warnings=error", "--strict", "-l", "-$"},
                                      example);
        EXPECT_EQ(r.status, 0) << example;
        EXPECT_EQ(r.errors, "") << example;
        EXPECT_NE(r.console.find("\nErrors=0\n"), std::string::npos) << example;
    }
}

TEST(Warnings, NumberReadingOfSingleTexts) {
    struct Case {
        const char* text;
        std::size_t problems;
    };
    const Case cases[] = {
        {"$12", 0},       {"%1010", 0},  {"123", 0},     {"LABEL+2", 0},        {"'AB'", 0},
        {"$FFFFFFFF", 0}, {"-1", 0},     {"<$1234", 0},  {"(1+2)*3", 0},        {"A.MOD.4", 0},
        {"$12,X", 0},     {"[$12],Y", 0}, {"$", 1},       {"%", 1},              {"%102", 1},
        {"($80000000)", 1}, {"$G0000000G", 1}, {"1 SHL 2", 0}, {"12Z+$1Q", 2}, {"@X", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(koble::NumberReadingProblems(c.text).size(), c.problems) << c.text;
    EXPECT_TRUE(koble::DataListReadingProblems("'12Z',\"$$\",1").empty());
    EXPECT_EQ(koble::DataListReadingProblems("1,12Z,'a'").size(), 1u);
}

TEST(Warnings, WidthTrackerReadsTheBytesOfTheInstructions) {
    using koble::WidthTracker;
    const std::uint8_t rep30[] = {0xC2, 0x30}, sep20[] = {0xE2, 0x20}, lda1[] = {0xA9, 0x01},
                       lda2[] = {0xA9, 0x01, 0x00}, ldx1[] = {0xA2, 0x01}, jsr[] = {0x20, 0x34, 0x12},
                       jsl[] = {0x22, 0x56, 0x34, 0x12}, sta[] = {0x8D, 0x00, 0x21};
    EXPECT_FALSE(WidthTracker::AsFlagChange(lda1, 2));
    EXPECT_EQ(*WidthTracker::JumpTarget(jsr, 3, 0x028000), 0x021234);
    EXPECT_EQ(*WidthTracker::JumpTarget(jsl, 4, 0x008000), 0x123456);
    EXPECT_FALSE(WidthTracker::JumpTarget(sta, 3, 0x008000));

    WidthTracker t;
    EXPECT_FALSE(t.Check(lda1, 2));  // unknown widths: nothing to compare
    t.Apply(*WidthTracker::AsFlagChange(rep30, 2), "REP");
    EXPECT_TRUE(t.Check(lda1, 2));
    EXPECT_FALSE(t.Check(lda2, 3));
    EXPECT_TRUE(t.Check(ldx1, 2));
    EXPECT_FALSE(t.Check(sta, 3));
    t.Apply(*WidthTracker::AsFlagChange(sep20, 2), "SEP");
    EXPECT_FALSE(t.Check(lda1, 2));
    EXPECT_TRUE(t.Check(lda2, 3));
    EXPECT_EQ(t.Check(ldx1, 2)->setBy, "REP");  // the index width is still REP's
    t.ForgetWidths();
    EXPECT_FALSE(t.Check(ldx1, 2));

    // Targets are routine entries in their own pass and in the next.
    const std::array<std::uint16_t, 6> vectors{0x9000, 0, 0, 0, 0, 0};
    EXPECT_FALSE(t.IsRoutineEntry(0x008123, vectors));
    t.CollectTarget(0x008123);
    EXPECT_TRUE(t.IsRoutineEntry(0x008123, vectors));
    t.BeginPass();
    EXPECT_TRUE(t.IsRoutineEntry(0x008123, vectors));
    EXPECT_TRUE(t.IsRoutineEntry(0x009000, vectors));
    EXPECT_TRUE(t.IsRoutineEntry(0x809000, vectors));
    EXPECT_FALSE(t.IsRoutineEntry(0x019000, vectors));
    t.BeginPass();
    EXPECT_FALSE(t.IsRoutineEntry(0x008123, vectors));
}

}  // namespace
