// The release's version is set once, in project(); the generated header the
// driver prints it from must follow it, and a release is not made without its
// changelog entry (the Debian changelog is written from that entry).
// Read without std::regex: GCC 12 warns about its own regex code (maybe-uninitialized).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/command_line.h"
#include "version.h"

namespace {

std::string ReadTreeFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Three numbers joined by dots, as in 1.12.0.
bool IsThreeNumbers(std::string_view text) {
    for (int part = 0; part < 3; ++part) {
        const std::size_t dot = part < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || !IsDigits(text.substr(0, dot))) return false;
        text.remove_prefix(part < 2 ? dot + 1 : dot);
    }
    return text.empty();
}

// YYYY-MM-DD.
bool IsDate(std::string_view text) {
    return text.size() == 10 && IsDigits(text.substr(0, 4)) && text[4] == '-' && IsDigits(text.substr(5, 2)) &&
           text[7] == '-' && IsDigits(text.substr(8, 2));
}

// The version of the first line "## [VERSION] - YYYY-MM-DD"; empty when none.
std::string NewestDatedVersion(std::string_view changelog) {
    for (std::size_t end = changelog.find('\n'); end != std::string_view::npos; end = changelog.find('\n')) {
        const std::string_view line = changelog.substr(0, end);
        changelog.remove_prefix(end + 1);
        constexpr std::string_view kOpen = "## [";
        constexpr std::string_view kClose = "] - ";
        if (line.substr(0, kOpen.size()) != kOpen) continue;
        const std::size_t close = line.find(kClose, kOpen.size());
        if (close == std::string_view::npos || close == kOpen.size()) continue;
        const std::string_view version = line.substr(kOpen.size(), close - kOpen.size());
        if (version.find(']') != std::string_view::npos || !IsDate(line.substr(close + kClose.size()))) continue;
        return std::string(version);
    }
    return {};
}

TEST(Version, HeaderFollowsTheVersionOfProject) {
    const std::string lists = ReadTreeFile("CMakeLists.txt");
    constexpr std::string_view kProject = "project(koble VERSION ";
    const std::size_t at = lists.find(kProject);
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + kProject.size();
    const std::size_t end = lists.find_first_of(" )", start);
    ASSERT_NE(end, std::string::npos);
    ASSERT_GT(end, start);
    EXPECT_EQ(lists.substr(start, end - start), KOBLE_VERSION);
    EXPECT_EQ(koble::kVersion, KOBLE_VERSION);
    // A native Debian version, and three numbers as the changelog's scheme has them.
    EXPECT_TRUE(IsThreeNumbers(KOBLE_VERSION)) << KOBLE_VERSION;
}

TEST(Version, ChangelogHasADatedSectionForIt) {
    // The newest dated section is the one the Debian changelog opens with.
    EXPECT_EQ(NewestDatedVersion(ReadTreeFile("CHANGELOG.md")), KOBLE_VERSION);
}

// --version, the package and the newest released section name one version,
// and the changelog keeps its form: Unreleased on top, no notes to its
// editor, dates that never go forwards down the file.
TEST(Version, VersionOptionPackageAndChangelogAgree) {
    const std::string version = koble::VersionText();
    EXPECT_EQ(version.substr(0, version.find('\n')), std::string("koble ") + KOBLE_VERSION);
    const std::string packaging = ReadTreeFile("cmake/Packaging.cmake");
    EXPECT_NE(packaging.find("set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})"), std::string::npos);
    const std::string changelog = ReadTreeFile("CHANGELOG.md");
    const std::size_t first = changelog.find("\n## ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(changelog.substr(first + 1, changelog.find('\n', first + 1) - first - 1), "## [Unreleased]");
    EXPECT_EQ(changelog.find("<!--"), std::string::npos);
    std::string previous = "9999-99-99";
    for (std::size_t at = changelog.find("\n## ["); at != std::string::npos; at = changelog.find("\n## [", at + 1)) {
        const std::string line = changelog.substr(at + 1, changelog.find('\n', at + 1) - at - 1);
        const std::size_t dash = line.find("] - ");
        if (dash == std::string::npos) continue;
        const std::string date = line.substr(dash + 4);
        EXPECT_TRUE(IsDate(date)) << line;
        EXPECT_LE(date, previous) << line;
        previous = date;
    }
}

// The manual pages in the tree name the release and its day, as the newest
// released section of the changelog has them.
TEST(Version, ManualPagesNameTheReleaseAndItsDay) {
    const std::string changelog = ReadTreeFile("CHANGELOG.md");
    const std::size_t at = changelog.find("\n## [" + std::string(KOBLE_VERSION) + "] - ");
    ASSERT_NE(at, std::string::npos);
    const std::string day =
        changelog.substr(at + std::string("\n## [] - ").size() + std::string(KOBLE_VERSION).size(), 10);
    for (const char* page : {"docs/koble.1", "docs/scroller.6"}) {
        const std::string text = ReadTreeFile(page);
        const std::string th = text.substr(0, text.find('\n'));
        EXPECT_NE(th.find(" " + day + " \"koble " + std::string(KOBLE_VERSION) + "\" "), std::string::npos)
            << page << ": " << th;
    }
}

// The readers above on the shapes they must tell apart.
TEST(Version, TheReadersTellTheShapesApart) {
    for (const char* good : {"1.12.0", "10.0.123"}) EXPECT_TRUE(IsThreeNumbers(good)) << good;
    for (const char* bad : {"", "1.12", "1.12.0.1", "1..0", "1.12.x", ".1.2", "1.2.", "1.12.0 "})
        EXPECT_FALSE(IsThreeNumbers(bad)) << bad;
    EXPECT_EQ(NewestDatedVersion("# Changelog\n\n## [1.16.0] - UNRELEASED (placeholder)\n"
                                 "text ## [9.9.9] - 2026-01-01\n## [1.15.0] - 2026-12-21\n## [1.12.0] - 2026-12-20\n"),
              "1.15.0");
    EXPECT_EQ(NewestDatedVersion("## [] - 2026-12-21\n## [1.1.0] - 2026-12-2\n## [1.1.0] - 2026-12-210\n"), "");
}

}  // namespace
