/*
 * Reads the first block of a file and gives a reason why it cannot be source text, trying known
 * binary signatures first and a NUL byte second. An empty result covers both a file that may be
 * text and one that could not be opened, so callers cannot take it as proof that the file is
 * readable.
 */
#include "driver/source_kind.h"

#include <array>
#include <cstddef>

#include "platform/dos_files.h"

namespace koble {

namespace {

// How much of the file is looked at.
constexpr std::size_t kFirstBlock = 4096;

struct Signature {
    std::string_view bytes;
    // Completes the phrase "it begins like", so it carries its own article.
    std::string_view what;
};

// Only signatures with bytes that no text holds, so that no source can match.
constexpr std::array<Signature, 9> Signatures{{
    {std::string_view("\x7f"
                      "ELF",
                      4),
     "an ELF program"},
    {std::string_view("PK\x03\x04", 4), "a ZIP archive"},
    {std::string_view("\x1f\x8b", 2), "a gzip file"},
    {std::string_view("\x89PNG\r\n\x1a\n", 8), "a PNG image"},
    {std::string_view("\xff\xd8\xff", 3), "a JPEG image"},
    {std::string_view("NES\x1a", 4), "an NES ROM image"},
    {std::string_view("7z\xbc\xaf\x27\x1c", 6), "a 7-Zip archive"},
    {std::string_view("\xfd"
                      "7zXZ",
                      5),
     "an xz file"},
    {std::string_view("Rar!\x1a\x07", 6), "a RAR archive"},
}};

}  // namespace

std::string NotSourceTextReason(std::string_view name, FileSystem& fs) {
    const std::string path = ResolveDosPath(name, fs);
    if (path.empty()) return std::string();
    const int handle = fs.OpenForReading(path);
    if (handle < 0) return std::string();
    std::array<char, kFirstBlock> block{};
    std::size_t size = 0;
    // A read may deliver less than was asked for, so it is repeated until the block is full, the
    // file ends or an error occurs. After an error, the bytes read so far are still judged.
    while (size < block.size()) {
        const long got = fs.Read(handle, block.data() + size, block.size() - size);
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    fs.Close(handle);
    // Limited to the bytes really read; otherwise the zero filling behind a short file would count
    // as NUL bytes.
    const std::string_view start(block.data(), size);
    // substr stops at the end of the view, so a 3-byte file compared with an 8-byte signature
    // simply differs. Signatures come before the NUL test because they name the kind of file.
    for (const Signature& s : Signatures)
        if (start.substr(0, s.bytes.size()) == s.bytes) return "it begins like " + std::string(s.what);
    const std::size_t nul = start.find('\0');
    if (nul != std::string_view::npos) return "it holds a NUL byte at offset " + std::to_string(nul);
    return std::string();
}

}  // namespace koble
