// The errors of every pass on the modern channels: each once, also one that
// only pass 1 met (a symbol defined twice, with a note at its first
// definition), never a forward reference that the later passes resolved;
// --strict's status follows them; the console, .err and outputs stay as
// without the options.
#include <gtest/gtest.h>

#include <string>

#include "koble_test_support.h"

using koble_test::TempDir;

namespace {

const std::vector<std::string> Gnu = {"--diagnostics=gnu", "--no-diagnostics-caret"};

TEST(PassErrors, ARedefinitionIsGivenOnceWithItsFirstDefinition) {
    const std::string source =
        "DUP     NOP\n"
        "        NOP\n"
        "DUP     NOP\n"
        "        JSR DUP\n";
    TempDir gnu, strict, plain;
    const auto g = koble_test::Assemble(gnu, source, Gnu);
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.errors,
              "test.asm:3:1: error: 'DUP' is defined again: the new value replaces the old one\n"
              "test.asm:1:1: note: the first definition of DUP is here\n");
    // --strict alone: no line on standard error, but the status.
    const auto s = koble_test::Assemble(strict, source, {"--strict"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.errors, "");
    const auto p = koble_test::Assemble(plain, source);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(koble_test::MaskedMemoryLine(p.console), koble_test::MaskedMemoryLine(g.console));
    EXPECT_EQ(koble_test::MaskedMemoryLine(p.console), koble_test::MaskedMemoryLine(s.console));
    for (const char* out : {"test.err", "test.bin", "test.smc"}) {
        EXPECT_EQ(plain.Read(out), gnu.Read(out)) << out;
        EXPECT_EQ(plain.Read(out), strict.Read(out)) << out;
    }
    // The JSR reaches the second definition: 20 02 80.
    EXPECT_EQ(plain.Read("test.bin"), std::string("\xEA\xEA\xEA\x20\x02\x80", 6));
}

TEST(PassErrors, ForwardReferencesOfPassOneAreNoErrors) {
    // Pass 1 meets each of these before the symbol or label is defined.
    const std::string resolved =
        "        LDA FWD\n"
        "        BRA +\n"
        "        LDA (FWD+1)\n"
        "        DSB COUNT\n"
        "+       NOP\n"
        "FWD     = 3\n"
        "COUNT   = 2\n";
    TempDir dir;
    const auto r = koble_test::Assemble(dir, resolved, {"--diagnostics=gnu", "--strict"});
    EXPECT_NE(r.console.find("forward reference?"), std::string::npos);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.status, 0);
}

TEST(PassErrors, AnErrorOfEveryPassIsGivenOnce) {
    TempDir dir;
    const auto r = koble_test::Assemble(dir, "        LDA NEVER\n        STA #1\n", Gnu);
    EXPECT_EQ(r.errors,
              "test.asm:1:13: error: 'NEVER' is not defined\n"
              "test.asm:2:13: error: 'STA' has no addressing mode '#1'\n");
}

TEST(PassErrors, AnErrorThatOnlyAnEarlierPassMetIsGivenAtItsPlace) {
    // Each file's second definition, in the order of the source; the error
    // of the final pass between them keeps its place.
    TempDir dir;
    dir.Write("part.asm", "ONE     NOP\nONE     NOP\n");
    const auto r = koble_test::Assemble(dir,
                                        "TWO     NOP\n"
                                        "TWO     NOP\n"
                                        "        STA #1\n"
                                        "        INCSRC part.asm\n",
                                        Gnu);
    EXPECT_EQ(r.errors,
              "test.asm:2:1: error: 'TWO' is defined again: the new value replaces the old one\n"
              "test.asm:1:1: note: the first definition of TWO is here\n"
              "test.asm:3:13: error: 'STA' has no addressing mode '#1'\n"
              "In file included from test.asm:4:\n"
              "part.asm:2:1: error: 'ONE' is defined again: the new value replaces the old one\n"
              "part.asm:1:1: note: the first definition of ONE is here\n");
}

}  // namespace
