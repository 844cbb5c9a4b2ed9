// The whole exchange over loopback: the WebSocket client against the test
// double of the server, in both personalities, and each fault.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "flashlink/usb2snes_session.h"
#include "platform/message_link.h"
#include "usb2snes_double.h"

namespace {

using namespace koble;
using koble_test::DoubleConfig;
using koble_test::DoubleDevice;
using koble_test::Personality;
using koble_test::Usb2snesDouble;

// An image whose bytes all differ from their neighbours' positions.
std::vector<std::uint8_t> Image(std::size_t size) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return image;
}

Usb2snesJob JobFor(const Usb2snesDouble& server, std::size_t size = 40000) {
    Usb2snesJob job;
    job.urls = {server.Url()};
    job.remoteFolder = "/koble";
    job.fileName = "game.sfc";
    job.image = Image(size);
    return job;
}

// Short waits, so that the faults that are waited out stay quick.
Usb2snesTimings Quick() {
    Usb2snesTimings t;
    t.connect = LinkTimeout{2000};
    t.reply = LinkTimeout{2000};
    t.upload = LinkTimeout{2000};
    t.boot = LinkTimeout{600};
    t.bootPoll = LinkTimeout{50};
    return t;
}

struct Exchange {
    FlashOutcome outcome;
    std::string console;
};

Exchange Send(Usb2snesDouble&, const Usb2snesJob& job, const Usb2snesTimings& t = Quick(),
              const UploadProgress& progress = {}) {
    std::unique_ptr<MessageLink> link = MakeWebSocketLink();
    std::ostringstream console;
    Exchange e;
    e.outcome = SendImageThroughUsb2snes(*link, job, t, console, progress);
    e.console = console.str();
    return e;
}

std::size_t IndexOf(const std::vector<std::string>& v, const std::string& what, std::size_t from = 0) {
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] == what) return i;
    return v.size();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class BothPersonalities : public ::testing::TestWithParam<Personality> {};

TEST_P(BothPersonalities, TheImageArrivesWholeIsConfirmedBeforeBootAndRuns) {
    Usb2snesDouble server{DoubleConfig(GetParam())};
    Usb2snesJob job = JobFor(server);
    job.verify = true;
    std::vector<std::uint64_t> progress;
    const Exchange e = Send(server, job, Quick(), [&](std::uint64_t sent, std::uint64_t total) {
        EXPECT_EQ(total, job.image.size());
        progress.push_back(sent);
    });
    ASSERT_TRUE(e.outcome.Sent()) << e.outcome.message;

    // Byte for byte on the card and in the ROM space, and running.
    EXPECT_EQ(server.Card().at("/koble/game.sfc"), job.image);
    EXPECT_EQ(server.RomSpace(), job.image);
    EXPECT_EQ(server.Running(), "/koble/game.sfc");

    const std::vector<std::string> c = server.Commands();
    ASSERT_GE(c.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 10),
              (std::vector<std::string>{"Name", "DeviceList", "Attach", "Info", "List", "MakeDir", "PutFile", "List",
                                        "GetFile", "Boot"}));
    for (std::size_t i = 10; i < c.size(); ++i) EXPECT_EQ(c[i], "Info");

    // Data in binary messages of one frame each, none above 1024 bytes, masked.
    std::uint64_t data = 0;
    for (const koble_test::SeenFrame& f : server.Frames()) {
        EXPECT_TRUE(f.fin);
        EXPECT_TRUE(f.masked);
        if (f.opcode != 2) continue;
        EXPECT_LE(f.size, 1024u);
        data += f.size;
    }
    EXPECT_EQ(data, job.image.size());
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), job.image.size());
    EXPECT_EQ(progress.size(), (job.image.size() + 1023) / 1024);

    // The request as the servers read it.
    const nlohmann::json put = nlohmann::json::parse(server.Requests()[6]);
    EXPECT_EQ(put["Space"], "SNES");
    EXPECT_EQ(put["Operands"], nlohmann::json::array({"/koble/game.sfc", "9C40"}));

    // No Origin header: the servers refuse browsers' pages by it.
    for (const std::string& h : server.Headers()) EXPECT_NE(h.rfind("origin:", 0), 0u) << h;

    const std::string device = GetParam() == Personality::QUsb2snes ? "SD2SNES COM3" : "fxpakpro://./dev/ttyACM0";
    // The CRC-32 as zlib works it out for this image.
    EXPECT_EQ(e.console, "Sending game.sfc to " + device + " at " + server.Url() +
                             "\nUploaded /koble/game.sfc (40000 bytes).\nVerified: CRC-32 DE23BB01.\n"
                             "Booted /koble/game.sfc.\n");
}

// A folder already there is listed, not made again (that would be refused),
// and a deeper one is made level by level.
TEST_P(BothPersonalities, FoldersAreMadeOnlyWhereMissing) {
    DoubleConfig config(GetParam());
    config.folders = {"/roms"};
    Usb2snesDouble server(config);
    Usb2snesJob job = JobFor(server, 1024);
    job.remoteFolder = "/roms/dev";
    const Exchange e = Send(server, job);
    ASSERT_TRUE(e.outcome.Sent()) << e.outcome.message;
    const std::vector<std::string> c = server.Commands();
    EXPECT_EQ(std::vector<std::string>(c.begin() + 4, c.begin() + 10),
              (std::vector<std::string>{"List", "List", "MakeDir", "PutFile", "List", "Boot"}));
    EXPECT_EQ(server.Card().at("/roms/dev/game.sfc"), job.image);

    // Again into the same folder: nothing is made.
    Usb2snesJob again = job;
    const Exchange second = Send(server, again);
    ASSERT_TRUE(second.outcome.Sent()) << second.outcome.message;
    const std::vector<std::string> all = server.Commands();
    EXPECT_EQ(std::count(all.begin(), all.end(), "MakeDir"), 1);
    EXPECT_EQ(server.Connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, BothPersonalities, ::testing::Values(Personality::QUsb2snes, Personality::Sni),
                         [](const ::testing::TestParamInfo<Personality>& info) {
                             return std::string(info.param == Personality::QUsb2snes ? "QUsb2snes" : "Sni");
                         });

// A port where nothing listens: bound for a moment, then given back.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

struct FaultCase {
    const char* name;
    Personality personality;
    DoubleConfig config;
    std::string device;  // --device
    FlashFault fault;
    FlashStep step;
    const char* message;                    // part of the message
    std::vector<std::string> lastCommands;  // how the server's list of commands ends
};

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    auto config = [](Personality p) { return DoubleConfig(p); };
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.devices = {{"SD2SNES COM3"}, {"SD2SNES COM4"}};
        cases.push_back({"TwoDevicesNoneChosen",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::SeveralDevices,
                         FlashStep::DeviceList,
                         "device list: the server lists 2 devices: \"SD2SNES COM3\", \"SD2SNES COM4\"; choose one "
                         "with --device=NAME",
                         {"Name", "DeviceList"}});
        cases.push_back({"ChosenDeviceNotListed",
                         Personality::QUsb2snes,
                         c,
                         "SD2SNES COM9",
                         FlashFault::DeviceNotListed,
                         FlashStep::DeviceList,
                         "no device \"SD2SNES COM9\"",
                         {"Name", "DeviceList"}});
    }
    {
        DoubleConfig c = config(Personality::Sni);
        c.devices = {};
        c.devices.push_back({"fxpakpro://./dev/ttyACM0", false, false, true});
        cases.push_back({"DeviceInUseSni",
                         Personality::Sni,
                         c,
                         "",
                         FlashFault::DeviceInUse,
                         FlashStep::Attach,
                         "attach: the server closed the connection on attaching \"fxpakpro://./dev/ttyACM0\"; the "
                         "device may be in use",
                         {"DeviceList", "Attach"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.devices = {{"SD2SNES COM3", false, false, true}};
        cases.push_back({"DeviceInUseQUsb2snesGivesItsReason",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::DeviceInUse,
                         FlashStep::Attach,
                         "(device in use by another client)",
                         {"DeviceList", "Attach"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.devices = {{"EMU SNES9x", true}};
        cases.push_back({"NoFileCommands",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::NoFileCommands,
                         FlashStep::Info,
                         "device info: \"EMU SNES9x\" takes no file commands (NO_FILE_CMD)",
                         {"Attach", "Info"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.devices = {{"SNES Classic", false, true}};
        cases.push_back({"NoControlCommands",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::NoControlCommands,
                         FlashStep::Info,
                         "(NO_CONTROL_CMD)",
                         {"Attach", "Info"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.devices = {};
        c.devices.push_back({"SD2SNES COM3"});
        c.devices.push_back({"EMU SNES9x", true});
        cases.push_back({"TheChosenOneOfTwoIsUsed",
                         Personality::QUsb2snes,
                         c,
                         "EMU SNES9x",
                         FlashFault::NoFileCommands,
                         FlashStep::Info,
                         "\"EMU SNES9x\" takes no file commands",
                         {"Attach", "Info"}});
    }
    for (Personality p : {Personality::QUsb2snes, Personality::Sni}) {
        DoubleConfig c = config(p);
        c.dropAfter = 20000;
        cases.push_back({p == Personality::Sni ? "DropMidUploadSni" : "DropMidUploadQUsb2snes",
                         p,
                         c,
                         "",
                         FlashFault::UploadIncomplete,
                         FlashStep::Upload,
                         "bytes sent to /koble/game.sfc",
                         {"MakeDir", "PutFile"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.writeDelay = std::chrono::milliseconds(3000);  // longer than the wait for the List
        cases.push_back({"UploadNeverAcknowledged",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::UploadNotConfirmed,
                         FlashStep::Confirm,
                         "upload check: the server did not confirm the upload of /koble/game.sfc in 2 s",
                         {"PutFile", "List"}});
    }
    for (Personality p : {Personality::QUsb2snes, Personality::Sni}) {
        DoubleConfig c = config(p);
        c.bootIgnored = true;
        cases.push_back({p == Personality::Sni ? "BootNotConfirmedSni" : "BootNotConfirmedQUsb2snes",
                         p,
                         c,
                         "",
                         FlashFault::BootNotConfirmed,
                         FlashStep::BootCheck,
                         "boot check: the cartridge runs /sd2snes/m",
                         {"Info"}});
    }
    {
        DoubleConfig c = config(Personality::QUsb2snes);
        c.corruptReadBack = true;
        cases.push_back({"VerifyFindsAChangedByte",
                         Personality::QUsb2snes,
                         c,
                         "",
                         FlashFault::VerifyMismatch,
                         FlashStep::Verify,
                         "verify: the CRC-32 of /koble/game.sfc read back is",
                         {"List", "GetFile"}});
    }
    return cases;
}

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EachGivesItsMessageAndNothingIsSentAfterIt) {
    const FaultCase& fc = GetParam();
    Usb2snesDouble server(fc.config);
    Usb2snesJob job = JobFor(server);
    job.device = fc.device;
    job.verify = true;
    const Exchange e = Send(server, job);
    EXPECT_EQ(e.outcome.fault, fc.fault) << e.outcome.message;
    EXPECT_EQ(e.outcome.step, fc.step) << e.outcome.message;
    EXPECT_TRUE(Has(e.outcome.message, fc.message)) << e.outcome.message;
    const std::vector<std::string> c = server.Commands();
    ASSERT_GE(c.size(), fc.lastCommands.size());
    EXPECT_EQ(std::vector<std::string>(c.end() - static_cast<std::ptrdiff_t>(fc.lastCommands.size()), c.end()),
              fc.lastCommands);
    // Never booted what did not arrive whole; after the Boot only Info.
    const std::size_t boot = IndexOf(c, "Boot");
    if (fc.step != FlashStep::BootCheck) {
        EXPECT_EQ(boot, c.size());
    } else {
        ASSERT_LT(boot, c.size());
        for (std::size_t i = boot + 1; i < c.size(); ++i) EXPECT_EQ(c[i], "Info");
    }
    // The one message the client sent before it could see the refusal (the
    // Info after a silent Attach), and no more.
    EXPECT_LE(server.MessagesAfterClose(), fc.fault == FlashFault::DeviceInUse ? 1u : 0u);
    EXPECT_TRUE(server.RomSpace().empty() || fc.step == FlashStep::BootCheck);
}

INSTANTIATE_TEST_SUITE_P(Loopback, Faults, ::testing::ValuesIn(FaultCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(Usb2snesLoopback, NoServerListening) {
    Usb2snesJob job;
    job.urls = {"ws://127.0.0.1:" + std::to_string(FreePort())};
    job.remoteFolder = "/koble";
    job.fileName = "game.sfc";
    job.image = Image(100);
    std::unique_ptr<MessageLink> link = MakeWebSocketLink();
    std::ostringstream console;
    const FlashOutcome out = SendImageThroughUsb2snes(*link, job, Quick(), console);
    EXPECT_EQ(out.fault, FlashFault::NoServer);
    EXPECT_TRUE(Has(out.message, "no usb2snes server answers at " + job.urls[0])) << out.message;
}

// A slow card: the List after the upload waits for the write, and that is
// the acknowledgement.
TEST(Usb2snesLoopback, ASlowWriteIsWaitedFor) {
    DoubleConfig c(Personality::QUsb2snes);
    c.writeDelay = std::chrono::milliseconds(700);
    c.bootDelay = std::chrono::milliseconds(200);
    Usb2snesDouble server(c);
    const Exchange e = Send(server, JobFor(server));
    ASSERT_TRUE(e.outcome.Sent()) << e.outcome.message;
    EXPECT_EQ(server.Running(), "/koble/game.sfc");
}

// A file where the folder should be: refused before anything is written.
TEST(Usb2snesLoopback, AFileInTheWayOfTheFolder) {
    Usb2snesDouble first;
    Usb2snesJob job = JobFor(first, 10);
    job.remoteFolder = "/";
    job.fileName = "koble";
    ASSERT_TRUE(Send(first, job).outcome.Sent());
    Usb2snesJob next = JobFor(first, 10);
    const Exchange e = Send(first, next);
    EXPECT_EQ(e.outcome.fault, FlashFault::FileInTheWay) << e.outcome.message;
    const std::vector<std::string> c = first.Commands();
    EXPECT_EQ(c.back(), "List");
}

}  // namespace
