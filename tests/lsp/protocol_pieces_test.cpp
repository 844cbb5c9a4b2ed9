// SPDX-License-Identifier: MIT
// The pieces of the language server below its requests: positions in the
// agreed encoding, edits of a document, the framing of the base protocol,
// the project file and the fields of a line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "lsp/documents.h"
#include "lsp/line_layout.h"
#include "lsp/message_stream.h"
#include "lsp/project_file.h"

namespace {

using koble::PositionEncoding;

// "é" is two bytes and one UTF-16 unit, "😀" four bytes and two units.
TEST(Positions, CountBytesOrUtf16Units) {
    const std::string line =
        "a\xC3\xA9"
        "b\xF0\x9F\x98\x80"
        "c";
    EXPECT_EQ(koble::UnitsOfBytes(line, 3, PositionEncoding::Utf16), 2u);  // after é
    EXPECT_EQ(koble::UnitsOfBytes(line, 8, PositionEncoding::Utf16), 5u);  // after the emoji
    EXPECT_EQ(koble::UnitsOfBytes(line, 8, PositionEncoding::Utf8), 8u);
    EXPECT_EQ(koble::BytesOfUnits(line, 5, PositionEncoding::Utf16), 8u);
    EXPECT_EQ(koble::BytesOfUnits(line, 6, PositionEncoding::Utf16), 9u);  // the end of the line
    EXPECT_FALSE(koble::BytesOfUnits(line, 7, PositionEncoding::Utf16));   // past it
    EXPECT_FALSE(koble::BytesOfUnits(line, 4, PositionEncoding::Utf16));   // inside the emoji
    EXPECT_FALSE(koble::BytesOfUnits(line, 10, PositionEncoding::Utf8));
}

TEST(Documents, IncrementalChangesAndRangesOutsideTheText) {
    std::string text = "LDA #1\r\nSTA $10\nRTS";
    koble::TextChange change;
    change.whole = false;
    change.startLine = 1, change.startCharacter = 4, change.endLine = 1, change.endCharacter = 7;
    change.text = "$2000";
    ASSERT_TRUE(koble::ApplyChange(text, change, PositionEncoding::Utf16));
    EXPECT_EQ(text, "LDA #1\r\nSTA $2000\nRTS");
    // Across a line end (CR LF is the line's end, not part of its characters).
    change.startLine = 0, change.startCharacter = 6, change.endLine = 1, change.endCharacter = 0;
    change.text = " : ";
    ASSERT_TRUE(koble::ApplyChange(text, change, PositionEncoding::Utf16));
    EXPECT_EQ(text, "LDA #1 : STA $2000\nRTS");
    // The start of the line after the last is the end of the text.
    change.startLine = 2, change.startCharacter = 0, change.endLine = 2, change.endCharacter = 0;
    change.text = "\nNOP";
    ASSERT_TRUE(koble::ApplyChange(text, change, PositionEncoding::Utf16));
    EXPECT_EQ(text, "LDA #1 : STA $2000\nRTS\nNOP");
    for (auto [sl, sc, el, ec] : {std::array<std::uint32_t, 4>{0, 99, 0, 99}, {5, 0, 5, 0}, {1, 2, 0, 1}}) {
        change.startLine = sl, change.startCharacter = sc, change.endLine = el, change.endCharacter = ec;
        EXPECT_FALSE(koble::ApplyChange(text, change, PositionEncoding::Utf16)) << sl << ":" << sc;
    }
    EXPECT_EQ(text, "LDA #1 : STA $2000\nRTS\nNOP");
}

TEST(Documents, FileUris) {
    EXPECT_EQ(koble::PathOfUri("file:///home/a%20b/x.asm"), "/home/a b/x.asm");
    EXPECT_EQ(koble::PathOfUri("file://localhost/x.asm"), "/x.asm");
    EXPECT_EQ(koble::PathOfUri("untitled:1"), "");
    EXPECT_EQ(koble::PathOfUri("file:///a%00b"), "");
    EXPECT_EQ(koble::UriOfPath("/home/a b/ü.asm"), "file:///home/a%20b/%C3%BC.asm");
}

// Messages written into a pipe and read back as the server reads them.
std::vector<std::string> ReadAll(const std::string& input, std::vector<std::string>& errors) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    koble::MessageReader reader(fds[0]);
    std::vector<std::string> bodies;
    for (;;) {
        std::string body, error;
        const auto outcome = reader.Next(body, error);
        if (!error.empty()) errors.push_back(error);
        if (outcome == koble::MessageReader::Outcome::Message) bodies.push_back(body);
        if (outcome == koble::MessageReader::Outcome::End) break;
    }
    ::close(fds[0]);
    return bodies;
}

TEST(Framing, ReadsMessagesAndPassesOverBrokenHeaders) {
    std::vector<std::string> errors;
    const auto bodies = ReadAll(
        "Content-Length: 2\r\n\r\n{}"
        "content-length:3\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n[1]"
        "Content-Type: x\r\n\r\n"                 // no length: reported, then the next message
        "Content-Length: -4\r\n\r\n"              // no usable length
        "Content-Length: 5\r\n\r\n\"\xC3\xA9\"x"  // bytes, not characters, are counted
        "Content-Length: 10\r\n\r\n{}",           // cut short
        errors);
    EXPECT_EQ(bodies, (std::vector<std::string>{"{}", "[1]", "\"\xC3\xA9\"x"}));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("without Content-Length"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("unusable"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("ended inside a message body"), std::string::npos) << errors[2];
}

TEST(ProjectFile, KeysListsCommentsAndProblems) {
    const auto s = koble::ReadProjectSettings(
        "# settings\n"
        "main = \"src/game.asm\"   # the program\n"
        "include-dir = [\"inc\", '/abs/lib']\n"
        "warnings = \"none\"\n"
        "options = [\"-f\"]\n"
        "colour = \"red\"\n"
        "main = \n",
        "/work/p");
    EXPECT_EQ(s.main, "/work/p/src/game.asm");
    EXPECT_EQ(s.includeFolders, (std::vector<std::string>{"/work/p/inc", "/abs/lib"}));
    EXPECT_EQ(s.warnings, "");
    EXPECT_EQ(s.options, (std::vector<std::string>{"-f"}));
    ASSERT_EQ(s.problems.size(), 2u);
    EXPECT_NE(s.problems[0].find("line 6: unknown key 'colour'"), std::string::npos) << s.problems[0];
    EXPECT_NE(s.problems[1].find("line 7"), std::string::npos) << s.problems[1];
    EXPECT_EQ(koble::ProgramParameters(s, "src/game.asm"),
              (std::vector<std::string>{"--diagnostics=gnu", "--no-diagnostics-caret", "--color=never",
                                        "--include-dir=/work/p/inc", "--include-dir=/abs/lib", "-f", "src/game.asm"}));
}

using Pair = std::pair<std::size_t, std::size_t>;
Pair Span(const koble::FieldSpan& f) { return {f.begin, f.end}; }
Pair Span(std::size_t begin, std::size_t end) { return {begin, end}; }

// The fields as the splitter takes them, in bytes of the raw line: a tab is one byte here.
TEST(LineLayout, FieldsOfTheRawLine) {
    const auto l = koble::LayOutLine("loop\tlda.w #'a:b' ; note : more\t");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(Span(l[0].label), Span(0, 4));
    EXPECT_EQ(Span(l[0].mnemonic), Span(5, 10));
    EXPECT_EQ(Span(l[0].operand), Span(11, 17));
    EXPECT_EQ(l[0].comment.begin, 18u);
    const auto two = koble::LayOutLine("  INX : INY");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].begin, 2u);
    EXPECT_EQ(two[1].mnemonic.begin, 8u);
    EXPECT_EQ(two[1].mnemonic.end, 11u);
}

}  // namespace
