// Every example in docs/language.md assembles to the bytes and messages the
// document states next to it.
//
// The document's form: a fenced "asm" block is an example source; the blocks
// that follow it state the results:
//   ```bytes              the whole object file (.bin)
//   ```bytes smc+81C0     the ROM image bytes from that hexadecimal offset
//   ```bytes bin+8000     the object file bytes from that hexadecimal offset
//   ```messages           lines that must appear in the error listing
// In a bytes block "00*15" is 15 zero bytes and ";" starts a remark. An example
// without a messages block must end with Errors=0. "asm file=NAME" and
// "data file=NAME" blocks are files written beside the next example.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expectation_blocks.h"
#include "koble_test_support.h"

namespace {

using koble_test::ByteCheck;
using koble_test::Lines;
using koble_test::ParseBytes;
using koble_test::TempDir;

// A file that must exist beside an example when it is assembled. The binary flag decides whether
// bytes or text is written; the other member stays empty.
struct AuxFile {
    std::string name;
    std::string text;                 // for asm files
    std::vector<std::uint8_t> bytes;  // for data files
    bool binary = false;
};

// One source block with the files it needs and the results stated after it. hasMessages is kept
// apart from messages because even an empty messages block lifts the demand for Errors=0.
struct Example {
    int line = 0;  // line of the opening fence in language.md
    std::string source;
    std::vector<AuxFile> files;
    std::vector<ByteCheck> byteChecks;
    std::vector<std::string> messages;
    bool hasMessages = false;
};

std::string DocumentPath() { return std::string(KOBLE_SOURCE_DIR) + "/docs/language.md"; }

struct Document {
    std::vector<Example> examples;
    std::vector<std::string> problems;  // malformed blocks, with their line numbers
};

Document LoadDocument() {
    Document doc;
    std::ifstream in(DocumentPath());
    if (!in) {
        doc.problems.push_back("cannot read " + DocumentPath());
        return doc;
    }
    std::vector<std::string> all;
    for (std::string l; std::getline(in, l);) all.push_back(l);

    std::vector<AuxFile> pending;
    bool lastWasExample = false;  // results may only follow an example
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& fence = all[i];
        if (fence.rfind("```", 0) != 0) continue;
        const std::string info = fence.substr(3);
        const int lineNo = static_cast<int>(i) + 1;
        std::vector<std::string> body;
        std::size_t j = i + 1;
        while (j < all.size() && all[j].rfind("```", 0) != 0) body.push_back(all[j++]);
        if (j == all.size()) {
            doc.problems.push_back("line " + std::to_string(lineNo) + ": unclosed block");
            break;
        }
        i = j;

        std::istringstream words(info);
        std::string kind, attribute;
        words >> kind >> attribute;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (kind == "asm" || kind == "data") {
            if (!attribute.empty()) {
                if (attribute.rfind("file=", 0) != 0) {
                    doc.problems.push_back(where + "unknown attribute " + attribute);
                    continue;
                }
                AuxFile f;
                f.name = attribute.substr(5);
                if (kind == "data") {
                    std::string problem;
                    f.binary = true;
                    if (!ParseBytes(body, f.bytes, problem)) doc.problems.push_back(where + problem);
                } else {
                    for (const std::string& l : body) f.text += l + "\n";
                }
                pending.push_back(f);
                lastWasExample = false;
                continue;
            }
            if (kind == "data") {
                doc.problems.push_back(where + "data block without file=");
                continue;
            }
            Example e;
            e.line = lineNo;
            for (const std::string& l : body) e.source += l + "\n";
            e.files = pending;
            pending.clear();
            doc.examples.push_back(e);
            lastWasExample = true;
        } else if (kind == "bytes" || kind == "messages") {
            if (!lastWasExample) {
                doc.problems.push_back(where + kind + " block without an example before it");
                continue;
            }
            Example& e = doc.examples.back();
            if (kind == "messages") {
                e.hasMessages = true;
                e.messages.insert(e.messages.end(), body.begin(), body.end());
                continue;
            }
            ByteCheck check;
            std::string problem;
            if (!koble_test::ParseByteAttribute(attribute, check, problem)) {
                doc.problems.push_back(where + problem);
                continue;
            }
            if (!ParseBytes(body, check.bytes, problem)) doc.problems.push_back(where + problem);
            e.byteChecks.push_back(check);
        } else {
            lastWasExample = false;  // other blocks are plain text
        }
    }
    if (!pending.empty()) doc.problems.push_back("a file block at the end has no example");
    for (const Example& e : doc.examples)
        if (e.byteChecks.empty() && !e.hasMessages)
            doc.problems.push_back("line " + std::to_string(e.line) + ": example states no result");
    return doc;
}

// Parsed once, on first use. The test generator, the test names and the tests all use this one
// object, so an index means the same example everywhere.
const Document& TheDocument() {
    static const Document doc = LoadDocument();
    return doc;
}

// Reports what LoadDocument collected, one failure for each problem.
TEST(LanguageDocument, IsWellFormedAndFullOfExamples) {
    const Document& doc = TheDocument();
    for (const std::string& p : doc.problems) ADD_FAILURE() << p;
    // Every section of the reference carries examples; a parse that finds only
    // a few means the block markers were broken.
    EXPECT_GE(doc.examples.size(), 40u);
}

// The parameter is an index into the examples of TheDocument().
class LanguageExample : public ::testing::TestWithParam<int> {};

TEST_P(LanguageExample, AssemblesAsStated) {
    const Example& e = TheDocument().examples[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE("example at docs/language.md line " + std::to_string(e.line) + ":\n" + e.source);

    TempDir dir;
    for (const AuxFile& f : e.files) {
        if (f.binary)
            dir.WriteBytes(f.name, f.bytes);
        else
            dir.Write(f.name, f.text);
    }
    koble_test::RunResult run = koble_test::Assemble(dir, e.source);
    ASSERT_EQ(run.status, 0) << run.console << run.errors;

    for (const ByteCheck& check : e.byteChecks) {
        const std::string name = "test." + check.file;
        ASSERT_TRUE(dir.Exists(name)) << name << " was not written";
        EXPECT_EQ(koble_test::CheckBytes(check, dir.ReadBytes(name), name), "");
    }

    const std::vector<std::string> listing = Lines(dir.Read("test.err"));
    for (const std::string& m : e.messages)
        EXPECT_NE(std::find(listing.begin(), listing.end(), m), listing.end())
            << "missing message: " << m << "\nerror listing:\n"
            << dir.Read("test.err");
    if (!e.hasMessages) {
        const std::vector<std::string> console = Lines(run.console);
        EXPECT_NE(std::find(console.begin(), console.end(), "Errors=0"), console.end()) << run.console;
    }
}

std::vector<int> ExampleNumbers() {
    std::vector<int> numbers;
    for (std::size_t i = 0; i < TheDocument().examples.size(); ++i) numbers.push_back(static_cast<int>(i));
    return numbers;
}

// Named by line so that a failing test leads straight to its place in the document. Names within a
// suite must be unique, and they are, since each example opens on a line of its own.
std::string ExampleName(const ::testing::TestParamInfo<int>& info) {
    return "Line" + std::to_string(TheDocument().examples[static_cast<std::size_t>(info.param)].line);
}

INSTANTIATE_TEST_SUITE_P(Docs, LanguageExample, ::testing::ValuesIn(ExampleNumbers()), ExampleName);

}  // namespace
