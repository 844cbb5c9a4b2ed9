// The emulator image of --sfc: size, the header fields it adds, the checksum
// pair, and that the copier image and the other outputs stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "koble_test_support.h"
#include "output/sfc_image.h"

namespace {

using koble_test::Assemble;
using koble_test::Bytes;
using koble_test::HasLine;
using koble_test::Lines;
using koble_test::ReserveSource;
using koble_test::RunResult;
using koble_test::Slice;
using koble_test::TempDir;

// The checksum rule on its own: every byte added up, the four bytes of the
// pair counted as $FF $FF $00 $00; the pair must hold the complement and the sum.
void ExpectChecksumPair(const std::vector<std::uint8_t>& image) {
    ASSERT_GE(image.size(), 0x8000u);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i >= 0x7FDC && i < 0x7FE0) continue;
        sum += image[i];
    }
    sum += 0xFF + 0xFF;
    const std::uint32_t checksum = sum & 0xFFFF;
    const std::uint32_t complement = static_cast<std::uint32_t>(image[0x7FDC] | image[0x7FDD] << 8);
    const std::uint32_t stored = static_cast<std::uint32_t>(image[0x7FDE] | image[0x7FDF] << 8);
    EXPECT_EQ(stored, checksum);
    EXPECT_EQ(complement + stored, 0xFFFFu);
}

TEST(SfcImage, SizeIsThePowerOfTwoFromTheObjectAndItsCode) {
    struct Case {
        std::uint64_t objectSize, imageSize;
        std::uint8_t code;
    } cases[] = {
        {0, 32768, 5},     {1, 32768, 5},      {32768, 32768, 5},      {32769, 65536, 6},
        {65536, 65536, 6}, {98304, 131072, 7}, {1048577, 2097152, 11}, {4194304, 4194304, 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(koble::SfcImageSize(c.objectSize), c.imageSize) << c.objectSize;
        EXPECT_EQ(koble::SfcSizeCode(c.imageSize), c.code) << c.imageSize;
    }
}

// One NOP: every byte of the image worked out by hand.
TEST(SfcImageRun, OneInstructionByteForByte) {
    TempDir dir;
    RunResult r = Assemble(dir, "        NOP\n", {"--sfc"});
    ASSERT_EQ(r.status, 0) << r.console << r.errors;
    std::vector<std::uint8_t> image = dir.ReadBytes("test.sfc");
    ASSERT_EQ(image.size(), 32768u);
    EXPECT_EQ(image[0], 0xEA);
    EXPECT_EQ(Slice(image, 1, 0x7FBF), std::vector<std::uint8_t>(0x7FBF, 0));
    // Sum: $EA + the title (1274) + $20 + $05 + country 1 + $FF + $FF + reset
    // vector $80 = 2184 = $0888; complement $F777.
    EXPECT_EQ(Slice(image, 0x7FC0, 64),
              Bytes("55 4E 54 49 54 4C 45 44 20 52 4F 4D 20 49 4D 41 47 45 00 00 00"  // UNTITLED ROM IMAGE
                    " 20 00 05 00 01 00 00"  // $FFD5: LoROM, ROM only, 32 KB, -, country 1, -, version 1-1
                    " 77 F7 88 08"           // $FFDC: complement, checksum
                    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                    " 00 00 00 00 00 00 00 00 00 00 00 00 00 80 00 00"));  // reset vector $8000
}

// A PAD into bank 1 and three bytes there: 64 KB, size code 6, the same
// image with and without -p; the copier image is what it is without --sfc.
TEST(SfcImageRun, TwoBanksWithAndWithoutPadding) {
    const std::string source =
        "        ORG $8000\n"
        "START   SEI\n"
        "        LDA $018000\n"
        "        PAD\n"
        "        DB 1,2,3\n";
    std::vector<std::uint8_t> first;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--sfc"}, std::vector<std::string>{"-p", "--sfc"}}) {
        SCOPED_TRACE(options.size() == 2 ? "-p" : "no -p");
        TempDir dir;
        ASSERT_EQ(Assemble(dir, source, options).status, 0);
        std::vector<std::uint8_t> image = dir.ReadBytes("test.sfc");
        ASSERT_EQ(image.size(), 65536u);
        EXPECT_EQ(Slice(image, 0, 5), Bytes("78 AF 00 80 01"));
        EXPECT_EQ(Slice(image, 0x8000, 4), Bytes("01 02 03 00"));
        EXPECT_EQ(Slice(image, 0x7FD5, 3), Bytes("20 00 06"));
        EXPECT_EQ(Slice(image, 0x7FFC, 2), Bytes("00 80"));
        ExpectChecksumPair(image);
        if (first.empty()) first = image;
        EXPECT_EQ(image, first);

        TempDir plain;
        ASSERT_EQ(Assemble(plain, source, std::vector<std::string>(options.begin(), options.end() - 1)).status, 0);
        EXPECT_EQ(dir.ReadBytes("test.smc"), plain.ReadBytes("test.smc"));
        EXPECT_EQ(dir.Read("test.err"), plain.Read("test.err"));
        EXPECT_FALSE(plain.Exists("test.sfc"));
    }
}

// The header and vectors are the copier image's, but for the fields the
// emulator image adds; a program's own vectors stay.
TEST(SfcImageRun, HeaderAndVectorsOfTheCopierImage) {
    const std::string table =
        "        ORG $8000\n"
        "        NAME \"VECTORS\"\n"
        "        VERSION 3\n"
        "        COUNTRY 2\n"
        "START   NOP\n"
        "VBLANK  RTI\n"
        "BREAKH  RTI\n"
        "        INTERRUPTS\n"
        "NMI     = VBLANK\n"
        "RESET   = START\n"
        "BREAK   = BREAKH\n"
        "        END\n";
    const std::string ownVectors =
        "        ORG $8000\n"
        "START   NOP\n"
        "        ORG $FFEA\n"
        "        DW $8123\n"
        "        ORG $FFFC\n"
        "        DW $8001,$8002\n";
    for (const std::string& source : {table, ownVectors}) {
        SCOPED_TRACE(source);
        TempDir dir;
        ASSERT_EQ(Assemble(dir, source, {"--sfc"}).status, 0);
        std::vector<std::uint8_t> image = dir.ReadBytes("test.sfc");
        std::vector<std::uint8_t> copier = dir.ReadBytes("test.smc");
        ASSERT_EQ(image.size(), 32768u);
        for (std::size_t at = 0x7FC0; at < 0x8000; ++at) {
            const bool added = (at >= 0x7FD5 && at <= 0x7FD7) || (at >= 0x7FDC && at <= 0x7FDF);
            if (!added) {
                EXPECT_EQ(image[at], copier[512 + at]) << std::hex << at;
            }
        }
        ExpectChecksumPair(image);
    }
}

TEST(SfcImageRun, FourMegabytesIsTheLargestImage) {
    TempDir dir;
    ASSERT_EQ(Assemble(dir, ReserveSource(std::size_t{4} << 20), {"--sfc"}).status, 0);
    std::vector<std::uint8_t> image = dir.ReadBytes("test.sfc");
    ASSERT_EQ(image.size(), std::size_t{4} << 20);
    EXPECT_EQ(image[0x7FD7], 12);
    ExpectChecksumPair(image);
}

// Above 4 MB no image is written, an old one stays, and every other output
// of the run is complete.
TEST(SfcImageRun, AnObjectAbove4MegabytesIsRefused) {
    TempDir dir;
    dir.Write("test.sfc", "old image");
    RunResult r = Assemble(dir, ReserveSource((std::size_t{4} << 20) + 1), {"--sfc", "--debug-symbols=test.dbg"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors,
              "koble: runtime error: create: test.sfc: the ROM is larger than 4 MB, the largest LoROM image\n");
    EXPECT_EQ(dir.Read("test.sfc"), "old image");
    EXPECT_FALSE(dir.Exists("test.dbg"));
    EXPECT_EQ(dir.ReadBytes("test.bin").size(), (std::size_t{4} << 20) + 1);
    EXPECT_EQ(dir.ReadBytes("test.smc").size(), 512 + (std::size_t{4} << 20) + 1);
    EXPECT_TRUE(HasLine(dir.Read("test.err"), "Errors=0"));
    EXPECT_TRUE(HasLine(r.console, "Errors=0"));
}

TEST(SfcImageRun, NamedFileAndTheLastOptionWins) {
    TempDir dir;
    dir.Write("out/keep", "");
    ASSERT_EQ(Assemble(dir, "        NOP\n", {"--sfc=first.sfc", "--sfc=out/game.sfc"}).status, 0);
    EXPECT_EQ(dir.ReadBytes("out/game.sfc").size(), 32768u);
    EXPECT_FALSE(dir.Exists("first.sfc"));
    EXPECT_FALSE(dir.Exists("test.sfc"));
}

// A fatal stop writes no ROM image, and so no emulator outputs either.
TEST(SfcImageRun, NoImageAfterAFatalStop) {
    std::string source;
    for (int i = 0; i <= 8192; ++i) {
        source += 'L';
        source += std::to_string(i);
        source += " NOP\n";
    }
    TempDir dir;
    RunResult r = Assemble(dir, source, {"--sfc", "--debug-symbols=test.dbg"});
    ASSERT_EQ(r.status, 1) << r.console;
    EXPECT_FALSE(dir.Exists("test.smc"));
    EXPECT_FALSE(dir.Exists("test.sfc"));
    EXPECT_FALSE(dir.Exists("test.dbg"));
}

}  // namespace
