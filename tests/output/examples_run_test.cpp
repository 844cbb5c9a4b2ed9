// The example programs, assembled as their comments say: without a message,
// with every register a real console needs set, their vectors leading into
// their code.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace {

using koble_test::Lines;
using koble_test::RunKobleIn;
using koble_test::RunResult;
using koble_test::TempDir;

// The examples folder copied, so that the outputs land in the scratch folder.
void CopyExamples(const TempDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KOBLE_SOURCE_DIR) + "/examples")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        dir.Write(entry.path().filename().string(), contents.str());
    }
}

std::size_t Word(const std::vector<std::uint8_t>& image, std::size_t at) {
    return static_cast<std::size_t>(image[at] | image[at + 1] << 8);
}

// name -> address, from a [labels] file.
std::map<std::string, std::size_t> Labels(const std::string& text) {
    std::map<std::string, std::size_t> labels;
    for (std::string line : Lines(text)) {
        // The other names at an address stand in comment lines.
        if (line.rfind("; alias ", 0) == 0) line.erase(0, 8);
        if (line.size() < 9 || line[2] != ':') continue;
        labels[line.substr(8)] = std::stoul(line.substr(0, 2) + line.substr(3, 4), nullptr, 16);
    }
    return labels;
}

RunResult AssembleExample(const TempDir& dir, const std::string& name) {
    const std::string base = name.substr(0, name.find('.'));
    RunResult r = RunKobleIn(dir, {name, "-l", "--sfc", "--debug-symbols=" + base + ".dbg"});
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    for (const std::string& line : Lines(r.console)) EXPECT_EQ(line.rfind("Error in", 0), std::string::npos) << line;
    EXPECT_NE(r.console.find("\nErrors=0\n"), std::string::npos) << r.console;
    return r;
}

// hello.asm writes every PPU register but the data ports, the write-twice
// ones twice, and every CPU I/O register, as its listing shows.
TEST(Examples, HelloSetsEveryRegister) {
    TempDir dir;
    CopyExamples(dir);
    AssembleExample(dir, "hello.asm");
    std::map<unsigned, int> writes;
    for (const std::string& line : Lines(dir.Read("hello.lst"))) {
        if (line.size() < 52) continue;
        const std::string mnemonic = line.substr(37, 3);
        const std::string operand = line.substr(47, 5);
        if ((mnemonic == "STA" || mnemonic == "STZ") && operand[0] == '$')
            ++writes[static_cast<unsigned>(std::stoul(operand.substr(1), nullptr, 16))];
    }
    for (unsigned reg = 0x2100; reg <= 0x2133; ++reg) {
        if (reg == 0x2104 || reg == 0x2118 || reg == 0x2119 || reg == 0x2122) continue;
        const bool twice = (reg >= 0x210D && reg <= 0x2114) || (reg >= 0x211B && reg <= 0x2120);
        EXPECT_GE(writes[reg], twice ? 2 : 1) << std::hex << reg;
    }
    for (unsigned reg = 0x4200; reg <= 0x420D; ++reg) EXPECT_GE(writes[reg], 1) << std::hex << reg;

    std::vector<std::uint8_t> image = dir.ReadBytes("hello.sfc");
    std::map<std::string, std::size_t> labels = Labels(dir.Read("hello.dbg"));
    EXPECT_EQ(Word(image, 0x7FFC), labels["START"]);
    EXPECT_EQ(Word(image, 0x7FEA), labels["VBLANK"]);
    EXPECT_EQ(image[labels["VBLANK"] - 0x8000], 0x40);  // RTI
}

// bands.asm: the palette file in the ROM, the NMI vector into low RAM, where
// the copy of its BASE block begins with the handler's SEP #$20.
TEST(Examples, BandsRunsItsHandlerFromRam) {
    TempDir dir;
    CopyExamples(dir);
    RunResult r = AssembleExample(dir, "bands.asm");
    EXPECT_NE(r.console.find("   REGISTERS.INC - Lines: "), std::string::npos);

    std::vector<std::uint8_t> image = dir.ReadBytes("bands.sfc");
    std::map<std::string, std::size_t> labels = Labels(dir.Read("bands.dbg"));
    ASSERT_EQ(image.size(), 32768u);
    EXPECT_EQ(Word(image, 0x7FFC), labels["START"]);
    EXPECT_EQ(image[labels["START"] - 0x8000], 0x78);  // SEI

    const std::vector<std::uint8_t> palette = dir.ReadBytes("palette.bin");
    ASSERT_EQ(palette.size(), 64u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(labels["PALETTE"] - 0x8000),
                                        image.begin() + static_cast<std::ptrdiff_t>(labels["PALETTE"] - 0x8000 + 64)),
              palette);

    EXPECT_EQ(labels["NMIDONE"], 0x0100u);
    const std::size_t handler = labels["NMIFADE"];
    EXPECT_EQ(Word(image, 0x7FEA), handler);  // native NMI
    const std::size_t stored = labels["NMICODE"] - 0x8000 + (handler - labels["NMIDONE"]);
    EXPECT_EQ(image[stored], 0xE2);
    EXPECT_EQ(image[stored + 1], 0x20);
    // The IRQ, BRK and COP vectors lead to an RTI.
    for (std::size_t vector : {0x7FE4u, 0x7FE6u, 0x7FEEu}) EXPECT_EQ(image[Word(image, vector) - 0x8000], 0x40);
}

}  // namespace
