// The ROM image builder on a prepared run context: an ObjectFile of a given
// size and content in a scratch folder, the .smc checked byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "koble_test_support.h"
#include "output/rom_image.h"
#include "platform/dos_files.h"

namespace {

using koble_test::Bytes;
using koble_test::FileSizeLimit;
using koble_test::TempDir;

// Calls BuildRomImage directly on a hand-filled Context, without assembling anything. The fixture
// points the context at an object and an image path in a scratch folder; a test sets options,
// directives or the start address, and Build writes the object, runs the builder and returns the
// image for comparison. The context lives for a whole test, so settings made for one case carry
// over to the next unless they are set again. The last tests make reading or writing fail and
// check the error thrown and that no partial image stays.
constexpr std::size_t kHeaderAt = 0x81C0;  // $00FFC0 behind the 512-byte copier header
// The reset vector's low byte; the high byte follows at 0x81FD. In the object the pair sits 512
// bytes lower, at 0x7FFC.
constexpr std::size_t kResetAt = 0x81FC;   // $00FFFC

// Holds one scratch folder and one run context per test. Only the names are filled in here;
// options, directives and start address keep the Context's own defaults until a test changes them.
class RomImageTest : public ::testing::Test {
protected:
    RomImageTest() : ctx(console, errors) {
        ctx.run.mainSourceName = "test.asm";
        ctx.run.objectFileName = dir.PathOf("test.bin");
        ctx.run.romFileName = dir.PathOf("test.smc");
    }

    // Object bytes that differ from their neighbours and are never 0, so a
    // shifted or dropped byte shows.
    static std::vector<std::uint8_t> Pattern(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        // The remainder is 0 to 254, so adding 1 keeps bytes within 1 to 255. Steps of 7 alone
        // would repeat after 255 bytes; i / 251 shifts the sequence, so byte 0 is 1 but byte 255
        // is 1 + 1786 % 255 = 2.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + i / 251) % 255);
        return bytes;
    }

    // Any setting the image depends on must be in ctx before the call. Repeated calls in one test
    // overwrite both files. An error thrown by the builder passes through, so tests that expect
    // one call BuildRomImage themselves.
    std::vector<std::uint8_t> Build(const std::vector<std::uint8_t>& object) {
        dir.WriteBytes("test.bin", object);
        koble::BuildRomImage(ctx);
        return dir.ReadBytes("test.smc");
    }

    // There is no range check: at + n must not exceed v.size(), so tests with varying sizes assert
    // the image size first.
    static std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n) {
        return std::vector<std::uint8_t>(v.begin() + static_cast<std::ptrdiff_t>(at),
                                         v.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    // The order of these members matters: the constructor hands console and errors to ctx, so both
    // streams must be constructed before it and destroyed after it.
    TempDir dir;
    std::ostringstream console;
    std::ostringstream errors;
    koble::Context ctx;
};

// imageSize includes the 512-byte copier header. unitBytes are its first two bytes, the object's
// whole 8192-byte units with a minimum of 4.
struct SizeCase {
    std::size_t objectSize;
    bool pad;
    std::size_t imageSize;
    const char* unitBytes;
};

TEST_F(RomImageTest, ImageSizeAndCopierHeaderFollowTheObjectSize) {
    // Without padding only objects below 32768 bytes are filled up: 73728 keeps its size and gives
    // 73728 / 8192 = 9 units. With it 40000 grows to 65536, yet the units stay 40000 / 8192 = 4,
    // while a full 65536 gives 8.
    const SizeCase cases[] = {
        {1000, false, 512 + 32768, "04 00"}, {1000, true, 512 + 32768, "04 00"},   {32768, false, 512 + 32768, "04 00"},
        {32768, true, 512 + 32768, "04 00"}, {40000, false, 40512, "04 00"},       {40000, true, 66048, "04 00"},
        {65536, true, 512 + 65536, "08 00"}, {73728, false, 512 + 73728, "09 00"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.objectSize << (c.pad ? " -p" : ""));
        // Set in each round, because ctx still has the value of the round before.
        ctx.run.options.padSmcFile = c.pad;
        std::vector<std::uint8_t> object = Pattern(c.objectSize);
        std::vector<std::uint8_t> image = Build(object);
        // Fatal on purpose: the loops below index the image up to the object's end.
        ASSERT_EQ(image.size(), c.imageSize);

        // Starting from zeros makes the comparison cover bytes 2 to 7 and 11 to 511 as well, which
        // must be 0.
        std::vector<std::uint8_t> header(512, 0);
        header[0] = Bytes(c.unitBytes)[0];
        header[1] = Bytes(c.unitBytes)[1];
        header[8] = 0xAA;
        header[9] = 0xBB;
        header[10] = 4;
        EXPECT_EQ(Slice(image, 0, 512), header);

        // Every object byte outside the header block's 36 bytes is copied unchanged.
        for (std::size_t i = 0; i < c.objectSize; ++i) {
            std::size_t at = 512 + i;
            // The 36 bytes from $FFC0 to $FFE3 are always the builder's, whatever the object holds
            // there; other tests check their values.
            if (at >= kHeaderAt && at < kHeaderAt + 36) continue;
            if (image[at] != object[i]) {
                ADD_FAILURE() << "object byte " << i << " changed";
                // One report is enough: a shifted copy would otherwise fail for thousands of
                // bytes.
                break;
            }
        }
        // Everything after the object is zero padding, except the reset
        // vector supplied into the padding of a short object.
        for (std::size_t at = 512 + c.objectSize; at < image.size(); ++at) {
            // The two exceptions matter only for the 1000-byte objects, whose padding contains the
            // header block and the vectors. For 32768 bytes and more the padding begins behind
            // both.
            if (at >= kHeaderAt && at < kHeaderAt + 36) continue;
            if (at == kResetAt || at == kResetAt + 1) continue;
            if (image[at] != 0) {
                ADD_FAILURE() << "padding byte at " << at << " is not 0";
                break;
            }
        }
    }
}

TEST_F(RomImageTest, ShortObjectGetsTheStartAddressAsResetVector) {
    // 1000 bytes end far before offset 0x7FFC, so the reset slot lies in the padding and would be
    // 0. It receives the context's start address, here the default $8000.
    std::vector<std::uint8_t> image = Build(Pattern(1000));
    EXPECT_EQ(Slice(image, kResetAt, 2), Bytes("00 80"));
    EXPECT_EQ(image[kHeaderAt + 0x17], 9);
}

// The sizes sit on both sides of the steps. Whole megabits are size / 131072, rounded down: 655359
// gives 4 and code 9, 655360 gives 5 and code 10, and code 11 begins at 9. The units round down
// too, 655359 / 8192 = 79 = $4F.
TEST_F(RomImageTest, RomSizeCodeCountsWholeMegabits) {
    struct Case {
        std::size_t size;
        std::uint8_t code;
        const char* units;
    } cases[] = {
        {524288, 9, "40 00"},    // 4 Mbit
        {655359, 9, "4F 00"},    // just under 5 Mbit
        {655360, 10, "50 00"},   // 5 Mbit
        {1048576, 10, "80 00"},  // 8 Mbit
        {1179647, 10, "8F 00"},  // just under 9 Mbit
        {1179648, 11, "90 00"},  // 9 Mbit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<std::uint8_t> image = Build(std::vector<std::uint8_t>(c.size, 0x5A));
        // Without padding an odd size stays odd: 655359 object bytes give 655871 image bytes.
        EXPECT_EQ(image.size(), 512 + c.size);
        EXPECT_EQ(image[kHeaderAt + 0x17], c.code);
        EXPECT_EQ(Slice(image, 0, 2), Bytes(c.units));
    }
}

TEST_F(RomImageTest, DefaultHeaderBlockWithoutInterruptTable) {
    // A full bank of $EE, so a header byte the builder failed to write would show as $EE rather
    // than pass as a zero.
    std::vector<std::uint8_t> image = Build(std::vector<std::uint8_t>(32768, 0xEE));
    // "UNTITLED ROM IMAGE", three zero bytes, 00 00, size code, 00, country 1, 00, version 1 - 1.
    EXPECT_EQ(Slice(image, kHeaderAt, 36), Bytes("55 4E 54 49 54 4C 45 44 20 52 4F 4D 20 49 4D 41 47 45 00 00 00"
                                                 " 00 00 09 00 01 00 00 00 00 00 00 00 00 00 00"));
    // The vector area keeps the object bytes, the reset vector included.
    EXPECT_EQ(Slice(image, kHeaderAt + 36, 28), std::vector<std::uint8_t>(28, 0xEE));
}

// The title field is 21 bytes: shorter titles are filled with zeros, and the 26 letters are cut
// behind U ($55). The version byte is version - 1 in eight bits, so version 0 wraps to $FF.
TEST_F(RomImageTest, TitleCountryAndVersionBytes) {
    struct Case {
        const char* title;
        std::uint8_t country;
        std::uint8_t version;
        const char* expected;  // header block bytes 0x00 to 0x1B
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", 13, 1,
         "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 00 00 00 09 00 0D 00 00"},
        {"", 0, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 00 00 00 FF"},
        {"Hi", 255, 2, "48 69 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 09 00 FF 00 01"},
        // A title longer than the field never reaches the codes behind it.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, 1,
         "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 00 00 09 00 01 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ctx.directives.romHeader.title = c.title;
        ctx.directives.romHeader.country = c.country;
        ctx.directives.romHeader.version = c.version;
        std::vector<std::uint8_t> image = Build(Pattern(1000));
        EXPECT_EQ(Slice(image, kHeaderAt, 0x1C), Bytes(c.expected));
        // Bytes 0x1C to 0x23, the rest of the header block, stay 0 in this image whatever the
        // directives say.
        EXPECT_EQ(Slice(image, kHeaderAt + 0x1C, 8), std::vector<std::uint8_t>(8, 0));
    }
}

// Twelve different byte values make a swapped slot or byte order visible. Six vectors fill nine
// slots: NMI, ABORT, COP and BRK appear twice, RESET and IRQ once.
TEST_F(RomImageTest, InterruptTableFillsEveryVectorSlot) {
    ctx.directives.InterruptTableDefined = true;
    auto& v = ctx.directives.romHeader.InterruptVectors;
    v[koble::VectorNmi] = 0x0102;
    v[koble::VectorReset] = 0x0304;
    v[koble::VectorBrk] = 0x0506;
    v[koble::VectorAbort] = 0x0708;
    v[koble::VectorCop] = 0x090A;
    v[koble::VectorIrq] = 0x0B0C;
    // The $EE object shows that unused slots are cleared, not left with object bytes.
    std::vector<std::uint8_t> image = Build(std::vector<std::uint8_t>(32768, 0xEE));
    // $FFE4: COP BRK ABORT NMI (unused) IRQ, 4 unused bytes;
    // $FFF4: COP (unused) ABORT NMI RESET BRK-in-the-IRQ-slot.
    EXPECT_EQ(Slice(image, kHeaderAt + 0x24, 28), Bytes("0A 09 06 05 08 07 02 01 00 00 0C 0B 00 00 00 00"
                                                        " 0A 09 00 00 08 07 02 01 04 03 06 05"));
    EXPECT_EQ(Slice(image, kHeaderAt + 0x17, 1), Bytes("09"));
}

TEST_F(RomImageTest, OneVectorReachesOnlyItsSlots) {
    // slots are offsets from $FFC0, so 0x2A is $FFEA and 0x3A is $FFFA.
    struct Case {
        koble::InterruptVector vector;
        std::vector<std::size_t> slots;
    } cases[] = {
        {koble::VectorNmi, {0x2A, 0x3A}},   {koble::VectorReset, {0x3C}},     {koble::VectorBrk, {0x26, 0x3E}},
        {koble::VectorAbort, {0x28, 0x38}}, {koble::VectorCop, {0x24, 0x34}}, {koble::VectorIrq, {0x2E}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.vector));
        ctx.directives.InterruptTableDefined = true;
        // Clears the vector of the case before; otherwise its slots would be filled as well.
        ctx.directives.romHeader.InterruptVectors = {};
        ctx.directives.romHeader.InterruptVectors[static_cast<std::size_t>(c.vector)] = 0xBEEF;
        std::vector<std::uint8_t> image = Build(Pattern(1000));
        std::vector<std::uint8_t> expected(28, 0);
        for (std::size_t slot : c.slots) {
            // The compared area starts at 0x24, so slot 0x2A becomes index 6. $BEEF is stored as
            // EF, then BE.
            expected[slot - 0x24] = 0xEF;
            expected[slot - 0x24 + 1] = 0xBE;
        }
        EXPECT_EQ(Slice(image, kHeaderAt + 0x24, 28), expected);
    }
}

TEST_F(RomImageTest, ObjectCodeInTheVectorAreaStaysOnlyWithoutInterruptTable) {
    std::vector<std::uint8_t> object = Pattern(32768);
    // $FFE4 less $8000. The pattern contains no zero, so the reset word counts as the program's
    // own and nothing is supplied over it.
    std::vector<std::uint8_t> ownVectors = Slice(object, 0x7FE4, 28);

    std::vector<std::uint8_t> image = Build(object);
    EXPECT_EQ(Slice(image, kHeaderAt + 36, 28), ownVectors);
    EXPECT_EQ(image[kHeaderAt], 'U');  // $00FFC0 to $00FFE3 is the header

    // The same object is built again with only this flag changed, so the lost vectors are due to
    // the table alone.
    ctx.directives.InterruptTableDefined = true;  // a table with no vector set
    image = Build(object);
    EXPECT_EQ(Slice(image, kHeaderAt + 36, 28), std::vector<std::uint8_t>(28, 0));
}

// The start address is used only if there is no table and both object bytes are 0; one non-zero
// byte is enough to keep the object's word. With a table its RESET value is written even when it
// is 0.
TEST_F(RomImageTest, ResetVectorIsSuppliedOnlyWhenMissingAndNoTable) {
    struct Case {
        const char* ownReset;  // what the object holds at $00FFFC
        bool table;
        std::uint16_t tableReset;
        const char* expected;
    } cases[] = {
        {"00 00", false, 0, "00 C0"},      // start address $12C000, low 16 bits
        {"34 12", false, 0, "34 12"},      // own vector kept
        {"00 80", false, 0, "00 80"},      // only the high byte set: still its own
        {"01 00", false, 0, "01 00"},      // only the low byte set
        {"00 00", true, 0, "00 00"},       // table without RESET: nothing supplied
        {"34 12", true, 0, "00 00"},       // the table overwrites the object's vector
        {"00 00", true, 0x9ABC, "BC 9A"},  // the table's RESET
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ownReset << (c.table ? " table" : ""));
        // Wider than 16 bits to show that the bank is dropped: $12C000 is stored as 00 C0.
        ctx.location.StartAddress = 0x12C000;
        ctx.directives.InterruptTableDefined = c.table;
        ctx.directives.romHeader.InterruptVectors = {};
        ctx.directives.romHeader.InterruptVectors[koble::VectorReset] = c.tableReset;
        // Longer than 32768 bytes, so the reset word comes from the object and not from padding.
        std::vector<std::uint8_t> object(40000, 0);
        object[0x7FFC] = Bytes(c.ownReset)[0];
        object[0x7FFD] = Bytes(c.ownReset)[1];
        std::vector<std::uint8_t> image = Build(object);
        EXPECT_EQ(Slice(image, kResetAt, 2), Bytes(c.expected));
    }
}

TEST_F(RomImageTest, ExistingRomImageIsReplaced) {
    // The old file is longer than the new image, so writing over it without truncating would leave
    // 100000 bytes.
    dir.WriteBytes("test.smc", std::vector<std::uint8_t>(100000, 0x77));
    std::vector<std::uint8_t> image = Build(Pattern(1000));
    EXPECT_EQ(image.size(), 512u + 32768u);
    // Object offset 2000 lies behind the 1000 object bytes: it must be padding, not the old $77.
    EXPECT_EQ(image[512 + 2000], 0);
}

TEST_F(RomImageTest, MissingObjectFileIsRunTimeError) {
    try {
        // Called directly, because Build would write the missing object first. The try block gives
        // access to the error's fields, and ADD_FAILURE catches a call that returns normally.
        koble::BuildRomImage(ctx);
        ADD_FAILURE() << "no error";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.fileName, dir.PathOf("test.bin"));
        EXPECT_EQ(e.reason, "No such file or directory");
    }
    EXPECT_FALSE(dir.Exists("test.smc"));
}

TEST_F(RomImageTest, RomImageThatCannotBeCreatedIsRunTimeError) {
    // The object exists, so only the image path can make the builder fail: first a missing parent
    // folder, then a folder with the image's own name.
    dir.WriteBytes("test.bin", Pattern(1000));
    ctx.run.romFileName = dir.PathOf("missing/test.smc");
    EXPECT_THROW(koble::BuildRomImage(ctx), koble::RuntimeIoError);
    dir.Write("folder.smc/x", "");
    ctx.run.romFileName = dir.PathOf("folder.smc");
    try {
        koble::BuildRomImage(ctx);
        ADD_FAILURE() << "no error";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.whatFailed, "create");
        EXPECT_EQ(e.fileName, dir.PathOf("folder.smc"));
    }
}

// A write that fails half way (here the file size limit) must not leave a
// truncated image behind.
TEST_F(RomImageTest, FailedWriteLeavesNoRomImage) {
    // Written before the limit is set, which its 40000 bytes would exceed.
    dir.WriteBytes("test.bin", Pattern(40000));
    bool thrown = false;
    std::string reason;
    {
        // The image needs 40512 bytes, so the file can be created but not completed. The outcome
        // is kept in thrown and reason and checked once the limit's scope has ended.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Active());
        try {
            koble::BuildRomImage(ctx);
        } catch (const koble::RuntimeIoError& e) {
            thrown = true;
            reason = e.whatFailed;
        }
    }
    EXPECT_TRUE(thrown);
    // "write" rather than "create" shows that the failure came after the file was opened, the case
    // in which a partial image has to be removed.
    EXPECT_EQ(reason, "write");
    EXPECT_FALSE(dir.Exists("test.smc"));
}

}  // namespace
