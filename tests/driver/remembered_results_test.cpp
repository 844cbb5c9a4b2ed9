// Later passes reuse the remembered evaluations and encodings of earlier
// ones. On generated sources full of forward references, sizes that change
// between passes, constants that move, anonymous labels, a file included
// twice, zero divisors and errors, a run that reuses them must give exactly
// what a run that works out every statement anew gives: status, console,
// and every output file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace koble_test {
namespace {

class SourceGenerator {
public:
    // The standard fixes the sequence std::mt19937 gives for a seed, so a run of the tests can be
    // repeated.
    explicit SourceGenerator(std::uint32_t seed) : rng_(seed) {}

    // With 120 lines the include follows the lines numbered 40 and 80, counted from 0, so part.asm
    // is read twice at different places and its labels are defined twice.
    std::string Source(int lines, bool withInclude) {
        std::string s = "        ORG " + Origin() + "\n";
        for (int i = 0; i < lines; ++i) {
            s += Line(i);
            if (withInclude && (i == lines / 3 || i == 2 * lines / 3)) s += "        INCSRC part.asm\n";
        }
        // Definitions after their uses: forward references in pass 1, and
        // values (some small, some large) that change the sizes above.
        for (int k = 0; k < kLabels; ++k)
            if (Chance(60)) s += Label(k) + " = " + LateValue() + "\n";
        // ZERO comes last, so a term such as "L5/ZERO" is first a forward reference and turns into
        // a division by zero once the value is known.
        s += "ZERO = 0\n        END\n";
        return s;
    }

    // Line numbers start at 1000, which keeps the labels "A1000" and up apart from those of Source
    // as long as that has no more than 1000 lines.
    std::string Part(int lines) {
        std::string s;
        for (int i = 0; i < lines; ++i) s += Line(1000 + i);
        return s;
    }

private:
    // Must stay above 3, because Origin and LateValue name L1, L2 and L3 directly. Each label is
    // defined with a chance of 60 percent, so many uses refer to a symbol that never gets a value.
    static constexpr int kLabels = 24;

    // Gives 0 to n-1, and n must be above 0. The callers pass the length of their table as a plain
    // number, so a table that grows or shrinks needs its Pick changed too.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }

    std::string Label(int k) {
        std::string label = "L";
        label += std::to_string(k);
        return label;
    }
    std::string AnyLabel() { return Label(Pick(kLabels)); }
    std::string Origin() {
        static const char* const kOrigins[] = {"$8000", "$8000", "$18000", "L3", "$7FF0"};
        return kOrigins[Pick(5)];
    }
    std::string LateValue() {
        static const char* const kValues[] = {"$12", "$1234", "$123456", "L1+1", "L2-L1", "*", "$FF", "$100", "-1"};
        return kValues[Pick(9)];
    }
    std::string Term() {
        switch (Pick(9)) {
            case 0:
                return std::string("$").append(std::to_string(Pick(10))) + "F";
            case 1:
                return std::to_string(Pick(300));
            case 2:
                return std::string("(").append(AnyLabel()) + "+1)";
            case 3:
                return AnyLabel() + "/ZERO";
            case 4:
                return std::string("<").append(AnyLabel());
            case 5:
                return std::string(">").append(AnyLabel());
            default:
                return AnyLabel();
        }
    }
    std::string Expression() {
        static const char* const kOps[] = {"+", "-", "*", "&", "|", ">>", "<<", " MOD ", "/"};
        std::string e = Term();
        for (int n = Pick(3); n > 0; --n) e += std::string(kOps[Pick(9)]) + Term();
        return e;
    }
    std::string Instruction() {
        static const char* const kAddressed[] = {"LDA", "STA", "ADC", "AND", "CMP", "LDX", "LDY", "STX", "STZ",
                                                 "BIT", "INC", "ASL", "TSB", "JMP", "JSR", "JML", "JSL", "PEA"};
        static const char* const kBranches[] = {"BNE", "BEQ", "BRA", "BRL", "BCC", "BPL"};
        static const char* const kSuffixes[] = {"", "", "", ".B", ".W", ".L"};
        switch (Pick(12)) {
            case 0:
                return "NOP";
            case 1:
                return "INC A";
            case 2:
                return std::string(kBranches[Pick(6)]) + " " + (Chance(50) ? AnyLabel() : Chance(50) ? "-" : "+");
            case 3:
                return "MVN " + Term() + "," + Term();
            case 4:
                return (Chance(50) ? "REP #" : "SEP #") + Term();
            case 5:
                return "LDA #" + Expression();
            case 6:
                return "LDA (" + Expression() + "),Y";
            case 7:
                return "STA [" + Expression() + "]";
            case 8:
                return "PEI (" + Term() + ")";
            default:
                return std::string(kAddressed[Pick(18)]) + kSuffixes[Pick(6)] + " " + Expression() +
                       (Chance(20) ? ",X" : "");
        }
    }
    std::string Line(int i) {
        std::string label;
        switch (Pick(10)) {
            case 0:
                label = '-';
                break;
            case 1:
                label = '+';
                break;
            case 2:
                label = "--";
                break;
            case 3:
                label = "A" + std::to_string(i);
                break;
            default:
                break;
        }
        switch (Pick(20)) {
            case 0:
                return label + "\n";
            case 1:
                return "        DCB " + Expression() + "," + Term() + "\n";
            case 2:
                return "        DCW " + Expression() + "\n";
            case 3:
                return "        DCD " + Term() + "," + Expression() + "," + Term() + "\n";
            case 6:
                return "        DCB 'TEXT'," + Expression() + ",\"A,B\"," + Term() + "\n";
            case 4:
                return std::string("C").append(std::to_string(Pick(6))) + " = " + Expression() + "\n";
            case 5:
                return "        ORG " + Origin() + "\n";
            default:
                return (label.empty() ? "        " : label + "      ") + Instruction() + "\n";
        }
    }

    std::mt19937 rng_;
};

// The console without the "Memory available" line, which tells the machine's state.
std::string WithoutMemoryLine(const std::string& console) {
    // Cuts from the phrase through the end of its line: "A\nMemory available: 1\nB\n" becomes
    // "A\nB\n". A console without the phrase comes back whole.
    const std::size_t at = console.find("Memory available: ");
    if (at == std::string::npos) return console;
    const std::size_t end = console.find('\n', at);
    return console.substr(0, at) + (end == std::string::npos ? "" : console.substr(end + 1));
}

// Names and contents together, in the order of dir.Files(), so a missing file fails the comparison
// just as a changed byte does.
std::vector<std::pair<std::string, std::string>> FilesOf(const TempDir& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : dir.Files()) files.emplace_back(name, dir.Read(name));
    return files;
}

TEST(RememberedResults, SameOutcomeAsWorkingOutEveryStatement) {
    // One generator serves all 60 rounds, so the source of a round depends on those before it, and
    // a single round cannot be repeated alone by its number. The ASSERTs below print the failing
    // source for that reason.
    SourceGenerator gen(20261221u);
    for (int n = 0; n < 60; ++n) {
        TempDir reused, anew;
        const bool include = n % 3 == 0;
        const std::string source = gen.Source(120, include);
        // Made and written in every round, though only every third source includes it. Both
        // folders get the same files, so the comparison of their contents stays fair.
        const std::string part = gen.Part(15);
        for (const TempDir* dir : {&reused, &anew}) {
            dir->Write("gen.asm", source);
            dir->Write("part.asm", part);
        }
        const std::vector<std::string> args = {"-l", "-$", "gen.asm"};
        // The last argument chooses between reusing the remembered results and working out each
        // statement anew; everything else in the two calls is the same.
        const RunResult a = RunKobleIn(reused, args, nullptr, true);
        const RunResult b = RunKobleIn(anew, args, nullptr, false);
        ASSERT_EQ(a.status, b.status) << source;
        ASSERT_EQ(WithoutMemoryLine(a.console), WithoutMemoryLine(b.console)) << source;
        ASSERT_EQ(a.errors, b.errors) << source;
        ASSERT_EQ(FilesOf(reused), FilesOf(anew)) << source;
    }
}

// Statements that replay their remembered bytes without their handler stand
// beside those that must not: inside a BASE block and an interrupt table,
// with a label, with a word that is no data list (DCB.W), with errors, a
// text cut at the end of its line and a symbol that moves between passes;
// with the listing beside the pass, on the console and without one.
TEST(RememberedResults, ReplayWithoutTheHandlerGivesWhatTheHandlerGives) {
    const std::string longText(246, 'x');
    const std::string source =
        "        ORG $8000\n"
        "        DCB 1,2,300,LATE\n"
        "        DCB 1,LATE,300\n"
        "        LDA #$12345\n"
        "        LDA LATE\n"
        "        DCB.W 1,2\n"
        "        DCB \"" +
        longText +
        "\",0\n"
        "        DCW 3,'AB',70000\n"
        "NAMED   DCB 4,5\n"
        "        BRA NAMED\n"
        "        BASE $2000\n"
        "        DCB 6,7\n"
        "        JMP NAMED\n"
        "        END\n"
        "        DCD 8 : DCB 9,10 : LDA #1\n"
        "        INT\n"
        "NMI     = NAMED\n"
        "        DCB 11\n"
        "        LDA #2\n"
        "        END\n"
        "LATE    = $12\n"
        "        LDA LATE,X\n";
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-l", "-$", "gen.asm"}, {"gen.asm"}, {"-d", "gen.asm"}}) {
        TempDir reused, anew;
        reused.Write("gen.asm", source);
        anew.Write("gen.asm", source);
        const RunResult a = RunKobleIn(reused, args, nullptr, true);
        const RunResult b = RunKobleIn(anew, args, nullptr, false);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(a.status, b.status);
        EXPECT_EQ(WithoutMemoryLine(a.console), WithoutMemoryLine(b.console));
        EXPECT_EQ(a.errors, b.errors);
        EXPECT_EQ(FilesOf(reused), FilesOf(anew));
    }
}

}  // namespace
}  // namespace koble_test
