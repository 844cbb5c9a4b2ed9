// The release's version is set once, in project(); the generated header the
// driver prints it from must follow it, and a release is not made without its
// changelog entry (the Debian changelog is written from that entry).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "version.h"

namespace {

std::string ReadTreeFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Version, HeaderFollowsTheVersionOfProject) {
    const std::string lists = ReadTreeFile("CMakeLists.txt");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(lists, match, std::regex(R"(project\(koble VERSION ([^ )]+))")));
    EXPECT_EQ(match[1].str(), KOBLE_VERSION);
    EXPECT_EQ(koble::kVersion, KOBLE_VERSION);
    // A native Debian version, and three numbers as the changelog's scheme has them.
    EXPECT_TRUE(std::regex_match(std::string(KOBLE_VERSION), std::regex(R"([0-9]+\.[0-9]+\.[0-9]+)")))
        << KOBLE_VERSION;
}

TEST(Version, ChangelogHasADatedSectionForIt) {
    const std::string changelog = ReadTreeFile("CHANGELOG.md");
    // The newest dated section is the one the Debian changelog opens with.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(changelog, match,
                                  std::regex(R"((^|\n)## \[([^\]]+)\] - [0-9]{4}-[0-9]{2}-[0-9]{2}\n)")));
    EXPECT_EQ(match[2].str(), KOBLE_VERSION);
}

}  // namespace
