// The pieces of the flash-cartridge link that need no server: the request
// and reply forms, the numbers, the addresses and the options.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "flashlink/cartridge_options.h"
#include "flashlink/cartridge_send.h"
#include "flashlink/crc32.h"
#include "flashlink/progress_bar.h"
#include "flashlink/usb2snes_session.h"
#include "platform/message_link.h"
#include "usb2snes_double.h"

namespace {

using namespace koble;

// Both sides are parsed and compared as JSON values, so the order of the keys and the spacing do
// not matter, but a missing or additional key fails. Flags must be there even when it is empty.
TEST(Usb2snesProtocol, RequestsCarryTheFourFieldsInTheServersForm) {
    const nlohmann::json put = nlohmann::json::parse(Usb2snesRequest("PutFile", {"/koble/game.sfc", "8000"}));
    EXPECT_EQ(put, nlohmann::json::parse(
                       R"({"Opcode":"PutFile","Space":"SNES","Flags":[],"Operands":["/koble/game.sfc","8000"]})"));
    // Without operands the key stays, holding an empty array; it is not left out.
    const nlohmann::json list = nlohmann::json::parse(Usb2snesRequest("DeviceList"));
    EXPECT_EQ(list["Operands"], nlohmann::json::array());
    // A name with quotes and non-ASCII bytes stays valid JSON.
    EXPECT_FALSE(nlohmann::json::parse(Usb2snesRequest("Boot", {"/a \"b\"\\c.sfc"}), nullptr, false).is_discarded());
}

TEST(Usb2snesProtocol, RepliesAreListsOfStringsUnderResults) {
    struct Case {
        const char* reply;
        bool ok;
        std::vector<std::string> results;
    };
    // A reply counts only as an object whose "Results", in exactly that case, is an array holding
    // nothing but strings. Other keys and white space are let through; a bare array, a number in
    // the list or an empty reply is refused.
    const Case cases[] = {
        {R"({"Results":["SD2SNES COM3","SD2SNES COM4"]})", true, {"SD2SNES COM3", "SD2SNES COM4"}},
        {R"({"Results":[]})", true, {}},
        {R"({ "Results" : [ "1", "game.sfc" ], "Other": 1 })", true, {"1", "game.sfc"}},
        {R"({"Results":"x"})", false, {}},
        {R"({"Results":[1]})", false, {}},
        {R"({"results":["a"]})", false, {}},
        {R"(["a"])", false, {}},
        {"not json", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // The vector starts with an entry so that the empty list proves something: success must
        // replace the old contents, not add to them. After a refusal the contents are left
        // unchecked.
        std::vector<std::string> results{"left over"};
        EXPECT_EQ(ReadUsb2snesResults(c.reply, results), c.ok) << c.reply;
        if (c.ok) {
            EXPECT_EQ(results, c.results) << c.reply;
        }
    }
}

TEST(Usb2snesProtocol, SizesAreUpperCaseHexWithoutPrefix) {
    // Zero still gives one digit, not an empty string.
    EXPECT_EQ(Usb2snesHex(0), "0");
    EXPECT_EQ(Usb2snesHex(0x8000), "8000");
    EXPECT_EQ(Usb2snesHex(0x1ABCDE), "1ABCDE");
    EXPECT_EQ(Usb2snesHex(0x400000), "400000");
}

TEST(Usb2snesProtocol, Crc32IsTheZipOne) {
    // These nine digits are the usual check input for CRC-32. A null pointer with size 0 must also
    // work and gives 0.
    const std::string nine = "123456789";
    EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size()), 0xCBF43926u);
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
    const std::vector<std::uint8_t> zeros(32, 0);
    EXPECT_EQ(Crc32(zeros.data(), zeros.size()), 0x190A55ADu);
}

TEST(Usb2snesProtocol, ProgressLineShowsBytesShareAndRate) {
    // 16384 of 32768 bytes is 50%, so 10 of the 20 cells are filled; 16384 bytes in 0.25 s is
    // 65536 bytes a second, shown as 64.0 KB/s with 1 KB as 1024 bytes.
    EXPECT_EQ(ProgressLine(16384, 32768, 0.25), "[##########..........]  50%  16384/32768 bytes  64.0 KB/s");
    // With no time elapsed there is no rate to work out, so that part of the line is left out.
    EXPECT_EQ(ProgressLine(0, 32768, 0), "[....................]   0%  0/32768 bytes");
    EXPECT_EQ(ProgressLine(32768, 32768, 2), "[####################] 100%  32768/32768 bytes  16.0 KB/s");
    // Share and bar round down: 1023/1024 is 99.9%, shown as 99% and 19 cells, so 100% appears
    // only when all bytes are through. The rate is rounded to the nearest tenth, hence 1.0.
    EXPECT_EQ(ProgressLine(1023, 1024, 1), "[###################.]  99%  1023/1024 bytes  1.0 KB/s");
}

TEST(Usb2snesProtocol, AddressesArePlainWebSocketOnes) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* path;
    };
    // The scheme is matched in any case while the host keeps its own; a missing port becomes 80
    // and a missing path "/". IPv6 brackets are stripped from the host. Ports 0 and 65536 lie just
    // outside the valid range.
    const Case cases[] = {
        {"ws://127.0.0.1:23074", true, "127.0.0.1", "23074", "/"},
        {"ws://localhost:8080/", true, "localhost", "8080", "/"},
        {"WS://Host/sub/path", true, "Host", "80", "/sub/path"},
        {"ws://[::1]:23074", true, "::1", "23074", "/"},
        {"wss://127.0.0.1:23074", false, "", "", ""},
        {"http://127.0.0.1:23074", false, "", "", ""},
        {"ws://:23074", false, "", "", ""},
        {"ws://host:0", false, "", "", ""},
        {"ws://host:65536", false, "", "", ""},
        {"ws://host:80x", false, "", "", ""},
        {"ws://host:", false, "", "", ""},
        {"ws://user@host:1", false, "", "", ""},
        {"ws://[::1", false, "", "", ""},
    };
    for (const Case& c : cases) {
        LinkAddress address;
        std::string error;
        // ASSERT, not EXPECT: after a wrong verdict the checks below would compare an address that
        // was not filled in.
        ASSERT_EQ(ParseLinkUrl(c.url, address, error), c.ok) << c.url << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.url;
            continue;
        }
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
        EXPECT_EQ(address.path, c.path) << c.url;
    }
}

TEST(Usb2snesProtocol, SendTargetAndRemoteFolderOptions) {
    CartridgeOptions o;
    std::string error;
    EXPECT_TRUE(ReadSendTarget("usb2snes", o, error));
    EXPECT_TRUE(o.send);
    // An empty url means that no address was named, which leaves the choice to Usb2snesUrls.
    EXPECT_EQ(o.url, "");
    EXPECT_TRUE(ReadSendTarget("usb2snes:ws://10.0.0.2:8080", o, error));
    EXPECT_EQ(o.url, "ws://10.0.0.2:8080");
    // Each refused form gets fresh options, so the check on send shows that a refusal does not
    // switch sending on.
    for (const char* bad : {"", "usb", "usb2snesx", "usb2snes:", "usb2snes:127.0.0.1:23074", "usb2snes:wss://h:1"}) {
        CartridgeOptions fresh;
        EXPECT_FALSE(ReadSendTarget(bad, fresh, error)) << bad;
        EXPECT_FALSE(fresh.send) << bad;
    }
    struct Folder {
        const char* given;
        const char* kept;  // nullptr: refused
    };
    // Trailing slashes are trimmed, but the root stays "/". Relative paths, empty inner parts, "."
    // and ".." parts and backslashes are refused.
    const Folder folders[] = {
        {"/koble", "/koble"}, {"/roms/dev/", "/roms/dev"}, {"/", "/"},           {"//", "/"},       {"koble", nullptr},
        {"", nullptr},        {"/a//b", nullptr},          {"/a/../b", nullptr}, {"/./a", nullptr}, {"/a\\b", nullptr}};
    for (const Folder& f : folders) {
        CartridgeOptions fresh;
        EXPECT_EQ(ReadRemoteFolder(f.given, fresh, error), f.kept != nullptr) << f.given;
        if (f.kept) {
            EXPECT_EQ(fresh.remoteFolder, f.kept) << f.given;
        }
    }
}

TEST(Usb2snesProtocol, TheAddressChosenFollowsOptionThenEnvironmentThenDefaults) {
    CartridgeOptions o;
    o.send = true;
    // With neither option nor variable, both default ports are given in the order they are tried.
    // An empty variable counts as unset.
    EXPECT_EQ(Usb2snesUrls(o, std::nullopt), (std::vector<std::string>{"ws://127.0.0.1:23074", "ws://127.0.0.1:8080"}));
    EXPECT_EQ(Usb2snesUrls(o, std::string()),
              (std::vector<std::string>{"ws://127.0.0.1:23074", "ws://127.0.0.1:8080"}));
    // A named address replaces the whole list of defaults; it is not put in front of them.
    EXPECT_EQ(Usb2snesUrls(o, std::string("ws://h:1")), (std::vector<std::string>{"ws://h:1"}));
    o.url = "ws://g:2";
    EXPECT_EQ(Usb2snesUrls(o, std::string("ws://h:1")), (std::vector<std::string>{"ws://g:2"}));
}

// The double's handshake key: the example of the WebSocket standard.
TEST(Usb2snesDoubleSelf, HandshakeAcceptOfTheStandardsExample) {
    EXPECT_EQ(koble_test::Base64(koble_test::Sha1("dGhlIHNhbXBsZSBub25jZQ==258EAFA5-E914-47DA-95CA-C5AB0DC85B11")),
              "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // Two bytes left over give one "=" and one byte gives two, the two padding cases of Base64.
    EXPECT_EQ(koble_test::Base64("ab"), "YWI=");
    EXPECT_EQ(koble_test::Base64("a"), "YQ==");
}

}  // namespace
