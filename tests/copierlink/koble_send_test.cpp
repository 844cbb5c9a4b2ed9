// koble -s as a whole run, with the simulated copier on the port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "koble_test_support.h"
#include "simulated_copier.h"

namespace {

using koble::SimulatedCopier;
using koble_test::TempDir;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KobleSend, CleanSourceIsSentAfterItsHeader) {
    TempDir dir;
    dir.Write("game.asm", " ORG $8000\nSTART LDA #$12\n STA $2100\n JMP START\n");
    SimulatedCopier copier;
    koble_test::RunResult r = koble_test::RunKobleIn(dir, {"-s", "game.asm"}, &copier);
    EXPECT_EQ(r.status, 0);
    const std::vector<std::uint8_t> smc = dir.ReadBytes("game.smc");
    ASSERT_EQ(smc.size(), 512u + 32768u);
    EXPECT_EQ(copier.image(), std::vector<std::uint8_t>(smc.begin() + 512, smc.end()));
    EXPECT_TRUE(copier.faults().empty()) << copier.faults().front();
    EXPECT_TRUE(copier.closingBlockSeen());
    EXPECT_FALSE(copier.isOpen());
    // Four chunks of 9 + 9 + 8192 + 1 bytes and the closing block: two
    // writes each, and one that leaves the control register as it was found.
    const std::size_t bytes = 4 * (9 + 9 + 8192 + 1) + 9;
    ASSERT_EQ(copier.writes().size(), 2 * bytes + 1);
    EXPECT_EQ(copier.writes().back().access, SimulatedCopier::Access::Control);
    EXPECT_EQ(copier.writes().back().value, SimulatedCopier::kInitialControl);
    EXPECT_EQ(copier.control(), SimulatedCopier::kInitialControl);
    // Four chunks of 8192 bytes, right after the assembly message.
    EXPECT_TRUE(Contains(r.console, "Source code assembled.\nSending file to console....\nFile sent.\n")) << r.console;
    // Console only: the ErrorListing does not carry the transfer.
    const std::string err = dir.Read("game.err");
    EXPECT_FALSE(Contains(err, "Sending")) << err;
    EXPECT_FALSE(Contains(err, "File sent.")) << err;
}

TEST(KobleSend, SourceWithErrorsIsNotSent) {
    TempDir dir;
    // NOWHERE is not defined, which gives the run an error without stopping it.
    dir.Write("bad.asm", " ORG $8000\n LDA NOWHERE\n");
    SimulatedCopier copier;
    koble_test::RunResult r = koble_test::RunKobleIn(dir, {"-s", "bad.asm"}, &copier);
    // Errors in the source do not change the exit status, so a caller has to look at the console
    // or the listing to learn that nothing was sent.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.console, "Ignoring parallel port send due to errors.\n")) << r.console;
    EXPECT_EQ(copier.opens(), 0);
    EXPECT_TRUE(copier.writes().empty());
    EXPECT_FALSE(Contains(dir.Read("bad.err"), "Ignoring"));
}

// A silent copier is reported on the console but is not counted as an error of the assembly: the
// total stays at 0 and so does the exit status.
TEST(KobleSend, NoCopierAttachedTheRunGoesOn) {
    TempDir dir;
    dir.Write("game.asm", " ORG $8000\n NOP\n");
    SimulatedCopier copier(koble::CopierReadiness::NeverReady());
    koble_test::RunResult r = koble_test::RunKobleIn(dir, {"-s", "game.asm"}, &copier);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.console, "Console not ready.\n")) << r.console;
    EXPECT_TRUE(Contains(r.console, "Errors=0")) << r.console;
    EXPECT_TRUE(copier.writes().empty());
}

TEST(KobleSend, WithoutOptionTheCopierIsLeftAlone) {
    TempDir dir;
    dir.Write("game.asm", " ORG $8000\n NOP\n");
    // The copier is handed to the run all the same, so zero opens and reads show that the missing
    // -s kept the step away from it.
    SimulatedCopier copier;
    koble_test::RunResult r = koble_test::RunKobleIn(dir, {"game.asm"}, &copier);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(copier.opens(), 0);
    EXPECT_EQ(copier.statusReads(), 0u);
}

// The image sent is the one this run made, though until the run ends it has
// not yet replaced the earlier file of its name.
TEST(KobleSend, TheNewImageIsSentNotTheEarlierOne) {
    TempDir dir;
    dir.Write("game.asm", " ORG $8000\nSTART LDA #$12\n JMP START\n");
    // The earlier file has the same size as the new one, so only the contents can tell them apart:
    // 0x55 throughout against the assembled code.
    dir.WriteBytes("game.smc", std::vector<std::uint8_t>(512 + 32768, 0x55));
    SimulatedCopier copier;
    koble_test::RunResult r = koble_test::RunKobleIn(dir, {"-s", "game.asm"}, &copier);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::uint8_t> smc = dir.ReadBytes("game.smc");
    ASSERT_EQ(smc.size(), 512u + 32768u);
    // This shows that the new file has taken the old one's place by the end of the run. Without
    // it, the comparison below would also hold if the old image had been both kept and sent.
    EXPECT_EQ(smc[512], 0xA9);  // LDA #
    EXPECT_EQ(copier.image(), std::vector<std::uint8_t>(smc.begin() + 512, smc.end()));
}

}  // namespace
