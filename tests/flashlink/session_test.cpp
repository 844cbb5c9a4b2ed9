// The exchange against a scripted link: what needs no socket to show
// (the choice of address, a server that never answers).
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "flashlink/usb2snes_session.h"
#include "platform/message_link.h"

namespace {

using namespace koble;

// Connects where told, records what is sent, answers from a queue.
class ScriptedLink : public MessageLink {
public:
    std::vector<std::string> refusing;       // host:port that refuse
    // Looked at only once answers is empty; when this runs out too, every further read times out.
    std::deque<LinkResult> receiveFailures;  // given out when no answer is queued
    // Each entry is handed out as one whole text message, in the order the session reads.
    std::deque<std::string> answers;
    // Every attempt as host:port, refused ones included, so the order of tries can be checked.
    std::vector<std::string> connects;
    std::vector<std::string> sent;  // text messages, "<binary N>" for data
    bool closed = false;

    // A default LinkResult stands for success here and in the other calls.
    LinkResult Connect(const LinkAddress& a, LinkTimeout) override {
        const std::string where = a.host + ":" + a.port;
        connects.push_back(where);
        for (const std::string& r : refusing)
            if (r == where) return {LinkStatus::Refused, "Connection refused"};
        return {};
    }
    // Sending does not fail on this link, so after the connection a test can bring in a fault only
    // through Receive.
    LinkResult SendText(std::string_view text, LinkTimeout) override {
        sent.emplace_back(text);
        return {};
    }
    LinkResult SendBinary(const std::uint8_t*, std::size_t size, LinkTimeout) override {
        sent.push_back("<binary " + std::to_string(size) + ">");
        return {};
    }
    // Queued answers come first, then queued failures, then endless timeouts. The timeout passed
    // in is not waited for, so a test of a silent server ends at once.
    LinkResult Receive(LinkMessage& m, LinkTimeout) override {
        if (answers.empty()) {
            if (receiveFailures.empty()) return {LinkStatus::TimedOut, "no answer in time"};
            LinkResult r = receiveFailures.front();
            receiveFailures.pop_front();
            return r;
        }
        m.binary = false;
        m.data = answers.front();
        answers.pop_front();
        return {};
    }
    void Close() override { closed = true; }
};

// The tests here end before the upload, so the image's size and contents only have to be
// plausible.
Usb2snesJob Job(std::vector<std::string> urls) {
    Usb2snesJob job;
    job.urls = std::move(urls);
    job.remoteFolder = "/koble";
    job.fileName = "game.sfc";
    job.image.assign(3000, 0x5A);
    return job;
}

// The 10 is the length of "Opcode":" with its quotes, so the name starts right after it and runs
// to the next quote. The text must hold the field in compact form, without a space after the
// colon.
std::string OpcodeOf(const std::string& request) {
    const std::size_t at = request.find("\"Opcode\":\"") + 10;
    return request.substr(at, request.find('"', at) - at);
}

TEST(Usb2snesSession, TheOlderPortIsTriedWhenTheDefaultRefuses) {
    ScriptedLink link;
    // Only the first address refuses, so the second connection succeeds and the exchange goes on
    // there.
    link.refusing = {"127.0.0.1:23074"};
    // The one answer is used up by DeviceList.
    link.answers = {R"({"Results":[]})"};
    std::ostringstream console;
    const FlashOutcome out =
        SendImageThroughUsb2snes(link, Job({"ws://127.0.0.1:23074", "ws://127.0.0.1:8080"}), {}, console);
    EXPECT_EQ(link.connects, (std::vector<std::string>{"127.0.0.1:23074", "127.0.0.1:8080"}));
    // Connected there: the next fault is the empty device list.
    EXPECT_EQ(out.fault, FlashFault::NoDevice);
    // The message must name the address that answered, not the first one tried.
    EXPECT_NE(out.message.find("ws://127.0.0.1:8080 lists no device"), std::string::npos) << out.message;
}

TEST(Usb2snesSession, NoServerNamesEveryAddressTriedAndSendsNothing) {
    ScriptedLink link;
    link.refusing = {"127.0.0.1:23074", "127.0.0.1:8080"};
    std::ostringstream console;
    const FlashOutcome out =
        SendImageThroughUsb2snes(link, Job({"ws://127.0.0.1:23074", "ws://127.0.0.1:8080"}), {}, console);
    EXPECT_EQ(out.fault, FlashFault::NoServer);
    EXPECT_EQ(out.step, FlashStep::Connect);
    // The whole text is compared: both addresses, the link's reason with a small first letter, and
    // what the user can do.
    EXPECT_EQ(out.message,
              "connect: no usb2snes server answers at ws://127.0.0.1:23074 nor at ws://127.0.0.1:8080 (connection "
              "refused); start QUsb2snes or SNI (they listen on port 23074), or give the server's address as "
              "--send=usb2snes:ws://HOST:PORT");
    // Nothing may be sent without a connection, not even Name.
    EXPECT_TRUE(link.sent.empty());
    EXPECT_EQ(console.str(), "");
}

TEST(Usb2snesSession, AChosenAddressHasNoFallback) {
    ScriptedLink link;
    // The list holds one address, so the session must not add a default port of its own.
    link.refusing = {"10.1.2.3:9999"};
    std::ostringstream console;
    const FlashOutcome out = SendImageThroughUsb2snes(link, Job({"ws://10.1.2.3:9999"}), {}, console);
    EXPECT_EQ(link.connects, (std::vector<std::string>{"10.1.2.3:9999"}));
    EXPECT_EQ(out.fault, FlashFault::NoServer);
}

TEST(Usb2snesSession, ASilentServerEndsTheExchangeAtThatStep) {
    ScriptedLink link;  // answers nothing: every read times out
    std::ostringstream console;
    Usb2snesTimings t;
    // The scripted link ignores this value; it shows up in the message, where 1500 ms becomes 1.5
    // s.
    t.reply = LinkTimeout{1500};
    const FlashOutcome out = SendImageThroughUsb2snes(link, Job({"ws://127.0.0.1:1"}), t, console);
    EXPECT_EQ(out.fault, FlashFault::NoAnswer);
    EXPECT_EQ(out.step, FlashStep::DeviceList);
    EXPECT_NE(out.message.find("no answer from the server before it answered DeviceList in 1.5 s"), std::string::npos)
        << out.message;
    // Name gets no reply, so the session sends DeviceList without waiting, and the timeout is put
    // down to DeviceList.
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(OpcodeOf(link.sent[0]), "Name");
    EXPECT_EQ(OpcodeOf(link.sent[1]), "DeviceList");
    EXPECT_TRUE(link.closed);
}

// A server that closes at Info after Attach: the device could not be taken.
TEST(Usb2snesSession, ClosedAtTheFirstCommandAfterAttachIsADeviceInUse) {
    ScriptedLink link;
    // This answers DeviceList; the close comes at the next read. Attach has no reply of its own,
    // so that read belongs to Info.
    link.answers = {R"({"Results":["SD2SNES COM3"]})"};
    link.receiveFailures = {{LinkStatus::Closed, "device busy"}};
    std::ostringstream console;
    const FlashOutcome out = SendImageThroughUsb2snes(link, Job({"ws://127.0.0.1:1"}), {}, console);
    EXPECT_EQ(out.fault, FlashFault::DeviceInUse);
    // The fault shows up at Info but is reported for Attach, since the refusal of the device is
    // what closed the connection.
    EXPECT_EQ(out.step, FlashStep::Attach);
    EXPECT_NE(out.message.find("attach: the server closed the connection on attaching \"SD2SNES COM3\" (device busy)"),
              std::string::npos)
        << out.message;
    // Name, DeviceList, Attach and Info: after the close nothing more may be sent.
    ASSERT_EQ(link.sent.size(), 4u);
    EXPECT_EQ(OpcodeOf(link.sent.back()), "Info");
}

}  // namespace
