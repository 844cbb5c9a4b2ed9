// koble --send=usb2snes as a whole run, against the test double on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "koble_test_support.h"
#include "usb2snes_double.h"

namespace {

using koble_test::DoubleConfig;
using koble_test::Personality;
using koble_test::TempDir;
using koble_test::Usb2snesDouble;

// Three short instructions, yet the image made from them is 32768 bytes, the size the checks on
// uploads below count on.
constexpr const char* Game = " ORG $8000\nSTART LDA #$12\n STA $2100\n JMP START\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// By default the environment is empty: standard error is no terminal and no server is named, so a
// test must ask for either.
koble_test::RunResult KobleRun(const TempDir& dir, const std::vector<std::string>& args,
                               koble::RunEnvironment env = {}) {
    return koble_test::RunKobleWithEnvironment(dir.Path(), args, env);
}

TEST(SendRun, TheImageOfTheRunIsUploadedBootedAndTheOutputsKept) {
    TempDir dir;
    dir.Write("game.asm", Game);
    Usb2snesDouble server;
    // The system picks the double's port, so its address has to be passed in each run.
    const koble_test::RunResult r = KobleRun(dir, {"--send=usb2snes:" + server.Url(), "--verify", "game.asm"});
    EXPECT_EQ(r.status, 0) << r.console << r.errors;
    // --sfc is made for the run even though it was not asked for.
    ASSERT_TRUE(dir.Exists("game.sfc"));
    // The same bytes are compared in three places: the file on disk, the card after the upload,
    // and the ROM space, which the double fills only on Boot.
    const std::vector<std::uint8_t> sfc = dir.ReadBytes("game.sfc");
    EXPECT_EQ(sfc.size(), 32768u);
    EXPECT_EQ(server.Card().at("/koble/game.sfc"), sfc);
    EXPECT_EQ(server.RomSpace(), sfc);
    EXPECT_TRUE(dir.Exists("game.smc"));
    // After the run's report, on the console; not in the ErrorListing.
    const std::size_t report = r.console.find("Errors=0");
    // SD2SNES COM3 is the name the double gives its device when the test configures none and it
    // plays QUsb2snes.
    const std::size_t sending = r.console.find("Sending game.sfc to SD2SNES COM3 at " + server.Url() + "\n");
    ASSERT_NE(sending, std::string::npos) << r.console;
    // If the report were missing, its position would be npos, the largest value, and this check
    // would fail too.
    EXPECT_LT(report, sending);
    EXPECT_TRUE(Has(r.console, "Uploaded /koble/game.sfc (32768 bytes).\nVerified: CRC-32 ")) << r.console;
    EXPECT_TRUE(Has(r.console, "Booted /koble/game.sfc.\n")) << r.console;
    EXPECT_FALSE(Has(dir.Read("game.err"), "Sending"));
    // Standard error is no terminal: no progress bar.
    EXPECT_EQ(r.errors, "");
}

TEST(SendRun, AProgressBarOnlyOnATerminal) {
    TempDir dir;
    dir.Write("game.asm", Game);
    Usb2snesDouble server;
    koble::RunEnvironment terminal;
    terminal.errorsIsTerminal = true;
    terminal.usb2snes = server.Url();  // the environment's choice of server
    // No address follows usb2snes here; one in the option would win over the environment.
    const koble_test::RunResult r = KobleRun(dir, {"--send=usb2snes", "game.asm"}, terminal);
    EXPECT_EQ(r.status, 0) << r.errors;
    // The carriage return puts each state of the bar over the last one, and the newline at the end
    // leaves the finished bar standing.
    EXPECT_TRUE(Has(r.errors, "\r[####################] 100%  32768/32768 bytes")) << r.errors;
    EXPECT_EQ(r.errors.back(), '\n');
    EXPECT_EQ(server.Card().count("/koble/game.sfc"), 1u);
}

TEST(SendRun, SourceWithErrorsIsNotSent) {
    TempDir dir;
    // NOWHERE is not defined, which makes this source fail.
    dir.Write("bad.asm", " ORG $8000\n LDA NOWHERE\n");
    Usb2snesDouble server;
    for (bool strict : {false, true}) {
        std::vector<std::string> args = {"--send=usb2snes:" + server.Url(), "bad.asm"};
        if (strict) args.insert(args.begin(), "--strict");
        const koble_test::RunResult r = KobleRun(dir, args);
        // Source errors alone leave the status at 0; --strict turns them into 1. The skipped send
        // does not change that.
        EXPECT_EQ(r.status, strict ? 1 : 0);
        EXPECT_TRUE(Has(r.console, "Ignoring usb2snes send due to errors.\n")) << r.console;
        EXPECT_FALSE(Has(dir.Read("bad.err"), "Ignoring"));
    }
    // The double counts a client as soon as it accepts it, before the handshake, so 0 means that
    // neither run even opened a connection.
    EXPECT_EQ(server.Connections(), 0);
}

TEST(SendRun, AFailedTransferIsStatusTwoOrOneUnderStrictAndTheOutputsStay) {
    TempDir dir;
    dir.Write("game.asm", Game);
    DoubleConfig config(Personality::Sni);
    // Two devices and no --device: the sender must not pick one itself, so the transfer ends at
    // the device list.
    config.devices = {{"fxpakpro://./dev/ttyACM0"}, {"fxpakpro://./dev/ttyACM1"}};
    Usb2snesDouble server(config);
    for (bool strict : {false, true}) {
        std::vector<std::string> args = {"--send=usb2snes:" + server.Url(), "--sfc=out.sfc", "game.asm"};
        if (strict) args.insert(args.begin(), "--strict");
        const koble_test::RunResult r = KobleRun(dir, args);
        EXPECT_EQ(r.status, strict ? 1 : 2);
        EXPECT_EQ(r.errors,
                  "koble: usb2snes: device list: the server lists 2 devices: \"fxpakpro://./dev/ttyACM0\", "
                  "\"fxpakpro://./dev/ttyACM1\"; choose one with --device=NAME\n");
        // The transfer comes after the outputs are written, so its failure leaves them in place.
        // With --sfc=out.sfc the image has that name only, and no game.sfc is made beside it.
        for (const char* output : {"game.bin", "game.smc", "game.err", "out.sfc"}) EXPECT_TRUE(dir.Exists(output));
        EXPECT_FALSE(dir.Exists("game.sfc"));
    }
    // Chosen, it goes under the name of --sfc.
    const koble_test::RunResult r =
        KobleRun(dir, {"--send=usb2snes:" + server.Url(), "--device=fxpakpro://./dev/ttyACM1", "--sfc=out.sfc",
                       "--remote-dir=/dev/roms", "game.asm"});
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(server.Card().at("/dev/roms/out.sfc"), dir.ReadBytes("out.sfc"));
}

TEST(SendRun, NoServerIsAMessageAndStatusTwo) {
    TempDir dir;
    dir.Write("game.asm", Game);
    std::string url;
    {
        // Taking a port from a double that has ended gives an address where nobody listens,
        // without a fixed number that might be in use.
        Usb2snesDouble gone;  // its port is free again afterwards
        url = gone.Url();
    }
    const koble_test::RunResult r = KobleRun(dir, {"--send=usb2snes:" + url, "game.asm"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.errors, "koble: usb2snes: connect: no usb2snes server answers at " + url +
                                  " (connection refused); start QUsb2snes or SNI"))
        << r.errors;
    // The image asked for by --send alone is kept as well, so it can still be copied by hand.
    EXPECT_TRUE(dir.Exists("game.sfc"));
}

TEST(SendRun, ItsOptionsNeedSendAndAreChecked) {
    TempDir dir;
    dir.Write("game.asm", Game);
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each case breaks one rule. The third gives its value as a separate argument, yet the message
    // names the option in the same way.
    const Case cases[] = {
        {{"--verify", "game.asm"}, "option '--verify' needs --send=usb2snes"},
        {{"--device=X", "game.asm"}, "option '--device' needs --send=usb2snes"},
        {{"--remote-dir", "/x", "game.asm"}, "option '--remote-dir' needs --send=usb2snes"},
        {{"--send=serial", "game.asm"}, "option '--send' takes usb2snes or usb2snes:URL, not 'serial'"},
        {{"--send=usb2snes:wss://h:1", "game.asm"},
         "option '--send' takes a ws:// address after usb2snes:, not 'wss://h:1' (wss:// is not supported; the "
         "local servers speak ws://)"},
        {{"--send=usb2snes", "--remote-dir=koble", "game.asm"},
         "option '--remote-dir' takes a folder from the card's root, as /koble, not 'koble'"},
    };
    for (const Case& c : cases) {
        const koble_test::RunResult r = KobleRun(dir, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "koble: error: " + std::string(c.error) + "; try 'koble --help'\n");
        // The options are checked before anything is assembled. The folder is shared by all cases,
        // so an output written by one would also fail those after it.
        EXPECT_FALSE(dir.Exists("game.bin"));
    }
}

}  // namespace
