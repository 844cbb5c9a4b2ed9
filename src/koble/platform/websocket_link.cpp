// The WebSocket client of the flash-cartridge link, on Boost.Beast. Every
// operation runs asynchronously on a private io_context for at most its
// time-out, so that a silent server never holds the run.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>

#include "platform/message_link.h"

namespace koble {

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using ErrorCode = boost::system::error_code;

// Large enough for the biggest image read back whole.
constexpr std::size_t kLargestMessage = std::size_t{16} << 20;
constexpr LinkTimeout kCloseTimeout{1000};

// Everything runs on the calling thread: io_ makes progress only inside RunWithin, so the
// completion handlers run there and the members need no lock. Connect must succeed before messages
// can pass.
class WebSocketLink : public MessageLink {
public:
    LinkResult Connect(const LinkAddress& address, LinkTimeout timeout) override;
    LinkResult SendText(std::string_view text, LinkTimeout timeout) override;
    LinkResult SendBinary(const std::uint8_t* data, std::size_t size, LinkTimeout timeout) override;
    LinkResult Receive(LinkMessage& message, LinkTimeout timeout) override;
    void Close() override;

private:
    // Starts one asynchronous operation (given the completion handler) and
    // runs it for at most timeout; a late one is cancelled by closing the
    // socket. timedOut tells which.
    template <class Start>
    ErrorCode RunWithin(LinkTimeout timeout, bool& timedOut, Start start);
    // The same with the caller's own way to cancel, for an operation that does not run on the
    // socket, such as the name lookup.
    template <class Start, class Cancel>
    ErrorCode RunWithin(LinkTimeout timeout, bool& timedOut, Start start, Cancel cancel);
    LinkResult Failure(const ErrorCode& error, bool timedOut);
    LinkResult Write(asio::const_buffer data, bool binary, LinkTimeout timeout);

    // Declared before ws_, which is built on it and must be destroyed first.
    asio::io_context io_;
    // Without permessage-deflate: the servers do not offer it, and its code is large.
    websocket::stream<tcp::socket, false> ws_{io_};
    // Set once the TCP connection stands; cleared by Close, a time-out, a failed handshake or a
    // lost connection. While it is false, Write and Receive answer Closed without touching the
    // socket.
    bool open_ = false;
};

template <class Start>
ErrorCode WebSocketLink::RunWithin(LinkTimeout timeout, bool& timedOut, Start start) {
    // Closing the socket ends whatever waits on it, but also the connection: after a time-out the
    // caller has to connect again. The error codes are dropped because the socket may already be
    // closed.
    return RunWithin(timeout, timedOut, start, [this] {
        ErrorCode ignored;
        ws_.next_layer().cancel(ignored);
        ws_.next_layer().close(ignored);
    });
}

template <class Start, class Cancel>
ErrorCode WebSocketLink::RunWithin(LinkTimeout timeout, bool& timedOut, Start start, Cancel cancel) {
    ErrorCode result = asio::error::would_block;
    bool done = false;
    // The handler keeps the error and drops whatever else an operation passes, such as a byte
    // count or an endpoint, so one handler fits them all. It refers to locals of this function,
    // which therefore must not return before it has run.
    start([&result, &done](ErrorCode error, auto&&...) {
        result = error;
        done = true;
    });
    // An io_context that ran out of work stays stopped, and without the restart the next run_for
    // would return at once.
    io_.restart();
    io_.run_for(timeout);
    // Settled before the cancel, since the handler still sets done and result during the second
    // run. An operation may even finish without an error there, which is why callers test both
    // error and timedOut.
    timedOut = !done;
    if (!done) {
        cancel();
        io_.restart();
        io_.run();  // the cancelled operation completes
        open_ = false;
    }
    return result;
}

LinkResult WebSocketLink::Failure(const ErrorCode& error, bool timedOut) {
    // Tested first: after a time-out, error tells only how the cancelled operation ended.
    if (timedOut) return {LinkStatus::TimedOut, "no answer in time"};
    // The server closed with a close frame. Its reason text is the detail; without one the code
    // stands in, so a bare 1001 gives "close code 1001". With neither, the detail stays empty.
    if (error == websocket::error::closed) {
        open_ = false;
        const websocket::close_reason& why = ws_.reason();
        std::string detail(why.reason.data(), why.reason.size());
        if (detail.empty() && why.code != websocket::close_code::none)
            detail = "close code " + std::to_string(static_cast<unsigned>(why.code));
        return {LinkStatus::Closed, detail};
    }
    // The connection went away without a closing handshake. Callers see the same Closed status,
    // with nothing to tell about the reason.
    if (error == asio::error::eof || error == asio::error::connection_reset || error == asio::error::broken_pipe ||
        error == asio::error::connection_aborted) {
        open_ = false;
        return {LinkStatus::Closed, ""};
    }
    if (error == asio::error::connection_refused) return {LinkStatus::Refused, error.message()};
    return {LinkStatus::Failed, error.message()};
}

LinkResult WebSocketLink::Connect(const LinkAddress& address, LinkTimeout timeout) {
    // One deadline covers lookup, connect and handshake, so that three slow steps do not each take
    // the full time. With 5000 given and 1200 spent on the lookup, the connect gets 3800.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto left = [&deadline] {
        // Past the deadline the difference is zero or negative; the next step still gets the
        // shortest wait.
        return std::max(LinkTimeout{1},
                        std::chrono::duration_cast<LinkTimeout>(deadline - std::chrono::steady_clock::now()));
    };
    tcp::resolver resolver(io_);
    tcp::resolver::results_type endpoints;
    bool timedOut = false;
    // The lookup needs its own handler to save the endpoints, since the one from RunWithin would
    // drop them. It also needs its own cancel: closing the socket would not end a lookup.
    ErrorCode error = RunWithin(
        left(), timedOut,
        [&](auto handler) {
            resolver.async_resolve(address.host, address.port,
                                   [&endpoints, handler](ErrorCode e, tcp::resolver::results_type found) mutable {
                                       endpoints = std::move(found);
                                       handler(e);
                                   });
        },
        [&resolver] { resolver.cancel(); });
    if (error || timedOut) return Failure(error, timedOut);
    // Tries the endpoints found in turn until one accepts.
    error =
        RunWithin(left(), timedOut, [&](auto handler) { asio::async_connect(ws_.next_layer(), endpoints, handler); });
    if (error || timedOut) return Failure(error, timedOut);
    open_ = true;
    // The options must be set before the handshake: the decorator adds its field to the upgrade
    // request sent there.
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.set(boost::beast::http::field::user_agent, "koble"); }));
    // Each message goes out as one frame instead of being split.
    ws_.auto_fragment(false);
    // A message above 16 MiB makes the read fail instead of growing the buffer further.
    ws_.read_message_max(kLargestMessage);
    const std::string host = address.host + ":" + address.port;
    error = RunWithin(left(), timedOut, [&](auto handler) { ws_.async_handshake(host, address.path, handler); });
    // When the server turns the upgrade down, the TCP connection is still up, and RunWithin closes
    // the socket only after a time-out. So it is closed here.
    if (error || timedOut) {
        ErrorCode ignored;
        ws_.next_layer().close(ignored);
        open_ = false;
        return Failure(error, timedOut);
    }
    return {};
}

LinkResult WebSocketLink::Write(asio::const_buffer data, bool binary, LinkTimeout timeout) {
    if (!open_) return {LinkStatus::Closed, ""};
    // The stream keeps this setting from one message to the next, so it is set before every write.
    ws_.binary(binary);
    bool timedOut = false;
    // The bytes are not copied: they stay the caller's and must remain valid until this returns.
    // RunWithin waits for the operation to end even after a time-out.
    ErrorCode error = RunWithin(timeout, timedOut, [&](auto handler) { ws_.async_write(data, handler); });
    if (error || timedOut) return Failure(error, timedOut);
    return {};
}

LinkResult WebSocketLink::SendText(std::string_view text, LinkTimeout timeout) {
    return Write(asio::buffer(text.data(), text.size()), false, timeout);
}

LinkResult WebSocketLink::SendBinary(const std::uint8_t* data, std::size_t size, LinkTimeout timeout) {
    return Write(asio::buffer(data, size), true, timeout);
}

LinkResult WebSocketLink::Receive(LinkMessage& message, LinkTimeout timeout) {
    if (!open_) return {LinkStatus::Closed, ""};
    boost::beast::flat_buffer buffer;
    bool timedOut = false;
    // Completes only when a whole message is in, however many frames it came in. The message
    // passed by the caller is changed only after that succeeded.
    ErrorCode error = RunWithin(timeout, timedOut, [&](auto handler) { ws_.async_read(buffer, handler); });
    if (error || timedOut) return Failure(error, timedOut);
    message.binary = ws_.got_binary();
    const auto data = buffer.cdata();
    message.data.assign(static_cast<const char*>(data.data()), data.size());
    return {};
}

void WebSocketLink::Close() {
    // The closing handshake is a courtesy of limited length, and its outcome is ignored: the
    // socket is closed either way. A second call finds open_ false and does no harm.
    if (open_) {
        bool timedOut = false;
        RunWithin(kCloseTimeout, timedOut,
                  [&](auto handler) { ws_.async_close(websocket::close_code::normal, handler); });
    }
    open_ = false;
    ErrorCode ignored;
    ws_.next_layer().close(ignored);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for a negative char, hence the cast to unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

bool ParseLinkUrl(std::string_view url, LinkAddress& address, std::string& error) {
    constexpr std::string_view kScheme = "ws://";
    // substr stops at the end of a shorter text, so a URL of two characters simply fails the
    // comparison. The scheme may be in capitals.
    if (Lower(url.substr(0, kScheme.size())) != kScheme) {
        error = Lower(url.substr(0, 6)) == "wss://" ? "wss:// is not supported; the local servers speak ws://"
                                                    : "the address must begin with ws://";
        return false;
    }
    std::string_view rest = url.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    address = LinkAddress{};
    address.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    std::string_view host = authority;
    std::string_view port;
    // The brackets keep the colons of an IPv6 address apart from the one before the port; they are
    // not part of the host.
    if (!authority.empty() && authority.front() == '[') {  // [::1]:port
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address must end with ]";
            return false;
        }
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') {
                error = "only a :PORT may follow the host";
                return false;
            }
            port = after.substr(1);
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // This also turns away an empty authority, on which the back() below would be undefined.
    if (host.empty()) {
        error = "the address names no host";
        return false;
    }
    if (authority.find('@') != std::string_view::npos) {
        error = "the address must not hold a user name";
        return false;
    }
    // The second test catches "host:", where a colon promises a port that does not follow.
    if (!port.empty() || authority.back() == ':') {
        bool digits = !port.empty() && port.size() <= 5;
        for (char c : port) digits = digits && c >= '0' && c <= '9';
        // The order matters: stoul throws on text without digits or on a number too large, and
        // digits has ruled out both. "70000" has five digits and fails only at the upper bound.
        if (!digits || std::stoul(std::string(port)) == 0 || std::stoul(std::string(port)) > 65535) {
            error = "the port must be a number from 1 to 65535";
            return false;
        }
        address.port = std::string(port);
    }
    address.host = std::string(host);
    return true;
}

// The link comes unconnected and belongs to the caller.
std::unique_ptr<MessageLink> MakeWebSocketLink() { return std::make_unique<WebSocketLink>(); }

}  // namespace koble
