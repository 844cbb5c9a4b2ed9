// The .smc and .sym files of whole assembler runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace {

using koble_test::Assemble;
using koble_test::Bytes;
using koble_test::FileSizeLimit;
using koble_test::HasLine;
using koble_test::Lines;
using koble_test::ReserveSource;
using koble_test::RunResult;
using koble_test::Slice;
using koble_test::TempDir;

// Runs the assembler on small sources in scratch folders and compares the files each run leaves
// with bytes worked out beforehand. A source text goes through Assemble, which yields the exit
// status and the console and error texts; the outputs are then read back from the TempDir. The ROM
// image tests look into the .smc at fixed offsets for the copier header, the header block and the
// vectors. The symbol tests compare the .sym with stored files, and the error tests check that a
// run stopped by an I/O error reports it and which files remain.
constexpr std::size_t kHeaderAt = 0x81C0;  // $00FFC0 behind the copier header
// Both offsets are 512 bytes of copier header plus the address less $8000: $FFFC gives 0x200 +
// 0x7FFC = 0x81FC. They hold for bank 0 only.
constexpr std::size_t kResetAt = 0x81FC;   // $00FFFC

// Binary mode keeps line endings as stored. A file that can't be opened is a non-fatal failure
// here, because ASSERT needs a void function; the caller then goes on with an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ExpectedFile(const std::string& name) {
    return ReadFile(std::string(KOBLE_SOURCE_DIR) + "/tests/output/expected/" + name);
}

// A source whose ObjectFile is size zero bytes, reserved from $008000 on.
// 64 data bytes $01 to $40 over $00FFC0 to $00FFFF.
std::string TopOfBankSource() {
    std::string source = "        ORG $8000\nSTART   NOP\n        ORG $FFC0\n";
    for (int row = 0; row < 4; ++row) {
        source += "        DB ";
        // Row 0 gives 1 to 16 and row 3 gives 49 to 64. The 16th value ends the line instead of
        // adding a comma.
        for (int i = 1; i <= 16; ++i) source += std::to_string(row * 16 + i) + (i < 16 ? "," : "\n");
    }
    return source;
}

// One object size with the image expected from it. units is the text of the first two copier
// header bytes, low byte first: whole 8192-byte units of the object, at least 4. sizeCode is the
// header block's byte 0x17.
struct SizeCase {
    std::size_t objectSize;
    bool pad;
    std::size_t imageSize;
    const char* units;
    std::uint8_t sizeCode;
};

TEST(RomImageRun, ObjectSizesGiveImageSizeUnitsAndSizeCode) {
    // Padding rounds the image up to a multiple of 32768 but leaves the units alone. 1000000 bytes
    // become 31 * 32768 + 512 = 1016320, while the units stay 1000000 / 8192 = 122 = $7A, not the
    // 124 of the padded size.
    const SizeCase cases[] = {
        {1000, false, 33280, "04 00", 9},      {32768, false, 33280, "04 00", 9},
        {32768, true, 33280, "04 00", 9},      {40000, false, 40512, "04 00", 9},
        {40000, true, 66048, "04 00", 9},      {524288, false, 524800, "40 00", 9},
        {655360, false, 655872, "50 00", 10},  {1179648, false, 1180160, "90 00", 11},
        {1000000, true, 1016320, "7A 00", 10},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.objectSize << (c.pad ? " -p" : ""));
        TempDir dir;
        RunResult r = Assemble(dir, ReserveSource(c.objectSize),
                               c.pad ? std::vector<std::string>{"-p"} : std::vector<std::string>{});
        ASSERT_EQ(r.status, 0) << r.console << r.errors;
        // -p lengthens only the image; the ObjectFile keeps its exact size.
        ASSERT_EQ(dir.ReadBytes("test.bin").size(), c.objectSize);
        std::vector<std::uint8_t> image = dir.ReadBytes("test.smc");
        // Must be fatal: the header and reset offsets below are indexed without a further range
        // check.
        ASSERT_EQ(image.size(), c.imageSize);
        EXPECT_EQ(Slice(image, 0, 12), Bytes(std::string(c.units) + " 00 00 00 00 00 00 AA BB 04 00"));
        EXPECT_EQ(image[kHeaderAt + 0x17], c.sizeCode);
        // Nothing was assembled at $00FFFC: the start address is supplied.
        EXPECT_EQ(Slice(image, kResetAt, 2), Bytes("00 80"));
    }
}

TEST(RomImageRun, HeaderBlockFromTheDirectives) {
    TempDir dir;
    RunResult r = Assemble(dir,
                           "        ORG $8000\n"
                           "        NAME \"Hello World\"\n"
                           "        VERSION 3\n"
                           "        COUNTRY 2\n"
                           "START   NOP\n");
    ASSERT_EQ(r.status, 0) << r.console;
    std::vector<std::uint8_t> image = dir.ReadBytes("test.smc");
    // The 11 title characters are filled up with zeros to 21 bytes. Behind them come the size code
    // 09 at 0x17, country 02 at 0x19 and version 3 stored as 3 - 1 = 02 at 0x1B.
    EXPECT_EQ(Slice(image, kHeaderAt, 0x24), Bytes("48 65 6C 6C 6F 20 57 6F 72 6C 64 00 00 00 00 00 00 00 00 00 00"
                                                   " 00 00 09 00 02 00 02 00 00 00 00 00 00 00 00"));
}

TEST(RomImageRun, CodeAtTheTopOfBankZero) {
    // The same bytes the source places from $FFC0 on, so code[i] belongs at kHeaderAt + i. $FFFC
    // is index 0x3C and holds $3D, then $3E, hence the vector $3E3D.
    std::vector<std::uint8_t> code(64);
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i + 1);

    TempDir plain;
    ASSERT_EQ(Assemble(plain, TopOfBankSource()).status, 0);
    std::vector<std::uint8_t> image = plain.ReadBytes("test.smc");
    ASSERT_EQ(image.size(), 33280u);
    // $00FFC0 to $00FFE3 is the header, $00FFE4 to $00FFFF the program's own
    // bytes, its reset vector $3E3D included.
    EXPECT_EQ(Slice(image, kHeaderAt, 3), Bytes("55 4E 54"));
    // Starts right behind the 21 title bytes. Without directives the country is 1 and the version
    // byte 0, and none of the program's $16 to $24 shows through.
    EXPECT_EQ(Slice(image, kHeaderAt + 0x15, 0x0F), Bytes("00 00 09 00 01 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(Slice(image, kHeaderAt + 0x24, 28), Slice(code, 0x24, 28));

    TempDir table;
    // An INT block replaces the whole vector area even when it sets nothing: the program's 28
    // bytes give way to zeros, and no start address is put into the reset slot.
    ASSERT_EQ(Assemble(table, TopOfBankSource() + "        INT\n        END\n").status, 0);
    image = table.ReadBytes("test.smc");
    EXPECT_EQ(Slice(image, kHeaderAt, 3), Bytes("55 4E 54"));
    EXPECT_EQ(Slice(image, kHeaderAt + 0x24, 28), std::vector<std::uint8_t>(28, 0));
}

// A reset word of 0 counts as missing, so DW 0 ends up with the start address just like a source
// that places nothing there. Any other word is kept, START+$100 giving $8100. Without an ORG the
// start address is $8000.
TEST(RomImageRun, ResetVectorOfTheSourceOrTheStartAddress) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"        ORG $8000\nSTART   NOP\n        ORG $FFFC\n        DW $8123\n", "23 81"},
        {"        ORG $8000\nSTART   NOP\n        ORG $FFFC\n        DW 0\n", "00 80"},
        {"        ORG $8000\nSTART   NOP\n        ORG $FFFC\n        DW START+$100\n", "00 81"},
        {"        ORG $C000\nSTART   NOP\n", "00 C0"},
        {"START   NOP\n", "00 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir dir;
        ASSERT_EQ(Assemble(dir, c.source).status, 0);
        EXPECT_EQ(Slice(dir.ReadBytes("test.smc"), kResetAt, 2), Bytes(c.expected));
    }
}

// With a table the reset slot is left to the table: no RESET line means 0, not the start address.
// START is $8000 and VBLANK, behind the one-byte NOP, is $8001. BREAK lands at $FFE6 and also at
// $FFFE, while IRQ reaches only $FFEE.
TEST(RomImageRun, InterruptTableWithoutResetLeavesZero) {
    TempDir dir;
    RunResult r = Assemble(dir,
                           "        ORG $8000\n"
                           "START   NOP\n"
                           "VBLANK  RTI\n"
                           "        INT\n"
                           "NMI     = VBLANK\n"
                           "IRQ     = VBLANK\n"
                           "BREAK   = START\n"
                           "        END\n");
    ASSERT_EQ(r.status, 0) << r.console;
    std::vector<std::uint8_t> image = dir.ReadBytes("test.smc");
    // $FFE4: COP BRK ABORT NMI - IRQ, $FFF4: COP - ABORT NMI RESET IRQ/BRK.
    EXPECT_EQ(Slice(image, kHeaderAt + 0x24, 28), Bytes("00 00 00 80 00 00 01 80 00 00 01 80 00 00 00 00"
                                                        " 00 00 00 00 00 00 01 80 00 00 00 80"));
    EXPECT_EQ(Slice(image, kResetAt, 2), Bytes("00 00"));
}

// The example program must boot: its reset vector leads to its first
// instruction and its NMI vector to an RTI.
TEST(RomImageRun, HelloExampleBootsAtItsCode) {
    TempDir dir;
    // The last argument names the source file, and the outputs take their names from it, hence
    // hello.smc.
    RunResult r = Assemble(dir, ReadFile(std::string(KOBLE_SOURCE_DIR) + "/examples/hello.asm"), {}, "hello.asm");
    ASSERT_EQ(r.status, 0) << r.console;
    ASSERT_TRUE(HasLine(r.console, "Errors=0")) << r.console;
    std::vector<std::uint8_t> image = dir.ReadBytes("hello.smc");
    // 0x8200 is 512 + 32768, enough for any bank 0 address from $8000 to $FFFF once it is turned
    // into an offset.
    ASSERT_GE(image.size(), 0x8200u);
    // Vectors are stored low byte first: 00 80 reads as $8000.
    auto word = [&](std::size_t at) { return static_cast<std::size_t>(image[at] | (image[at + 1] << 8)); };
    // Bank 0's $8000 to $FFFF is the image from offset 512.
    auto at = [](std::size_t address) { return 512 + address - 0x8000; };

    std::size_t reset = word(kResetAt);
    // Checked before at() is used, since the subtraction is unsigned and a smaller address would
    // give an offset outside bank 0's bytes.
    ASSERT_GE(reset, 0x8000u);
    EXPECT_EQ(image[at(reset)], 0x78);  // SEI, the first instruction
    // The native mode NMI vector at $FFEA and the emulation mode one at $FFFA; both must lead to
    // the handler.
    for (std::size_t nmi : {word(kHeaderAt + 0x2A), word(kHeaderAt + 0x3A)}) {
        ASSERT_GE(nmi, 0x8000u);
        EXPECT_EQ(image[at(nmi)], 0x40);  // RTI
    }
    EXPECT_EQ(Slice(image, kHeaderAt, 17), Bytes("48 45 4C 4C 4F 20 46 52 4F 4D 20 4B 4F 42 4C 45 00"));
}

TEST(SymbolFileRun, ValueLinesOfARun) {
    TempDir dir;
    RunResult r = Assemble(dir,
                           "        ORG $8000\n"
                           "START   NOP\n"
                           "MINUS_ONE = -1\n"
                           "ABCDEFGHIJKLMNOPQR = $1234\n"
                           "BIG     = $12345678\n"
                           "LOOP    BRA LOOP\n"
                           "-       BRA -\n",
                           {"-$"});
    ASSERT_EQ(r.status, 0) << r.console;
    // Compared by lines first so that a failure points at the differing line; the whole texts are
    // compared next, which covers every byte.
    EXPECT_EQ(Lines(dir.Read("test.sym")), Lines(ExpectedFile("run_symbols.sym")));
    EXPECT_EQ(dir.Read("test.sym"), ExpectedFile("run_symbols.sym"));
}

TEST(SymbolFileRun, NoSymbolsAndNoOption) {
    TempDir dir;
    // With -$ the symbol file is written even when the source defines no symbol; without the
    // option, below, there is none.
    ASSERT_EQ(Assemble(dir, "        NOP\n", {"-$"}, "empty.asm").status, 0);
    EXPECT_EQ(dir.Read("empty.sym"), ExpectedFile("no_symbols.sym"));

    TempDir without;
    ASSERT_EQ(Assemble(without, "START   NOP\n").status, 0);
    EXPECT_FALSE(without.Exists("test.sym"));
}

TEST(OutputRunErrors, RomImageThatCannotBeCreated) {
    TempDir dir;
    // Writing a file below test.smc makes test.smc a folder, so the image can't be created under
    // that name.
    dir.Write("test.smc/inside", "");
    RunResult r = Assemble(dir, "START   NOP\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(HasLine(r.errors, "koble: runtime error: create: test.smc: Is a directory")) << r.errors;
    EXPECT_FALSE(HasLine(r.console, "Source code assembled."));
}

// A write that fails after part of the image was written leaves no .smc,
// and a run-time error leaves none of the run's outputs: not even the
// ObjectFile, complete before the image was begun.
TEST(OutputRunErrors, RomImageWriteFailsHalfWay) {
    TempDir dir;
    RunResult r;
    {
        // The limit applies per file: 40000 object bytes just fit, while the image needs 40000 +
        // 512. The block ends the limit's lifetime before the results are checked, which is why r
        // is declared outside it.
        FileSizeLimit limit(40000);  // the ObjectFile fits, the image does not
        ASSERT_TRUE(limit.Active());
        r = Assemble(dir, ReserveSource(40000));
    }

    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(HasLine(r.errors, "koble: runtime error: write: test.smc: File too large")) << r.errors;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"test.asm"});
}

TEST(OutputRunErrors, SymbolFileThatCannotBeCreated) {
    TempDir dir;
    dir.Write("test.sym/inside", "");
    RunResult r = Assemble(dir, "START   NOP\n", {"-$"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(HasLine(r.errors, "koble: runtime error: create: test.sym: Is a directory")) << r.errors;
    // The image, built before the symbol file, is not left either.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"test.asm", "test.sym"}));
}

}  // namespace
