// --strict: exit status 1 when the final pass counted errors, when -s did
// not send the image, or when a warning was given under --warnings=error;
// otherwise the legacy statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "koble_test_support.h"
#include "simulated_copier.h"

using koble::CopierReadiness;
using koble::SimulatedCopier;
using koble_test::RunKobleIn;
using koble_test::TempDir;

namespace {

struct Case {
    std::string source;
    std::vector<std::string> options;
    CopierReadiness copier;
    int legacyStatus;  // without --strict
    int strictStatus;
};

TEST(StrictStatus, OneForErrorsAFailedSendAndWarningsAsErrors) {
    const Case cases[] = {
        {" NOP\n", {}, CopierReadiness::AlwaysReady(), 0, 0},
        // Errors of the final pass.
        {" LDA NOWHERE\n", {}, CopierReadiness::AlwaysReady(), 0, 1},
        // A forward reference is an error of pass 1 only.
        {" LDA LATER\nLATER NOP\n", {}, CopierReadiness::AlwaysReady(), 0, 0},
        // The image sent, not sent for the errors, no copier, a transfer broken off.
        {" NOP\n", {"-s"}, CopierReadiness::AlwaysReady(), 0, 0},
        {" LDA NOWHERE\n", {"-s"}, CopierReadiness::AlwaysReady(), 0, 1},
        {" NOP\n", {"-s"}, CopierReadiness::NeverReady(), 0, 1},
        {" NOP\n", {"-s"}, CopierReadiness::ReadyForFirstBytes(100), 0, 1},
        // Warnings count only under --warnings=error (or -Werror=NAME for
        // NAME); an unknown option is refused under --strict unless switched off.
        {" NOP\n", {"-x"}, CopierReadiness::AlwaysReady(), 0, 1},
        {" NOP\n", {"--warnings=error,no-unknown-option", "-x"}, CopierReadiness::AlwaysReady(), 0, 0},
        {" NOP\n", {"--warnings=error"}, CopierReadiness::AlwaysReady(), 0, 0},
        {" DB 1 ;" + std::string(260, 'x') + "\n", {"--warnings"}, CopierReadiness::AlwaysReady(), 0, 0},
        {" DB 1 ;" + std::string(260, 'x') + "\n", {"-Werror"}, CopierReadiness::AlwaysReady(), 0, 0},
        {" DB 1 ;" + std::string(260, 'x') + "\n", {"-Wall", "-Werror"}, CopierReadiness::AlwaysReady(), 0, 1},
        {" DB 1 ;" + std::string(260, 'x') + "\n", {"-Werror=long-line"}, CopierReadiness::AlwaysReady(), 0, 1},
        {" DB 1 ;" + std::string(260, 'x') + "\n", {"-Wall", "-Werror=number"}, CopierReadiness::AlwaysReady(), 0, 0},
    };
    for (const Case& c : cases) {
        for (bool strict : {false, true}) {
            TempDir dir;
            dir.Write("game.asm", c.source);
            std::vector<std::string> args = c.options;
            if (strict) args.push_back("--strict");
            args.push_back("game.asm");
            SimulatedCopier copier(c.copier);
            auto r = RunKobleIn(dir, args, &copier);
            EXPECT_EQ(r.status, strict ? c.strictStatus : c.legacyStatus)
                << c.source << " " << (c.options.empty() ? "" : c.options[0]) << " strict=" << strict;
            // The outputs are written either way, unless the command line is refused.
            EXPECT_EQ(dir.Exists("game.smc"), !(strict && c.options == std::vector<std::string>{"-x"})) << c.source;
        }
    }
}

TEST(StrictStatus, LegacyStatusesStayForTheEarlyEnds) {
    TempDir dir;
    EXPECT_EQ(RunKobleIn(dir, {"--strict", "missing.asm"}).status, 1);
    EXPECT_EQ(RunKobleIn(dir, {"--strict"}).status, 1);  // only options: no source name
    const std::string source = koble_test::LabelLines(8193);
    EXPECT_EQ(koble_test::Assemble(dir, source, {"--strict"}).status, 1);
}

}  // namespace
