// The floors of src/koble: each folder includes only the folders it may
// stand on, so that a change low down never needs one high up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(KOBLE_SOURCE_DIR) / "src" / "koble";

// What each folder may include besides itself.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"core", {}},
    {"platform", {"core"}},
    {"reuse", {"core", "platform", "symbols"}},
    {"source", {"core", "platform"}},
    {"symbols", {"core"}},
    {"encoder", {"core", "symbols"}},
    {"directives", {"core", "platform", "source", "symbols"}},
    {"dispatch", {"core", "encoder", "directives"}},
    {"assembly", {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch"}},
    {"output", {"core", "platform", "symbols"}},
    {"copierlink", {"core", "platform"}},
    {"driver",
     {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch", "assembly", "output",
      "copierlink"}},
};

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Layering, EveryFolderIncludesOnlyTheFloorsBelowIt) {
    const std::regex include(R"re(#include "([a-z_]+)/[^"]+")re");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), kSourceRoot);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) continue;  // main.cpp
        const std::string folder = relative.begin()->string();
        ASSERT_TRUE(kAllowed.count(folder)) << "a folder without a floor: " << folder;
        const std::string text = Read(entry.path());
        ++files;
        for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
            const std::string target = (*it)[1];
            if (target == folder) continue;
            EXPECT_TRUE(kAllowed.at(folder).count(target)) << relative << " includes " << (*it)[0];
        }
    }
    EXPECT_GT(files, 40);
}

// The run context holds language state: no remembered results, no file of
// the platform's.
TEST(Layering, TheRunContextHoldsNoMemoAndNoFileType) {
    const std::string context = Read(kSourceRoot / "core" / "context.h");
    for (const char* word : {"Memo", "OutputFile", "InputByteFile", "PortLayer", "WordArena"})
        EXPECT_EQ(context.find(word), std::string::npos) << word;
}

// Error codes are named in the catalogue and nowhere else given as numbers.
TEST(Layering, ErrorCodesAreWrittenOnlyInTheCatalogue) {
    const std::regex codeLiteral(R"re((return|==|!=|code =)\s*(10[0-9]|150|175|200|210)\b)re");
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file() || entry.path().filename() == "messages.h") continue;
        const std::string text = Read(entry.path());
        std::smatch m;
        EXPECT_FALSE(std::regex_search(text, m, codeLiteral)) << entry.path() << ": " << m.str();
    }
}

}  // namespace
