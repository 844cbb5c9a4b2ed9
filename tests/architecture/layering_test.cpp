// The floors of src/koble: each folder includes only the folders it may
// stand on, so that a change low down never needs one high up.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(KOBLE_SOURCE_DIR) / "src" / "koble";

// What each folder may include besides itself.
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"core", {}},
    {"platform", {"core"}},
    {"reuse", {"core", "platform", "symbols"}},
    {"source", {"core", "platform"}},
    {"symbols", {"core", "platform"}},
    {"encoder", {"core", "symbols"}},
    {"directives", {"core", "platform", "source", "symbols"}},
    {"dispatch", {"core", "encoder", "directives"}},
    {"assembly", {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch"}},
    {"output", {"core", "platform", "symbols"}},
    {"copierlink", {"core", "platform"}},
    {"flashlink", {"core", "platform"}},
    // The reports of the long options: on the driver's floor, reached from
    // below only through core's DiagnosticObserver.
    {"toolchain",
     {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch", "assembly", "output",
      "copierlink", "flashlink"}},
    {"driver",
     {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch", "assembly", "output",
      "copierlink", "flashlink", "toolchain"}},
    // The language server: the top floor beside the driver, whose runs it makes.
    {"lsp",
     {"core", "platform", "reuse", "source", "symbols", "encoder", "directives", "dispatch", "assembly", "output",
      "copierlink", "flashlink", "toolchain", "driver"}},
};

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folders named by the project's own includes in text ("folder/file.h").
std::vector<std::string> IncludedFolders(const std::string& text) {
    std::vector<std::string> folders;
    const std::string mark = "#include \"";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const std::size_t start = at + mark.size();
        const std::size_t slash = text.find('/', start);
        const std::size_t quote = text.find('"', start);
        if (slash != std::string::npos && slash < quote) folders.push_back(text.substr(start, slash - start));
    }
    return folders;
}

// The table "Who includes whom" of docs/architecture.md, between its marks.
std::map<std::string, std::set<std::string>> DocumentedTable(std::string& problem) {
    const std::string doc = Read(fs::path(KOBLE_SOURCE_DIR) / "docs" / "architecture.md");
    const std::size_t begin = doc.find("<!-- includes: begin -->");
    const std::size_t end = doc.find("<!-- includes: end -->");
    std::map<std::string, std::set<std::string>> table;
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        problem = "docs/architecture.md has no includes table between its marks";
        return table;
    }
    std::istringstream lines(doc.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `", 0) != 0) continue;
        // | `folder` | `a`, `b` |
        std::vector<std::string> names;
        for (std::size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
            const std::size_t close = line.find('`', at + 1);
            if (close == std::string::npos) break;
            names.push_back(line.substr(at + 1, close - at - 1));
            at = close;
        }
        if (names.empty()) continue;
        table[names[0]] = std::set<std::string>(names.begin() + 1, names.end());
    }
    return table;
}

std::string Listed(const std::set<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
    return "{" + s + "}";
}

// Whether text holds a numeral code after "return", "==", "!=" or "code =".
std::string CodeLiteral(const std::string& text) {
    static const char* const kCodes[] = {"100", "101", "102", "103", "104", "105", "106",
                                         "107", "108", "109", "150", "175", "200", "210"};
    for (const char* lead : {"return ", "== ", "!= ", "code = "})
        for (const char* code : kCodes) {
            const std::string pattern = std::string(lead) + code;
            for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) {
                const std::size_t end = at + pattern.size();
                if (end >= text.size() || !std::isalnum(static_cast<unsigned char>(text[end]))) return pattern;
            }
        }
    return {};
}

TEST(Layering, EveryFolderIncludesOnlyTheFloorsBelowIt) {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), kSourceRoot);
        if (relative.begin() == relative.end() || std::next(relative.begin()) == relative.end()) continue;  // main.cpp
        const std::string folder = relative.begin()->string();
        ASSERT_TRUE(kAllowed.count(folder)) << "a folder without a floor: " << folder;
        const std::string text = Read(entry.path());
        ++files;
        for (const std::string& target : IncludedFolders(text)) {
            if (target == folder) continue;
            EXPECT_TRUE(kAllowed.at(folder).count(target)) << relative << " includes " << target << "/";
        }
    }
    EXPECT_GT(files, 40);
}

TEST(Layering, TheMapsTableIsTheTestsTable) {
    std::string problem;
    const auto documented = DocumentedTable(problem);
    ASSERT_EQ(problem, "");
    for (const auto& [folder, allowed] : kAllowed) {
        ASSERT_TRUE(documented.count(folder)) << "docs/architecture.md has no row for " << folder;
        EXPECT_EQ(Listed(documented.at(folder)), Listed(allowed)) << "the row of " << folder;
    }
    for (const auto& [folder, allowed] : documented)
        EXPECT_TRUE(kAllowed.count(folder)) << "docs/architecture.md has a row for " << folder << ", the test none";
}

// The WebSocket library stays behind platform/message_link.h: the protocol
// above it is tested without a socket.
TEST(Layering, OnlyThePlatformReachesTheNetworkLibrary) {
    int users = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file()) continue;
        const std::string text = Read(entry.path());
        if (text.find("#include <boost/") == std::string::npos) continue;
        ++users;
        EXPECT_EQ(*fs::relative(entry.path(), kSourceRoot).begin(), "platform") << entry.path();
    }
    EXPECT_GT(users, 0);
}

// System calls are made in platform/ only: no other folder includes the
// system's own headers (main.cpp, the entry, names the standard descriptors).
TEST(Layering, NoSystemCallOutsideThePlatform) {
    const char* const kSystemHeaders[] = {"<sys/",       "<unistd.h>", "<fcntl.h>",   "<signal.h>", "<poll.h>",
                                          "<termios.h>", "<dirent.h>", "<pthread.h>", "<sched.h>",  "<linux/"};
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), kSourceRoot);
        if (std::next(relative.begin()) == relative.end() || relative.begin()->string() == "platform") continue;
        const std::string text = Read(entry.path());
        for (const char* header : kSystemHeaders)
            EXPECT_EQ(text.find(std::string("#include ") + header), std::string::npos)
                << relative << " includes " << header;
    }
}

// The run context holds language state: no remembered results, no file of
// the platform's, no type of a floor above core/ (what the source floor keeps
// for the run is a FloorState only it knows the type of).
TEST(Layering, TheRunContextHoldsNoMemoAndNoFileType) {
    const std::string context = Read(kSourceRoot / "core" / "context.h");
    for (const char* word :
         {"Memo", "OutputFile", "InputByteFile", "PortLayer", "WordArena", "PreparedSource", "SourcePrefetch"})
        EXPECT_EQ(context.find(word), std::string::npos) << word;
}

// Error codes are named in the catalogue and nowhere else given as numbers.
TEST(Layering, ErrorCodesAreWrittenOnlyInTheCatalogue) {
    for (const auto& entry : fs::recursive_directory_iterator(kSourceRoot)) {
        if (!entry.is_regular_file() || entry.path().filename() == "messages.h") continue;
        EXPECT_EQ(CodeLiteral(Read(entry.path())), "") << entry.path();
    }
}

}  // namespace
