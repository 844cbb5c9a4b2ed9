// The manual pages and the message reference agree with the program: the
// options of the usage text, the files a run writes, the texts it prints,
// and pages that groff renders without warnings.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/koble.h"
#include "koble_test_support.h"
#include "toolchain/warning_catalogue.h"

namespace {

using koble_test::Lines;
using koble_test::TempDir;

std::string ReadDoc(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/docs/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An option's name as it begins a line of --help or of the page: up to a
// blank, "=" or "[" ("-I DIR" and "--depfile=FILE" name "-I" and "--depfile").
std::string OptionName(std::string text) { return text.substr(0, text.find_first_of(" =[,")); }

// The options that the page describes: ".TP" followed by ".B \-x" (or ".BI"
// for an option with a value), with "\-" read as "-".
std::set<std::string> PageOptions(const std::string& page) {
    std::set<std::string> options;
    const std::vector<std::string> lines = Lines(page);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP") continue;
        const std::string& item = lines[i + 1];
        std::size_t at = std::string::npos;
        for (const char* macro : {".B \\-", ".BI \\-", ".BR \\-"})
            if (item.rfind(macro, 0) == 0) at = std::string(macro).size() - 2;
        if (at == std::string::npos) continue;
        std::string text;
        for (std::size_t k = at; k < item.size(); ++k) {
            if (item[k] == '\\' && k + 1 < item.size() && item[k + 1] == '-') continue;
            text += item[k];
        }
        options.insert(OptionName(text));
    }
    return options;
}

// The options of --help: its lines "  -x ..." and "  --name...".
std::set<std::string> HelpOptions() {
    std::ostringstream console, errors;
    EXPECT_EQ(koble::RunKoble({"--help"}, console, errors), 0);
    std::set<std::string> options;
    for (const std::string& line : Lines(console.str()))
        if (line.rfind("  -", 0) == 0) options.insert(OptionName(line.substr(2)));
    return options;
}

// The options of the usage text: "-x ... Description".
std::set<std::string> UsageOptions() {
    std::ostringstream console, errors;
    EXPECT_EQ(koble::RunKoble({}, console, errors), 0);
    std::set<std::string> options;
    for (const std::string& line : Lines(console.str())) {
        std::size_t dots = line.find(" ... ");
        if (dots == std::string::npos || dots < 2) continue;
        options.insert(line.substr(dots - 2, 2));
    }
    return options;
}

TEST(ManualPage, ListsExactlyTheOptionsOfTheUsageText) {
    const std::set<std::string> usage = UsageOptions();
    ASSERT_EQ(usage.size(), 7u);
    const std::set<std::string> page = PageOptions(ReadDoc("koble.1"));
    for (const std::string& o : usage) EXPECT_EQ(page.count(o), 1u) << o;
    // Every option of --help, the seven legacy ones among them, and no other.
    const std::set<std::string> help = HelpOptions();
    for (const std::string& o : usage) EXPECT_EQ(help.count(o), 1u) << o;
    // The options of the emulator outputs, whose reader lies elsewhere, among them.
    for (const char* o : {"--sfc", "--debug-symbols", "--debug-symbols-all"}) EXPECT_EQ(help.count(o), 1u) << o;
    EXPECT_EQ(page, help);
    const std::string synopsis = ReadDoc("koble.1");
    for (const std::string& o : usage) EXPECT_NE(synopsis.find(".RB [ \\" + o + " ]"), std::string::npos) << o;
}

TEST(ManualPage, ListsTheFilesARunWrites) {
    TempDir dir;
    koble_test::RunResult run = koble_test::Assemble(dir, "START NOP\n", {"-$", "-l"}, "game.asm");
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string page = ReadDoc("koble.1");
    std::set<std::string> written;
    for (const std::string& f : dir.Files())
        if (f != "game.asm") written.insert(f.substr(f.find('.')));
    EXPECT_EQ(written, (std::set<std::string>{".bin", ".err", ".lst", ".smc", ".sym"}));
    for (const std::string& ext : written) EXPECT_NE(page.find(".IB base " + ext), std::string::npos) << ext;
    EXPECT_NE(page.find("/dev/parport0"), std::string::npos);
}

// Output of a shell command, standard error included.
std::string CommandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
    status = ::pclose(pipe);
    return out;
}

TEST(ManualPage, RenderWithoutWarnings) {
    int status = 0;
    CommandOutput("command -v groff", status);
    if (status != 0) GTEST_SKIP() << "groff is not installed";
    for (const char* page : {"koble.1", "scroller.6"}) {
        const std::string path = std::string(KOBLE_SOURCE_DIR) + "/docs/" + page;
        const std::string out = CommandOutput("groff -man -ww -z '" + path + "'", status);
        EXPECT_EQ(status, 0) << page;
        EXPECT_EQ(out, "") << page;
    }
}

// Runs a source and returns the texts behind the error prefixes of its listing.
std::set<std::string> ErrorTexts(const std::string& source, const std::vector<std::string>& options = {}) {
    TempDir dir;
    dir.WriteBytes("one.bin", {1});
    koble_test::Assemble(dir, source, options);
    std::set<std::string> texts;
    for (const std::string& line : Lines(dir.Read("test.err"))) {
        if (line.rfind("Error in ", 0) != 0) continue;
        std::size_t colon = line.find(": ");
        if (colon != std::string::npos) texts.insert(line.substr(colon + 2));
    }
    return texts;
}

TEST(MessageReference, DescribesEveryErrorTextThatSourcesProduce) {
    // Each source provokes the messages listed beside it.
    struct Case {
        const char* source;
        std::set<std::string> texts;
    };
    const Case cases[] = {
        {" DB \"ab\n", {"Missing quotation mark"}},
        {" LDA #1 + 2\n", {"Too many fields in statement"}},
        {" LDA.X #1\n", {"Illegal forced type"}},
        {" XYZ.Q 1\n", {"Not a valid operator"}},
        {" DB (-3)\n", {"Unknown error #1"}},
        {" END\n", {"Unknown error #4"}},
        {"A = 1\nA = 2\n", {"Symbol already exists, overwriting"}},
        {" ORG NOWHERE\n", {"Bad operand"}},
        {"MY.LABEL NOP\n", {"Invalid symbol name"}},
        {" LDA NOWHERE\n", {"Symbol does not exist, forward reference?", "Symbol does not exist"}},
        {" NOP 1\n", {"No operand needed"}},
        {" BRA $9000\n", {"Branch out of range, forward reference?", "Branch out of range"}},
        {" LDA\n", {"No operand in statment"}},
        {" LDA #-1\n", {"Operand out of range"}},
        {" STA #1\n", {"Illegal addressing mode"}},
        {" INT\n NOP\n END\n", {"Error in interrupt definition table"}},
        {" INCBIN missing.bin\n", {"Unable to append binary file"}},
        {" INCSRC missing.asm\n", {"Unable to append source file"}},
    };
    const std::string reference = ReadDoc("messages.md");
    for (const Case& c : cases) {
        const std::set<std::string> texts = ErrorTexts(c.source);
        EXPECT_EQ(texts, c.texts) << c.source;
        for (const std::string& t : texts) EXPECT_NE(reference.find(t), std::string::npos) << t;
    }
}

TEST(MessageReference, DescribesTheRunLines) {
    const std::string reference = ReadDoc("messages.md");
    std::ostringstream console, errors;
    ASSERT_EQ(koble::RunKoble({}, console, errors), 0);
    for (const std::string& line : Lines(console.str())) {
        if (line.find("USAGE") != std::string::npos || line.find("Vantor") != std::string::npos) {
            EXPECT_NE(reference.find(line.substr(line.find_first_not_of(' '))), std::string::npos) << line;
        }
    }

    // A run with an error passes every line of the run that has fixed wording.
    TempDir dir;
    koble_test::RunResult run = koble_test::Assemble(dir, " DB 7/0\n LDA #-1\n", {"-s"});
    ASSERT_EQ(run.status, 0);
    for (const std::string& line : Lines(run.console)) {
        if (line.empty() || line == " " || line.rfind("Error in ", 0) == 0) continue;
        std::string fixed = line.substr(0, line.find_first_of("=$0123456789["));
        if (fixed.empty()) continue;  // the address line of the report
        EXPECT_NE(reference.find(fixed), std::string::npos) << line;
    }
}

TEST(MessageReference, DescribesEveryWarningAndTheLinesOfTheNewOptions) {
    const std::string reference = ReadDoc("messages.md");
    const std::string page = ReadDoc("koble.1");
    for (const koble::WarningRow& row : koble::WarningCatalogue) {
        const std::string name(row.name);
        EXPECT_NE(reference.find("| " + name + " |"), std::string::npos) << name;
        std::string roff;
        for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(".B " + roff + "\n"), std::string::npos) << name;
    }
    // Each complaint about an option, behind the option's name, up to its
    // first value.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--diagnostics=x"},
                                                 {"--color=x"},
                                                 {"--strict=x"},
                                                 {"--depfile"},
                                                 {"-I"},
                                                 {"-I", ""},
                                                 {"--include-dir="},
                                                 {"--port="},
                                                 {"--warnings=x"},
                                                 {"--frobnicate"},
                                                 {"--de"},
                                                 {"--strict", "-x", "game"},
                                                 {"--strict", "/x", "game"},
                                                 {"--strict", "a", "b"}}) {
        std::ostringstream console, errors;
        EXPECT_EQ(koble::RunKoble(args, console, errors), 1);
        const std::vector<std::string> lines = Lines(errors.str());
        ASSERT_EQ(lines.size(), 1u) << args[0];
        std::string text = lines[0].substr(std::string("koble: error: ").size());
        const std::string hint = "; try 'koble --help'";
        ASSERT_GT(text.size(), hint.size());
        ASSERT_EQ(text.substr(text.size() - hint.size()), hint);
        text.resize(text.size() - hint.size());
        if (text.rfind("option '", 0) == 0) text = text.substr(text.find("' ") + 2);
        // Up to the first quote, colon or value name (FILE, DIR, ...).
        const std::string stem = text.substr(0, text.find_first_of("':ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        EXPECT_NE(reference.find(stem), std::string::npos) << lines[0];
    }
}

}  // namespace
