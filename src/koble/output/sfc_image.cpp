/*
 * Composes the whole emulator image in memory and writes it in one piece. WriteSfcImage checks the
 * object's size, reads it into a zeroed buffer of the rounded-up size, has PlaceRomHeader lay down
 * the shared header, and calls CompleteSfcHeader last, because the checksum covers every byte of
 * the image.
 */
#include "output/sfc_image.h"

#include <cstddef>

#include "output/rom_image.h"
#include "platform/dos_files.h"
#include "platform/output_reader.h"

namespace koble {

namespace {

constexpr std::uint64_t kSmallestImage = 32768;
constexpr std::size_t kMapModeAt = 0x7FD5;
constexpr std::size_t kCartridgeTypeAt = 0x7FD6;
constexpr std::size_t kSizeCodeAt = 0x7FD7;
constexpr std::size_t kComplementAt = 0x7FDC;
constexpr std::size_t kChecksumAt = 0x7FDE;
constexpr std::uint8_t kLoRom = 0x20;
constexpr std::uint8_t kRomOnly = 0x00;

void PutWord(std::vector<std::uint8_t>& image, std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// Doubles from 32 KB until the object fits: 40000 bytes give 65536, while exactly 65536 stays as
// it is.
std::uint64_t SfcImageSize(std::uint64_t objectSize) {
    std::uint64_t size = kSmallestImage;
    while (size < objectSize) size <<= 1;
    return size;
}

std::uint8_t SfcSizeCode(std::uint64_t imageSize) {
    std::uint8_t code = 0;
    for (std::uint64_t kilobytes = imageSize >> 10; kilobytes > 1; kilobytes >>= 1) ++code;
    return code;
}

void CompleteSfcHeader(std::vector<std::uint8_t>& image) {
    image[kMapModeAt] = kLoRom;
    image[kCartridgeTypeAt] = kRomOnly;
    // Replaces the size code PlaceRomHeader put at the same offset, which is reckoned differently.
    image[kSizeCodeAt] = SfcSizeCode(image.size());
    // The sum is taken with the pair as complement $FFFF and checksum 0,
    // whose bytes add up to what any complement and checksum pair adds up to.
    PutWord(image, kComplementAt, 0xFFFF);
    PutWord(image, kChecksumAt, 0x0000);
    // The placeholder pair adds 255 + 255 = 510, as does any byte pair with its complement. 32
    // bits suffice: 4 MB of $FF bytes sum to 1069547520.
    std::uint32_t sum = 0;
    for (std::uint8_t byte : image) sum += byte;
    const auto checksum = static_cast<std::uint16_t>(sum & 0xFFFF);
    PutWord(image, kComplementAt, static_cast<std::uint16_t>(checksum ^ 0xFFFF));
    PutWord(image, kChecksumAt, checksum);
}

void WriteSfcImage(Context& ctx, OutputTransaction* outputs) {
    const std::string& name = ctx.run.options.sfcFileName;
    if (name.empty()) return;
    OutputReader object(ctx.run.objectFileName.view(), outputs);
    // Refused by its size, before anything is read or created.
    if (object.Size() > kLargestSfcImage)
        throw OutputRefused("create", name, "the ROM is larger than 4 MB, the largest LoROM image");

    std::vector<std::uint8_t> image(SfcImageSize(object.Size()), 0);
    const std::uint64_t objectSize = object.Read(image.data(), static_cast<std::size_t>(object.Size()));
    // Needs a full first bank to write into, which the smallest image size guarantees even for an
    // empty object.
    PlaceRomHeader(ctx, image.data(), objectSize);
    CompleteSfcHeader(image);

    OutputFile file;
    file.Create(name, false, outputs);
    file.Write(image.data(), image.size());
    file.Close();
}

}  // namespace koble
