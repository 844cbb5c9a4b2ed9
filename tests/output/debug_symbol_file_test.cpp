// The debug-symbol file of --debug-symbols: the [labels] lines, which
// symbols it lists, their order, and the values the symbol file of -$ has.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "koble_test_support.h"
#include "output/debug_symbol_file.h"

namespace {

using koble_test::Assemble;
using koble_test::Lines;
using koble_test::RunResult;
using koble_test::TempDir;

TEST(DebugSymbolLine, BankColonAddressInLowerCaseHex) {
    struct Case {
        std::int32_t value;
        const char* name;
        const char* line;
    } cases[] = {
        {0x008000, "START", "00:8000 START"},
        {0x7E2000, "RAMCODE", "7e:2000 RAMCODE"},
        {0xABCDEF, "X", "ab:cdef X"},
        {0x12345678, "BIG", "34:5678 BIG"},  // the low 24 bits, as -$ shows them
        {-1, "MINUS_ONE", "ff:ffff MINUS_ONE"},
        {0, "ZERO", "00:0000 ZERO"},
    };
    for (const Case& c : cases) EXPECT_EQ(koble::DebugSymbolLine(c.value, c.name), c.line);
}

// Labels on instructions, data, directives and lines of their own, in a
// BASE block and in an included file; constants, anonymous labels and the
// INTERRUPTS table's keywords are no labels.
const char* const kSource =
    "        ORG $8000\n"
    "COUNT   = 3\n"
    "PORT    EQU $2122\n"
    "HERE    = *\n"
    "ALIAS\n"
    "START   LDA #COUNT\n"
    "-       DEX\n"
    "        BNE -\n"
    "TABLE   DB 1,2\n"
    "        INCSRC part.asm\n"
    "LATER   = $9000\n"
    "LATER   NOP\n"
    "WASLABEL NOP\n"
    "WASLABEL = $1234\n"
    "        BASE $7E2000\n"
    "RAMCODE NOP\n"
    "RAMLOOP BRA RAMLOOP\n"
    "        END\n"
    "AFTER   RTI\n"
    "ABCDEFGHIJKLMNOPQRSTU NOP\n"
    "        INTERRUPTS\n"
    "NMI     = AFTER\n"
    "RESET   = START\n"
    "        END\n";
const char* const kPart = "INNER   NOP\n";

TEST(DebugSymbolFileRun, ExactlyTheLabelsByAddressThenDefinition) {
    TempDir dir;
    dir.Write("part.asm", kPart);
    RunResult r = Assemble(dir, kSource, {"--debug-symbols=test.dbg"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    // $8000 ALIAS, then START (LDA #3: 2 bytes), defined after it: only
    // ALIAS is a label line, START its alias comment; $8002 DEX; $8003 BNE; $8005
    // TABLE; $8007 INNER; $8008 LATER; $8009 WASLABEL (then a constant);
    // RAMCODE, RAMLOOP at $7E2000, stored at $800A; $800D AFTER; $800E the
    // long name, cut to 18 characters.
    EXPECT_EQ(dir.Read("test.dbg"),
              "[labels]\n"
              "00:8000 ALIAS\n"
              "; alias 00:8000 START\n"
              "00:8005 TABLE\n"
              "00:8007 INNER\n"
              "00:8008 LATER\n"
              "00:800d AFTER\n"
              "00:800e ABCDEFGHIJKLMNOPQR\n"
              "7e:2000 RAMCODE\n"
              "7e:2001 RAMLOOP\n");
}

// The constants (those last defined by = or EQU) in a section of their own,
// in the order first defined, with the eight hex digits of their value.
TEST(DebugSymbolFileRun, EverySymbolWithTheAllOption) {
    TempDir dir;
    dir.Write("part.asm", kPart);
    ASSERT_EQ(Assemble(dir, kSource, {"--debug-symbols=test.dbg", "--debug-symbols-all"}).status, 0);
    EXPECT_EQ(dir.Read("test.dbg"),
              "[labels]\n"
              "00:8000 ALIAS\n"
              "; alias 00:8000 START\n"
              "00:8005 TABLE\n"
              "00:8007 INNER\n"
              "00:8008 LATER\n"
              "00:800d AFTER\n"
              "00:800e ABCDEFGHIJKLMNOPQR\n"
              "7e:2000 RAMCODE\n"
              "7e:2001 RAMLOOP\n"
              "\n"
              "[definitions]\n"
              "00000003 COUNT\n"
              "00002122 PORT\n"
              "00008000 HERE\n"
              "00001234 WASLABEL\n");
}

// With --debug-symbols-registers the constants at register and work-RAM
// addresses are named in [labels] too, by the same first-defined rule.
TEST(DebugSymbolFileRun, RegisterConstantsWhenAsked) {
    TempDir dir;
    const char* source =
        "        ORG $8000\n"
        "INIDISP = $2100\n"
        "NMITIMEN = $4200\n"
        "SPEED   = 3\n"      // $0003: low work RAM
        "COUNT   = $9000\n"  // a ROM address: never a label
        "BUFFER  = $7E2000\n"
        "BIG     = $802100\n"  // outside the ranges
        "        BASE $7E2000\n"
        "RAMCODE NOP\n"
        "        END\n";
    ASSERT_EQ(Assemble(dir, source, {"--debug-symbols=test.dbg", "--debug-symbols-registers"}).status, 0);
    EXPECT_EQ(dir.Read("test.dbg"),
              "[labels]\n"
              "00:0003 SPEED\n"
              "00:2100 INIDISP\n"
              "00:4200 NMITIMEN\n"
              "7e:2000 BUFFER\n"
              "; alias 7e:2000 RAMCODE\n");
}

// name -> the six hex digits of "NAME = $XXXXXX ; decimal".
std::map<std::string, std::string> LegacyValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::vector<std::string> lines = Lines(text);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::size_t equals = lines[i].find("= $");
        if (equals == std::string::npos) continue;
        std::string name = lines[i].substr(0, lines[i].find(' '));
        values[name] = lines[i].substr(equals + 3, 6);
    }
    return values;
}

// Every line carries the value of the symbol file, and with --debug-symbols-all
// the two files list the same names.
TEST(DebugSymbolFileRun, ValuesOfTheSymbolFile) {
    TempDir dir;
    dir.Write("part.asm", kPart);
    ASSERT_EQ(Assemble(dir, kSource, {"-$", "--debug-symbols=test.dbg", "--debug-symbols-all"}).status, 0);
    std::map<std::string, std::string> legacy = LegacyValues(dir.Read("test.sym"));
    std::vector<std::string> lines = Lines(dir.Read("test.dbg"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[labels]");
    std::size_t listed = 0;
    bool definitions = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (line.empty() || line == "[definitions]") {
            definitions = true;
            continue;
        }
        ++listed;
        if (line.rfind("; alias ", 0) == 0) line.erase(0, 8);
        std::string name, value;
        if (definitions) {
            // Eight digits: the low 24 bits are the symbol file's six.
            name = line.substr(9);
            value = line.substr(2, 6);
        } else {
            name = line.substr(8);
            value = line.substr(0, 2) + line.substr(3, 4);
        }
        for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_TRUE(legacy.count(name)) << name;
        EXPECT_EQ(value, legacy[name]) << name;
    }
    EXPECT_EQ(listed, legacy.size());
}

TEST(DebugSymbolFileRun, NoSymbolsGivesTheHeadAlone) {
    TempDir dir;
    ASSERT_EQ(Assemble(dir, "        NOP\n", {"--debug-symbols=test.dbg"}).status, 0);
    EXPECT_EQ(dir.Read("test.dbg"), "[labels]\n");
}

}  // namespace
