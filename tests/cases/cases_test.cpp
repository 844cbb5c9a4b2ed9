// Runs every case file of this folder: a source in the dialect whose comment
// lines state what it assembles to, in the block form of the language
// reference (expectation_blocks.h), each line of a block behind a ";":
//   ; options: -l --warnings      command-line options for the run (optional)
//   ;```bytes bin+0000            bytes, as in the reference
//   ;```messages                  lines that must appear in the error listing
//   ;```stderr                    lines that must appear on standard error
//   ;```asm file=PART.ASM         a file written beside the case (also data)
//   ;```
// The whole file, blocks included, is the source (the blocks are comments).
// A case without a messages block must end with Errors=0. A new case is one
// more .asm file here; see tests/README.md.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "expectation_blocks.h"
#include "koble_test_support.h"

namespace {

using koble_test::ByteCheck;
using koble_test::Lines;
using koble_test::TempDir;

struct CaseFile {
    std::string name;
    std::string text;
    std::vector<std::uint8_t> bytes;
    bool binary = false;
};

struct Case {
    std::string name;  // file name without .asm
    std::string source;
    std::vector<std::string> options;
    std::vector<CaseFile> files;
    std::vector<ByteCheck> byteChecks;
    std::vector<std::string> messages;
    std::vector<std::string> standardError;
    bool hasMessages = false;
    std::vector<std::string> problems;
};

std::string CasesFolder() { return std::string(KOBLE_SOURCE_DIR) + "/tests/cases"; }

// The text of a comment line behind its ";" and one blank; false for a line
// that is not a comment.
bool CommentText(const std::string& line, std::string& text) {
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != ';') return false;
    text = line.substr(at + 1);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return true;
}

Case LoadCase(const std::filesystem::path& path) {
    Case c;
    c.name = path.stem().string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    c.source = whole.str();
    const std::vector<std::string> lines = Lines(c.source);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        if (!CommentText(lines[i], text)) continue;
        const std::string where = c.name + ".asm line " + std::to_string(i + 1) + ": ";
        if (text.rfind("options:", 0) == 0) {
            std::istringstream words(text.substr(8));
            for (std::string w; words >> w;) c.options.push_back(w);
            continue;
        }
        if (text.rfind("```", 0) != 0) continue;
        std::istringstream info(text.substr(3));
        std::string kind, attribute;
        info >> kind >> attribute;
        std::vector<std::string> body;
        std::size_t j = i + 1;
        std::string inner;
        while (j < lines.size() && CommentText(lines[j], inner) && inner.rfind("```", 0) != 0) {
            body.push_back(inner);
            ++j;
        }
        if (j == lines.size() || !CommentText(lines[j], inner)) {
            c.problems.push_back(where + "block not closed by a \";```\" line");
            break;
        }
        i = j;
        std::string problem;
        if (kind == "bytes") {
            ByteCheck check;
            if (!koble_test::ParseByteAttribute(attribute, check, problem) ||
                !koble_test::ParseBytes(body, check.bytes, problem))
                c.problems.push_back(where + problem);
            else
                c.byteChecks.push_back(check);
        } else if (kind == "messages") {
            c.hasMessages = true;
            c.messages.insert(c.messages.end(), body.begin(), body.end());
        } else if (kind == "stderr") {
            c.standardError.insert(c.standardError.end(), body.begin(), body.end());
        } else if ((kind == "asm" || kind == "data") && attribute.rfind("file=", 0) == 0) {
            CaseFile f;
            f.name = attribute.substr(5);
            f.binary = kind == "data";
            if (f.binary) {
                if (!koble_test::ParseBytes(body, f.bytes, problem)) c.problems.push_back(where + problem);
            } else {
                for (const std::string& l : body) f.text += l + "\n";
            }
            c.files.push_back(f);
        } else {
            c.problems.push_back(where + "unknown block \"" + kind + " " + attribute + "\"");
        }
    }
    if (c.byteChecks.empty() && !c.hasMessages && c.standardError.empty())
        c.problems.push_back(c.name + ".asm states no result");
    return c;
}

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CasesFolder()))
        if (entry.path().extension() == ".asm") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CaseFolder, HoldsCases) { EXPECT_FALSE(CaseNames().empty()); }

class AssemblyCase : public ::testing::TestWithParam<std::string> {};

TEST_P(AssemblyCase, AssemblesAsStated) {
    const Case c = LoadCase(CasesFolder() + "/" + GetParam() + ".asm");
    for (const std::string& p : c.problems) ADD_FAILURE() << p;
    if (!c.problems.empty()) return;

    TempDir dir;
    for (const CaseFile& f : c.files) {
        if (f.binary)
            dir.WriteBytes(f.name, f.bytes);
        else
            dir.Write(f.name, f.text);
    }
    koble_test::RunResult run = koble_test::Assemble(dir, c.source, c.options);
    ASSERT_EQ(run.status, 0) << run.console << run.errors;

    for (const ByteCheck& check : c.byteChecks) {
        const std::string name = "test." + check.file;
        ASSERT_TRUE(dir.Exists(name)) << name << " was not written";
        EXPECT_EQ(koble_test::CheckBytes(check, dir.ReadBytes(name), name), "");
    }
    const std::vector<std::string> listing = Lines(dir.Read("test.err"));
    for (const std::string& m : c.messages)
        EXPECT_NE(std::find(listing.begin(), listing.end(), m), listing.end())
            << "missing message: " << m << "\nerror listing:\n"
            << dir.Read("test.err");
    const std::vector<std::string> standardError = Lines(run.errors);
    for (const std::string& m : c.standardError)
        EXPECT_NE(std::find(standardError.begin(), standardError.end(), m), standardError.end())
            << "missing on standard error: " << m << "\nstandard error:\n"
            << run.errors;
    if (!c.hasMessages) {
        const std::vector<std::string> console = Lines(run.console);
        EXPECT_NE(std::find(console.begin(), console.end(), "Errors=0"), console.end()) << run.console;
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    for (char ch : info.param) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AssemblyCase, ::testing::ValuesIn(CaseNames()), CaseName);

}  // namespace
