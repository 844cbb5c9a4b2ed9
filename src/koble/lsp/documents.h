// The documents the editor has open, their URIs and the positions in them:
// lines and characters counted in the encoding agreed at initialize (UTF-16
// code units by default, bytes with UTF-8), turned into byte offsets of the
// text the assembler reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace koble {

enum class PositionEncoding : std::uint8_t { Utf16, Utf8 };

// A file URI's absolute path; empty for anything but a local file URI.
std::string PathOfUri(std::string_view uri);
// The file URI of an absolute path.
std::string UriOfPath(std::string_view path);

// Where each line of text begins (a line ends at LF; CR LF and a lone CR as
// the file layer reads DOS text are left to the line's end).
std::vector<std::size_t> LineStarts(std::string_view text);
// Line number (0-based) of text without its line end; empty past the end.
std::string_view LineOf(std::string_view text, const std::vector<std::size_t>& starts, std::size_t line);

// Characters of the agreed encoding in the first bytes of line.
std::uint32_t UnitsOfBytes(std::string_view line, std::size_t bytes, PositionEncoding encoding);
// The byte offset in line of a character position; nothing when it lies
// past the line's end (the end itself is allowed) or inside a character.
std::optional<std::size_t> BytesOfUnits(std::string_view line, std::uint32_t units, PositionEncoding encoding);

struct Document {
    std::string uri;
    std::string path;
    std::string languageId;
    std::int64_t version = 0;
    std::shared_ptr<const std::string> text;
};

// A replacement of the range [start, end) given as line and character.
struct TextChange {
    bool whole = true;
    std::uint32_t startLine = 0, startCharacter = 0, endLine = 0, endCharacter = 0;
    std::string text;
};

// Applies change to text; false (text unchanged) when its range is not in the text.
bool ApplyChange(std::string& text, const TextChange& change, PositionEncoding encoding);

}  // namespace koble
