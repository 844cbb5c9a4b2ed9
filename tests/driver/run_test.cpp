// Whole runs: the start address, the run report, the DOS text-file rules and
// run-time I/O errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "koble_test_support.h"

using koble_test::Assemble;
using koble_test::Bytes;
using koble_test::Lines;
using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

TEST(Run, CleanRunReport) {
    TempDir dir;
    auto r = Assemble(dir, "        ORG $C000\nSTART   NOP\n        CLC\n");
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> err = {
        "Error listing for TEST.ASM",
        "",
        "Starting address defined as $00C000",
        "",
        "Pass 1",
        "",
        "Pass 2",
        "",
        "Pass 3",
        " ",
        "Source code assembled.",
        "[$00C000-$00C002]",
        "Lines=3",
        "Statements=3",
        "Symbols=1",
        "Errors=0",
        "",
    };
    EXPECT_EQ(Lines(dir.Read("test.err")), err);
    // The console has the same lines, and an empty line before the report.
    EXPECT_NE(r.console.find("Source code assembled.\n\n[$00C000-$00C002]\nLines=3\n"), std::string::npos) << r.console;
}

// Only a plain number in ORG sets the start address: X is refused although it is defined on the
// line before. A label before ORG does no harm, and of two ORGs the first counts.
TEST(Run, StartAddressMessages) {
    struct Case {
        const char* source;
        const char* line;
    } cases[] = {
        {"NOP\n", "No start address defined, defaulting to $008000"},
        {"LABEL ORG $C000\nNOP\n", "Starting address defined as $00C000"},
        {"X = $9000\n ORG X\nNOP\n", "Error in start address definition, defaulting to $008000"},
        {" ORG $9000\n ORG $A000\n", "Starting address defined as $009000"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        Assemble(dir, c.source);
        auto err = Lines(dir.Read("test.err"));
        // Stops before err[2] is read from a listing that is too short.
        ASSERT_GE(err.size(), 3u);
        EXPECT_EQ(err[2], c.line) << c.source;
    }
    // The range runs from the first ORG to the end of the last code: one NOP at $A000 ends at
    // $A001.
    TempDir dir;
    Assemble(dir, " ORG $9000\n NOP\n ORG $A000\n NOP\n");
    EXPECT_NE(dir.Read("test.err").find("[$009000-$00A001]"), std::string::npos);
}

// Errors in the source do not change the exit status, and the outputs are still written. The
// undefined symbol is reported twice in different words, but the total counts it once.
TEST(Run, RunWithErrorsStillCompletes) {
    TempDir dir;
    auto r = Assemble(dir, " NOP\n LDA UNDEFINED\n");
    EXPECT_EQ(r.status, 0);
    std::string err = dir.Read("test.err");
    EXPECT_NE(err.find("Error in 2.1/2: Symbol does not exist, forward reference?\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Pass 3\nError in 2.1/2: Symbol does not exist\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Errors=1\n"), std::string::npos);
    EXPECT_NE(err.find("\nAlthough the source code was assembled"), std::string::npos);
    EXPECT_TRUE(dir.Exists("test.smc"));
}

TEST(Run, SymbolDumpOnConsole) {
    TempDir dir;
    auto r = Assemble(dir, "START NOP\nVALUE = -1\n", {"-d"});
    EXPECT_NE(r.console.find("\n\nSTART=008000\nVALUE=FFFFFF\n[$008000-$008001]"), std::string::npos) << r.console;
}

// The branch stands at $8001 and the next instruction would be at $8003, so going back to $8000 is
// -3, the byte FD. The comment ends right before the line end, where a leftover carriage return
// would be part of the line.
TEST(Run, CrlfAndLfSourcesGiveIdenticalResults) {
    TempDir a, b;
    Assemble(a, "START NOP ;X\n      BRA START\n\n");
    Assemble(b, "START NOP ;X\r\n      BRA START\r\n\r\n");
    EXPECT_EQ(a.ReadBytes("test.bin"), b.ReadBytes("test.bin"));
    EXPECT_EQ(a.Read("test.err"), b.Read("test.err"));
    EXPECT_EQ(a.ReadBytes("test.bin"), Bytes("EA 80 FD"));
}

// The character 1A cuts the second line after CLC, which is still assembled and counted although
// no line end follows it. Nothing behind it may cause an error or a byte.
TEST(Run, CtrlZEndsTheSource) {
    TempDir dir;
    std::string source = "NOP\nCLC\x1A garbage \x01\x02\nXYZZY ## ((\n";
    // The explicit length of 3 is needed, because a string made from the bare literal would stop
    // at its first zero byte.
    source += std::string("\0\0\xFF", 3);
    Assemble(dir, source);
    EXPECT_EQ(dir.ReadBytes("test.bin"), Bytes("EA 18"));
    EXPECT_NE(dir.Read("test.err").find("Lines=2\n"), std::string::npos);
}

// The bytes come from a fixed formula, so the input is the same in each run. Whatever errors it
// causes are errors of the source, and the status stays 0.
TEST(Run, BinarySourceIsReadWithoutFault) {
    TempDir dir;
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 37 + 11) & 0xFF);
    auto r = Assemble(dir, junk);
    EXPECT_EQ(r.status, 0) << r.errors;
}

TEST(Run, UnwritableOutputIsARuntimeError) {
    TempDir dir;
    // A folder of that name cannot be opened for writing by any user, whereas a missing write
    // permission would not stop root.
    dir.Write("test.bin/blocker", "");  // a folder where the ObjectFile should go
    auto r = Assemble(dir, "NOP\n");
    EXPECT_EQ(r.status, 2);
    // Only the start is compared, because the rest is the reason for the failure.
    EXPECT_EQ(r.errors.rfind("koble: runtime error: create: test.bin: ", 0), 0u) << r.errors;
    EXPECT_FALSE(dir.Exists("test.smc"));
}

}  // namespace
