// A connection to a local server that speaks in whole messages, text or
// binary: what the flash-cartridge link sees of a WebSocket. The real
// connection (websocket_link.cpp) and the scripted links of the tests stand
// behind this interface, so the protocol is tested without a socket.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace koble {

// The parts of a "ws://HOST[:PORT][/PATH]" address.
struct LinkAddress {
    std::string host;
    std::string port = "80";
    std::string path = "/";
};

// Reads url into address; false (and why in error) for anything else,
// "wss://" among them (the local servers speak plain WebSocket only).
bool ParseLinkUrl(std::string_view url, LinkAddress& address, std::string& error);

enum class LinkStatus : std::uint8_t {
    Ok,
    Refused,   // nothing listens at the address
    TimedOut,  // no answer in time; the connection is given up
    Closed,    // the server closed the connection (detail: its reason, if it gave one)
    Failed,    // any other failure (detail: the system's reason)
};

struct LinkResult {
    LinkStatus status = LinkStatus::Ok;
    std::string detail;
    bool Ok() const { return status == LinkStatus::Ok; }
};

struct LinkMessage {
    bool binary = false;
    std::string data;
};

using LinkTimeout = std::chrono::milliseconds;

class MessageLink {
public:
    virtual ~MessageLink() = default;

    virtual LinkResult Connect(const LinkAddress& address, LinkTimeout timeout) = 0;
    // Each call is one message of one frame.
    virtual LinkResult SendText(std::string_view text, LinkTimeout timeout) = 0;
    virtual LinkResult SendBinary(const std::uint8_t* data, std::size_t size, LinkTimeout timeout) = 0;
    // The next whole message. After any failure the link is of no more use.
    virtual LinkResult Receive(LinkMessage& message, LinkTimeout timeout) = 0;
    // Ends the connection politely when it is still open; harmless otherwise.
    virtual void Close() = 0;
};

// A WebSocket client connection (no Origin header, no extensions).
std::unique_ptr<MessageLink> MakeWebSocketLink();

}  // namespace koble
