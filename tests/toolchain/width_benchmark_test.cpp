// The register-width tracker scored on its benchmark (tests/data/width-benchmark):
// a two-bank program whose real width bugs are marked "BUG:" in their comment.
// Every marked bug must be reported, at its line, and nothing else; with the
// marked lines taken out the program is correct and gets no warning at all.
// Then the tracker's rules one by one, on small programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "koble_test_support.h"

using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

// Each name serves twice: it locates the file to copy into the temporary directory, and it is the
// prefix of the "file:line" keys compared with the warnings. It must therefore be spelled as the
// assembler prints it, and a file the program starts to include has to be added here.
const char* const BenchmarkFiles[] = {"game.asm", "boot.inc",   "helpers.inc", "video.inc",
                                      "nmi.inc",  "states.inc", "bank1.inc"};

// Binary mode keeps the bytes as stored, so the copy in the temporary directory equals the
// original. A file that cannot be opened gives an empty string and no error here.
std::string BenchmarkFile(const std::string& name) {
    std::ifstream in(std::string(KOBLE_SOURCE_DIR) + "/tests/data/width-benchmark/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A newline at the end of the text adds no empty last line: "a\nb\n" gives two lines. Empty lines
// in the middle are kept, so index i is line i + 1 of the file.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "file:line" of each warning of the given name.
std::set<std::string> WarnedLines(const std::string& errors, const std::string& name) {
    // Being a set, it counts two warnings on one line as one place.
    std::set<std::string> where;
    // The column is matched but not captured, since the marks know only lines. The file part may
    // hold no colon, so a path with a drive letter would not match. The name goes into the pattern
    // as it is, so it must not contain characters special to a regular expression.
    const std::regex form("^([^:]+):([0-9]+):[0-9]+: warning: .* \\[-W" + name + "\\]$");
    for (const std::string& line : Lines(errors)) {
        std::smatch m;
        if (std::regex_match(line, m, form)) where.insert(m[1].str() + ":" + m[2].str());
    }
    return where;
}

struct Score {
    std::set<std::string> marked;  // the bugs
    // Only printed in the summary; no check depends on it.
    int immediates = 0;            // every immediate of the program
};

Score ReadMarks() {
    Score score;
    for (const char* file : BenchmarkFiles) {
        const std::vector<std::string> lines = Lines(BenchmarkFile(file));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            const std::size_t comment = line.find(';');
            // Without a comment the position is npos, and substr then returns the whole line.
            const std::string code = line.substr(0, comment);
            // Looks at the code part alone, so a " #" in a comment does not count. A line adds at
            // most one.
            if (code.find(" #") != std::string::npos) ++score.immediates;
            // The search starts at the semicolon, so the mark counts only inside the comment. A
            // mark on the third line of boot.inc, index 2, becomes "boot.inc:3", the form
            // WarnedLines returns.
            if (comment != std::string::npos && line.find("BUG:", comment) != std::string::npos)
                score.marked.insert(std::string(file) + ":" + std::to_string(i + 1));
        }
    }
    return score;
}

TEST(WidthBenchmark, EveryMarkedBugIsCaughtAndNothingElse) {
    TempDir dir;
    for (const char* file : BenchmarkFiles) dir.Write(file, BenchmarkFile(file));
    const Score score = ReadMarks();
    // Guards against an empty benchmark: unreadable files would give no marks, and the loop over
    // the bugs would then pass without checking anything. ASSERT ends the test here.
    ASSERT_GE(score.marked.size(), 12u);
    const auto r = RunKobleIn(dir, {"--warnings=all", "game.asm"});
    // The width warnings are expected in this run and must not turn into a failing status.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("\nErrors=0\n"), std::string::npos);
    const std::set<std::string> warned = WarnedLines(r.errors, "register-width");
    int caught = 0, missed = 0, falseAlarms = 0;
    // The two loops take the difference of the sets in both directions. ADD_FAILURE does not stop
    // the test, so every wrong place is listed and the summary is still printed.
    for (const std::string& bug : score.marked) {
        if (warned.count(bug) != 0) {
            ++caught;
        } else {
            ++missed;
            ADD_FAILURE() << "missed: " << bug;
        }
    }
    for (const std::string& place : warned) {
        if (score.marked.count(place) != 0) continue;
        ++falseAlarms;
        ADD_FAILURE() << "false alarm: " << place;
    }
    std::cout << "width benchmark: " << score.immediates << " immediates, " << score.marked.size()
              << " bugs: " << caught << " caught, " << missed << " missed, " << falseAlarms << " false alarms\n";
    // Each warning has its note at what set the width; no other warning.
    std::size_t notes = 0, others = 0;
    for (const std::string& line : Lines(r.errors)) {
        if (line.find(": note: ") != std::string::npos)
            ++notes;
        else if (line.find("[-Wregister-width]") == std::string::npos)
            ++others;
    }
    // The notes are counted one by one but the warnings by place, so a second warning with its own
    // note on the same line would also fail here.
    EXPECT_EQ(notes, warned.size());
    EXPECT_EQ(others, 0u) << r.errors;
}

TEST(WidthBenchmark, WithoutTheBugsTheProjectIsSilent) {
    TempDir dir;
    for (const char* file : BenchmarkFiles) {
        std::string fixed;
        for (const std::string& line : Lines(BenchmarkFile(file))) {
            const std::size_t comment = line.find(';');
            // The whole line goes, code included, and later lines move up. That does no harm,
            // because this test expects no output and compares no line numbers.
            if (comment != std::string::npos && line.find("BUG:", comment) != std::string::npos) continue;
            fixed += line + "\n";
        }
        dir.Write(file, fixed);
    }
    const auto r = RunKobleIn(dir, {"--warnings=all,error", "--strict", "--diagnostics=gnu", "game.asm"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
}

// The tracker's rules, each on a small program: the lines warned about.
struct FlowCase {
    const char* what;
    const char* source;
    // Line numbers in the source, counted from 1; empty means no width warning at all.
    std::vector<int> warned;
};

const FlowCase FlowCases[] = {
    {"fall-through stops after RTS: the next routine starts unknown",
     "        REP #$20\n        RTS\nNEXT    LDA #$12\n        RTS\n",
     {}},
    {"a branch carries its width to the target, and BRA ends the fall-through",
     "        SEP #$20\n        BEQ SHORT\n        REP #$20\n        BRA LONG\nSHORT   LDA #$12\n        RTS\n"
     "LONG    LDA #$12\n        RTS\n",
     {7}},
    {"paths that meet with different widths leave the width unknown",
     "        SEP #$20\n        BEQ JOIN\n        REP #$20\nJOIN    LDA #$12\n        LDA #$1234\n",
     {}},
    {"PHP and PLP save and restore the widths",
     "        SEP #$20\n        PHP\n        REP #$20\n        LDA #$1234\n        PLP\n        LDA #$1234\n",
     {6}},
    {"saves that meet from two paths keep what both saved",
     "        BEQ OTHER\n        SEP #$20\n        PHP\n        BRA JOIN\nOTHER   SEP #$20\n        PHP\n"
     "JOIN    REP #$20\n        PLP\n        LDA #$1234\n",
     {9}},
    {"saves that meet with different widths give PLP an unknown width",
     "        BEQ OTHER\n        SEP #$20\n        PHP\n        BRA JOIN\nOTHER   REP #$20\n        PHP\n"
     "JOIN    SEP #$20\n        PLP\n        LDA #$1234\n        LDA #$12\n",
     {}},
    {"a PLP of what the caller pushed leaves the widths unknown",
     "        REP #$20\n        PLP\n        LDA #$12\n",
     {}},
    {"SEC then XCE: emulation mode, 8 bits; REP does not widen it there",
     "        REP #$30\n        SEC\n        XCE\n        REP #$30\n        LDA #$1234\n        CLC\n        XCE\n"
     "        LDX #$1234\n        REP #$10\n        LDX #$1234\n",
     {5, 8}},
    {"a width helper sets the caller's width",
     "        JSR SETA16\n        LDA #$12\n        RTS\nSETA16  REP #$20\n        RTS\n",
     {2}},
    {"a routine that does not change a width passes each caller's through",
     "        SEP #$20\n        JSR WAIT\n        LDA #$12\n        REP #$20\n        JSR WAIT\n        LDA #$12\n"
     "        RTS\nWAIT    NOP\n        RTS\n",
     {6}},
    {"a callee is checked with the width its callers agree on",
     "        REP #$20\n        JSR SUB\n        JSR SUB\n        RTS\nSUB     LDA #$12\n        RTS\n",
     {5}},
    {"callers that disagree leave the callee's width unknown",
     "        REP #$20\n        JSR SUB\n        SEP #$20\n        JSR SUB\n        RTS\nSUB     LDA #$12\n        "
     "RTS\n",
     {}},
    {"a jump table's targets are unknown, also behind a routine that returns 16-bit",
     "        JMP (TABLE,X)\nTABLE   DCW FIRST\nGET     REP #$20\n        RTS\nFIRST   LDA #$12\n        RTS\n",
     {}},
    {"a declaration sets the widths at its line",
     "        REP #$30\n        JMP (TABLE,X)\nTABLE   DCW FIRST\nFIRST   LDA #$12     ; koble: a16 i8\n"
     "        LDX #$12\n        RTS\n",
     {4}},
    {"the reset vector of a table starts in emulation mode; the NMI handler is unknown",
     "START   REP #$30\n        LDA #$1234\n        CLC\n        XCE\n        REP #$30\n        LDA #$1234\n"
     "LOOP    BRA LOOP\nHANDLER LDA #$12\n        RTI\n        INTERRUPTS\nRESET   = START\nNMI     = HANDLER\n"
     "        END\n",
     {2}},
};

TEST(WidthTracker, FollowsTheFlowOfTheProgram) {
    for (const FlowCase& c : FlowCases) {
        TempDir dir;
        const auto r = koble_test::Assemble(dir, c.source, {"--warnings=register-width"});
        // Comparing whole sets makes a missing warning fail as well as an extra one.
        std::set<std::string> expected;
        for (int line : c.warned) expected.insert("test.asm:" + std::to_string(line));
        EXPECT_EQ(WarnedLines(r.errors, "register-width"), expected) << c.what << "\n" << r.errors;
    }
}

// PHP after PHP without PLP keeps the last 32 saves: the oldest one goes.
TEST(WidthTracker, ThirtyTwoSavesAreKept) {
    std::string source = "        SEP #$20\n        PHP\n        REP #$20\n";  // lines 1-3: 8 bits saved first
    for (int i = 0; i < 32; ++i) source += "        PHP\n";                    // lines 4-35: 16 bits, 32 times
    source += "        SEP #$20\n";                                            // line 36
    for (int i = 0; i < 32; ++i) source += "        PLP\n";                    // lines 37-68
    // 69: the last of the 16-bit saves; 70: nothing is left of the 8-bit one.
    source += "        LDA #$12\n        PLP\n        LDA #$1234\n";
    TempDir dir;
    const auto r = koble_test::Assemble(dir, source, {"--warnings=register-width"});
    EXPECT_EQ(WarnedLines(r.errors, "register-width"), std::set<std::string>{"test.asm:69"}) << r.errors;
}

TEST(WidthTracker, ACallSiteThatContradictsADeclaredEntryIsNamed) {
    TempDir dir;
    // The call arrives with 8 bits, but inside SUB the declared 16 bits count, so LDA #$1234 gets
    // no warning. The whole output is compared, which fixes the wording, the order of warning and
    // note, and their columns: 9 is the JSR after eight spaces, 1 the declaration on its own line.
    const auto r = koble_test::Assemble(dir,
                                        "        SEP #$20\n"
                                        "        JSR SUB\n"
                                        "        RTS\n"
                                        "; koble: a16\n"
                                        "SUB     LDA #$1234\n"
                                        "        RTS\n",
                                        {"--warnings=register-width"});
    EXPECT_EQ(r.errors,
              "test.asm:2:9: warning: JSR SUB with the accumulator 8 bits wide (SEP #$20 at test.asm:1), but SUB "
              "declares 16 bits on entry; set the width before the call [-Wregister-width]\n"
              "test.asm:4:1: note: the entry widths are declared here\n");
    TempDir bad;
    // A declaration without a usable width is reported at the instruction it shares a line with,
    // column 9, and not at the comment. The message shows the word in capitals although the source
    // has it in lower case.
    const auto r2 = koble_test::Assemble(bad, "        NOP   ; koble: wide\n", {"--warnings"});
    EXPECT_EQ(r2.errors,
              "test.asm:1:9: warning: the declaration names no width ('WIDE'): write '; koble:' followed by a8, a16, "
              "i8 or i16 [-Wregister-width]\n");
}

}  // namespace
