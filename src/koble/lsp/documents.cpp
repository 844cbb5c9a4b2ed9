/*
 * Translates between the editor's view of a document and the bytes held in memory: file URIs to
 * paths and back, and line and character positions to byte offsets. ApplyChange ties the position
 * helpers together: LineStarts finds the lines, LineOf cuts one out, and BytesOfUnits counts along
 * it. Offsets from LineStarts hold only for the text they were computed from, so they must be
 * computed anew after an edit.
 */
#include "lsp/documents.h"

#include <cstring>

namespace koble {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of the UTF-8 sequence that begins with byte c (1 for a stray byte).
std::size_t SequenceLength(unsigned char c) {
    // Below 0xC0 lie ASCII and the continuation bytes, which count as one byte each, so a walk
    // over malformed text still moves forward.
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    return c < 0xF8 ? 4 : 1;
}

}  // namespace

std::string PathOfUri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return {};
    std::string_view rest = uri.substr(scheme.size());
    // "file://localhost/..." names this machine too.
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '?' || c == '#') break;
        // Needs two more characters after the percent sign. "%20" becomes a space, while an
        // incomplete or invalid escape such as "%zz" is kept as it stands.
        if (c == '%' && i + 2 < rest.size()) {
            const int high = HexValue(rest[i + 1]), low = HexValue(rest[i + 2]);
            if (high >= 0 && low >= 0) {
                path += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        path += c;
    }
    // "%00" decodes to a null byte, at which system calls would cut the path short.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

std::string UriOfPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes outside this set are escaped one by one, so a space becomes "%20" and a UTF-8 "é"
        // becomes "%C3%A9".
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[u >> 4];
            uri += kHex[u & 15];
        }
    }
    return uri;
}

std::vector<std::size_t> LineStarts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* at = begin; at < end;) {
        // A search for a byte, not a text: no terminator is involved.
        const void* nl =
            std::memchr(at, '\n', static_cast<std::size_t>(end - at));  // NOLINT(bugprone-not-null-terminated-result)
        if (nl == nullptr) break;
        at = static_cast<const char*>(nl) + 1;
        starts.push_back(static_cast<std::size_t>(at - begin));
    }
    return starts;
}

std::string_view LineOf(std::string_view text, const std::vector<std::size_t>& starts, std::size_t line) {
    if (line >= starts.size()) return {};
    const std::size_t begin = starts[line];
    // The -1 leaves out the newline; the last line has none and runs to the end of the text.
    std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    std::string_view l = text.substr(begin, end - begin);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
}

std::uint32_t UnitsOfBytes(std::string_view line, std::size_t bytes, PositionEncoding encoding) {
    if (bytes > line.size()) bytes = line.size();
    if (encoding == PositionEncoding::Utf8) return static_cast<std::uint32_t>(bytes);
    std::uint32_t units = 0;
    for (std::size_t i = 0; i < bytes;) {
        const std::size_t n = SequenceLength(static_cast<unsigned char>(line[i]));
        // A four-byte sequence takes two UTF-16 units, a surrogate pair, and shorter ones take
        // one.
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

std::optional<std::size_t> BytesOfUnits(std::string_view line, std::uint32_t units, PositionEncoding encoding) {
    if (encoding == PositionEncoding::Utf8) {
        if (units > line.size()) return std::nullopt;
        return units;
    }
    std::uint32_t counted = 0;
    std::size_t i = 0;
    while (counted < units) {
        if (i >= line.size()) return std::nullopt;
        const std::size_t n = SequenceLength(static_cast<unsigned char>(line[i]));
        counted += n == 4 ? 2 : 1;
        i += n;
    }
    // Rejects a position inside a surrogate pair or a sequence cut off by the line's end. In
    // "a😀b", 3 units give byte 5, but 2 units overshoot to 3 and give no offset.
    if (counted != units || i > line.size()) return std::nullopt;
    return i;
}

bool ApplyChange(std::string& text, const TextChange& change, PositionEncoding encoding) {
    if (change.whole) {
        text = change.text;
        return true;
    }
    // Computed for every change, since an earlier one may have moved the lines.
    const std::vector<std::size_t> starts = LineStarts(text);
    auto offsetOf = [&](std::uint32_t line, std::uint32_t character) -> std::optional<std::size_t> {
        // The position just past the last line is the end of the text.
        if (line == starts.size() && character == 0) return text.size();
        if (line >= starts.size()) return std::nullopt;
        const std::string_view l = LineOf(text, starts, line);
        const std::optional<std::size_t> bytes = BytesOfUnits(l, character, encoding);
        if (!bytes) return std::nullopt;
        return starts[line] + *bytes;
    };
    const auto start = offsetOf(change.startLine, change.startCharacter);
    const auto end = offsetOf(change.endLine, change.endCharacter);
    // Both ends are resolved before anything is replaced, so a rejected change leaves the text as
    // it was.
    if (!start || !end || *end < *start) return false;
    text.replace(*start, *end - *start, change.text);
    return true;
}

}  // namespace koble
