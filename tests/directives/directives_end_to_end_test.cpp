// Whole runs of koble on small sources that use the directives, checked on
// the .bin, the .err text and the addresses the labels receive (a "DD label"
// shows a label's 24-bit address in the object bytes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace koble_test {
namespace {

using Bin = std::vector<std::uint8_t>;

Bin Zeros(std::size_t n) { return Bin(n, 0); }

Bin Concat(std::initializer_list<Bin> parts) {
    Bin all;
    for (const Bin& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A file of n bytes with a recognisable pattern.
Bin Pattern(std::size_t n) {
    Bin b(n);
    // i * 7 alone would repeat every 256 bytes; i / 251 shifts each stretch, so a block copied
    // from the wrong offset shows. Byte 0 is 0, while byte 256 is 1792 + 1, cut to 1.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The whole line has to be equal, unlike Count, which also finds a text inside a longer line.
bool HasLine(const std::string& text, const std::string& line) {
    const auto lines = Lines(text);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class DirectivesEndToEnd : public ::testing::Test {
protected:
    // Status 0 is expected even for sources with faulty statements: those errors are checked in
    // the .err text, not in the exit status.
    RunResult Run(const std::string& source, const std::vector<std::string>& options = {}) {
        RunResult r = Assemble(dir, source, options);
        EXPECT_EQ(r.status, 0) << r.console << r.errors;
        return r;
    }
    Bin Object() { return dir.ReadBytes("test.bin"); }
    std::string ErrorListing() { return dir.Read("test.err"); }
    TempDir dir;
};

TEST_F(DirectivesEndToEnd, DataDirectives) {
    Run(" ORG $8000\n"
        " DB 1,300\n"
        " DB 300,1\n"
        " DW 'AB'\n"
        " DD -1\n"
        " DB 'A,B',0\n"
        " DSB 32769\n"
        " DSW 2\n"
        "X DD X\n");
    // The refused DSB 32769 adds nothing, so 16 bytes of data and the 4 zeros of DSW 2 put X at
    // $8014.
    EXPECT_EQ(Object(), Bytes("01 2C 2C 01 41 00 42 00 FF FF FF FF 41 2C 42 00 00 00 00 00 14 80 00 00"));
    const std::string err = ErrorListing();
    // An error that persists is listed once in each of the three passes, hence 3. The number after
    // the slash counts statements over the whole run, the first one lines of the current file.
    EXPECT_EQ(Count(err, "Error in 2.1/2: Operand out of range"), 3u);
    EXPECT_EQ(Count(err, "Error in 7.1/7: Operand out of range"), 3u);
    EXPECT_EQ(Count(err, "Error in 3.1/3"), 0u);
}

TEST_F(DirectivesEndToEnd, OrgAfterCodeEndingAtF000) {
    Run(" ORG $8000\n"
        " DSB $6FFE\n"
        " DB 1,2\n"
        " ORG $18000\n"
        "X DD X\n");
    // The code ends at $8000 + $6FFE + 2 = $F000. ORG fills the 4096 bytes left in that bank, and
    // the lower half of the next bank, $010000 to $017FFF, takes no bytes.
    EXPECT_EQ(Object(), Concat({Zeros(0x6FFE), Bytes("01 02"), Zeros(4096), Bytes("00 80 01 00")}));
    EXPECT_EQ(ErrorListing().find("Error in "), std::string::npos);
}

// At the very start of a bank PAD fills the whole bank instead of doing nothing, so X lands on
// $018000.
TEST_F(DirectivesEndToEnd, PadAtBankStartAndInsideBank) {
    Run(" ORG $8000\n"
        " PAD\n"
        "X DD X\n"
        " DSB $6FFC\n"
        " PAD\n"
        "Y DD Y\n");
    // 32768 zeros from $008000; then from $018004 to $01F000 and 4096 more.
    EXPECT_EQ(Object(), Concat({Zeros(32768), Bytes("00 80 01 00"), Zeros(0x6FFC + 4096), Bytes("00 80 02 00")}));
}

TEST_F(DirectivesEndToEnd, NestedBaseBlocks) {
    Run(" ORG $8000\n"
        " DB 1\n"
        " BASE $1000\n"
        "A DD A\n"
        " BASE $2000\n"
        "B DW B\n"
        "E END\n"
        "C DW C\n"
        " END\n"
        "D DD D\n"
        " BASE 0\n"
        "F DW F\n"
        "G DW G\n"
        " END\n"
        "H DD H\n"
        " DW E\n");
    // Bytes of an inner block also move the addresses around it. A takes $1000 to $1003 and B two
    // bytes at $2000, so C is $1006; D follows 1 + 4 + 2 + 2 bytes and is $8009. The last two
    // zeros stand for the undefined E.
    EXPECT_EQ(Object(), Bytes("01  00 10 00 00  00 20  06 10  09 80 00 00  00 00 02 00  11 80 00 00  00 00"));
    // The label of a closing END is not defined.
    const std::string err = ErrorListing();
    EXPECT_EQ(Count(err, "Error in 16.1/16: Symbol does not exist"), 3u) << err;
    EXPECT_EQ(Count(err, "Error in "), 3u) << err;
}

TEST_F(DirectivesEndToEnd, BaseBlockInsideRomAddressesLabelsFromTheBase) {
    Run(" ORG $9000\n"
        " BASE $7E2000\n"
        "A DD A,A,A\n"
        "B DD B\n"
        " END\n"
        "C DD C\n");
    // A label holds the address where its statement starts, so all three elements of A give
    // $7E2000. B follows 12 bytes later at $7E200C, and after END the 16 bytes written put C at
    // $9010. The first ORG adds no bytes in front.
    EXPECT_EQ(Object(), Bytes("00 20 7E 00 00 20 7E 00 00 20 7E 00 0C 20 7E 00 10 90 00 00"));
}

TEST_F(DirectivesEndToEnd, IncbinSpansBanks) {
    const Bin small = Pattern(100), page = Pattern(4096), big = Pattern(40000);
    dir.WriteBytes("small.bin", small);
    dir.WriteBytes("page.bin", page);
    dir.WriteBytes("big.bin", big);
    dir.WriteBytes("empty.bin", {});
    Run(" ORG $8000\n"
        " INCBIN small.bin\n"
        "X DD X\n"
        " ORG $F800\n"
        " BIN 'page.bin'\n"
        "Y DD Y\n"
        " PAD\n"
        " INCBIN \"big.bin\"\n"
        "Z DD Z\n"
        " INCBIN EMPTY.BIN\n"
        "W DD W\n",
        {"-l"});
    // 100 bytes put X at $8064. The page starts at $F800, leaves 2048 bytes for the next bank and
    // puts Y at $018800. PAD then fills up to $028000, where 32768 of the 40000 bytes fill the
    // bank and 7232 ($1C40) go on, so Z is $039C40. The empty file moves nothing: W is just the 4
    // bytes of Z further.
    EXPECT_EQ(Object(), Concat({small, Bytes("64 80 00 00"), Zeros(0xF800 - 0x8068), page, Bytes("00 88 01 00"),
                                Zeros(0x8000 - 0x0804), big, Bytes("40 9C 03 00"), Bytes("44 9C 03 00")}));
    EXPECT_EQ(ErrorListing().find("Error in "), std::string::npos);
    // The listing line of INCBIN shows no bytes.
    bool listed = false;
    // An unquoted name is listed in capitals, so the line is searched as SMALL.BIN; the listed
    // flag keeps the loop from passing when no line matches.
    for (const std::string& line : Lines(dir.Read("test.lst"))) {
        if (line.find("SMALL.BIN") == std::string::npos) continue;
        listed = true;
        EXPECT_EQ(line.substr(0, 25), "2     008000             ") << line;
    }
    EXPECT_TRUE(listed);
}

TEST_F(DirectivesEndToEnd, IncbinThatCannotBeOpened) {
    std::filesystem::create_directory(dir.PathOf("folder"));
    ASSERT_EQ(::symlink("nowhere.bin", dir.PathOf("dangling.bin").c_str()), 0);
    // This link leads to something that exists, yet it gets the same error as a missing file.
    ASSERT_EQ(::symlink("/dev/null", dir.PathOf("device.bin").c_str()), 0);
    Run(" ORG $8000\n"
        " INCBIN folder\n"
        " INCBIN 'dangling.bin'\n"
        " INCBIN 'device.bin'\n"
        " INCBIN missing.bin\n"
        "X DD X\n");
    // X is still $8000: none of the four failed statements moves the address.
    EXPECT_EQ(Object(), Bytes("00 80 00 00"));
    const std::string err = ErrorListing();
    for (const char* prefix : {"Error in 2.1/2: ", "Error in 3.1/3: ", "Error in 4.1/4: ", "Error in 5.1/5: "}) {
        EXPECT_EQ(Count(err, std::string(prefix) + "Unable to append binary file"), 3u) << prefix;
    }
}

TEST_F(DirectivesEndToEnd, IncsrcFromLine5WithAnErrorOnItsThirdLine) {
    dir.Write("inc.asm", " DB 1\n DB 2\n DB 300\n DB 4\n DB 5\n DB 6\n DB 7\n DB 8\n DB 9\n DB 10\n");
    RunResult r = Run(" ORG $8000\n NOP\n NOP\n NOP\n INCSRC 'inc.asm'\n DB 256\nX DD X\n");
    // Three NOPs, ten included bytes and the cut 256 make 14 bytes, so X is $800E.
    EXPECT_EQ(Object(), Bytes("EA EA EA 01 02 2C 04 05 06 07 08 09 0A 00 0E 80 00 00"));
    const std::string err = ErrorListing();
    // Line numbers count inside the included file, then resume in the main one.
    EXPECT_EQ(Count(err, "Error in 3.1/8: Operand out of range"), 3u) << err;
    EXPECT_EQ(Count(err, "Error in 6.1/16: Operand out of range"), 3u) << err;
    EXPECT_EQ(Count(err, "\n   inc.asm - Lines: 10\n"), 3u) << err;
    EXPECT_TRUE(HasLine(r.console, "Lines=17")) << r.console;
}

TEST_F(DirectivesEndToEnd, StatementAfterIncsrcOnItsLineComesFirst) {
    dir.Write("INC.ASM", " DB 2\n");
    Run(" ORG $8000\n INCSRC inc.asm : DB 1\n DB 3\n");
    // The rest of the INCSRC line is assembled before the file is entered: 1, then 2 from the
    // file, then 3 from the next line. The name is given in small letters and still finds INC.ASM.
    EXPECT_EQ(Object(), Bytes("01 02 03"));
    EXPECT_EQ(Count(ErrorListing(), "   INC.ASM - Lines: 1"), 3u);
}

TEST_F(DirectivesEndToEnd, IncsrcOfAMissingFile) {
    RunResult r = Run(" ORG $8000\n INCSRC missing.asm\n DB 1\n");
    EXPECT_EQ(Object(), Bytes("01"));
    EXPECT_EQ(Count(ErrorListing(), "Error in 2.1/2: Unable to append source file"), 3u);
}

// Eight levels open; the ninth INCSRC is refused and nothing breaks.
TEST_F(DirectivesEndToEnd, FileThatIncludesItself) {
    dir.Write("self.asm", " DB 1\n INCSRC self.asm\n DB 2\n");
    Run(" ORG $8000\n INCSRC self.asm\n DB 3\n");
    // Each level writes its 1 on the way in and its 2 only after the deeper level has ended, so
    // the eight 1s come before the eight 2s.
    EXPECT_EQ(Object(), Concat({Bin(8, 1), Bin(8, 2), Bytes("03")}));
    const std::string err = ErrorListing();
    EXPECT_EQ(Count(err, "Unable to append source file"), 3u) << err;
    // The deepest file is the eighth: statements 1 to 2 of the main file, then 2 per level.
    EXPECT_EQ(Count(err, "Error in 2.1/18: Unable to append source file"), 3u) << err;
    // Eight levels in three passes.
    EXPECT_EQ(Count(err, "   SELF.ASM - Lines: 3"), 24u) << err;
}

TEST_F(DirectivesEndToEnd, UnclosedInterruptTableCarriesIntoPass2) {
    Run(" ORG $8000\n"
        " INTERRUPTS\n"
        "NMI = $8123\n"
        " NOP\n");
    EXPECT_EQ(Object(), Bin{});
    const std::string err = ErrorListing();
    const std::string table = "Error in interrupt definition table";
    const std::size_t pass2 = err.find("Pass 2");
    ASSERT_NE(pass2, std::string::npos);
    const std::string pass1Text = err.substr(0, pass2);
    const std::string laterText = err.substr(pass2);
    EXPECT_EQ(Count(pass1Text, table), 1u) << err;
    EXPECT_EQ(Count(pass1Text, "Error in 4.1/4: " + table), 1u) << err;
    // From pass 2 on, every line is a table line.
    for (const char* prefix : {"Error in 1.1/1: ", "Error in 2.1/2: ", "Error in 4.1/4: "}) {
        // ORG, INTERRUPTS and NOP are no table entries, while the NMI line stays valid: three
        // errors in each of passes 2 and 3. ORG is refused as well, and no object bytes appear.
        EXPECT_EQ(Count(laterText, prefix + table), 2u) << prefix << "\n" << err;
    }
    EXPECT_EQ(Count(laterText, table), 6u) << err;
}

TEST_F(DirectivesEndToEnd, HeaderSettingsReachTheRomImage) {
    Run(" ORG $8000\n"
        "START NOP\n"
        " NAME 'Directive Test ROM image'\n"
        " VERSION $102\n"
        " COUNTRY 2\n"
        " INT\n"
        "ALL = START\n"
        "IRQ EQU HANDLER\n"
        " END\n"
        "HANDLER RTI\n");
    EXPECT_EQ(Object(), Bytes("EA 40"));
    const Bin smc = dir.ReadBytes("test.smc");
    // Guards the indexing below: the highest offset read is 0x81C0 + 0x3D = 0x81FD.
    ASSERT_GE(smc.size(), 0x8200u);
    const std::size_t h = 0x81C0;
    const std::string title(smc.begin() + h, smc.begin() + h + 21);
    // Only the first 20 characters of the longer name are kept; the 21st byte is zero.
    EXPECT_EQ(title, std::string("Directive Test ROM i") + '\0');
    EXPECT_EQ(smc[h + 0x19], 2);
    EXPECT_EQ(smc[h + 0x1B], 1);
    EXPECT_EQ(smc[h + 0x2A], 0x00);  // NMI from ALL
    EXPECT_EQ(smc[h + 0x2B], 0x80);
    // HANDLER follows the one-byte NOP and is $8001, stored low byte first. The later IRQ line
    // replaces what ALL had set for this entry.
    EXPECT_EQ(smc[h + 0x2E], 0x01);  // IRQ, a label further on: set from pass 2
    EXPECT_EQ(smc[h + 0x2F], 0x80);
    EXPECT_EQ(smc[h + 0x3C], 0x00);  // RESET from ALL
    EXPECT_EQ(smc[h + 0x3D], 0x80);
    EXPECT_EQ(ErrorListing().find("Error in "), std::string::npos) << ErrorListing();
}

TEST_F(DirectivesEndToEnd, ForwardReferencesInPlacementAndReservation) {
    Run(" ORG $8000\n"
        " DB 1\n"
        " ORG NEXT\n"
        "NEXT = $8010\n"
        " DSB COUNT\n"
        "COUNT = 3\n"
        "X DD X\n");
    // In the end ORG goes from $8001 to $8010 with 15 zeros, and DSB adds 3, so X is $8013.
    EXPECT_EQ(Object(), Concat({Bytes("01"), Zeros(15), Zeros(3), Bytes("13 80 00 00")}));
    const std::string err = ErrorListing();
    const std::size_t pass2 = err.find("Pass 2");
    ASSERT_NE(pass2, std::string::npos);
    EXPECT_NE(err.find("Error in 3.1/3: Bad operand"), std::string::npos) << err;
    EXPECT_NE(err.find("Error in 5.1/5: Symbol does not exist, forward reference?"), std::string::npos) << err;
    // Both names are known once pass 1 has read their lines, so the errors must not return from
    // pass 2 on.
    EXPECT_EQ(err.find("Error in ", pass2), std::string::npos) << err;
}

TEST_F(DirectivesEndToEnd, WordsTheDispatchRefuses) {
    Run(" ORG $8000\n"
        " DCB.W 1\n"
        " COUNTR 1\n"
        " END\n"
        " EQU 5\n"
        " DB 7\n");
    EXPECT_EQ(Object(), Bytes("07"));
    const std::string err = ErrorListing();
    for (const char* prefix : {"Error in 2.1/2: ", "Error in 3.1/3: ", "Error in 4.1/4: "}) {
        EXPECT_EQ(Count(err, std::string(prefix) + "Unknown error #4"), 3u) << prefix << "\n" << err;
    }
    EXPECT_EQ(Count(err, "Error in "), 9u) << err;
}

}  // namespace
}  // namespace koble_test
