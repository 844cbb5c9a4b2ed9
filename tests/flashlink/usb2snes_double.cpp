/*
 * Plays a usb2snes server on a loopback port for the tests. A thread started by the constructor
 * accepts one client at a time, does the WebSocket handshake, cuts the byte stream into frames and
 * passes each whole message to Handle, which acts on a card, a ROM space and a running program
 * kept in memory. The mutex guards that state and the records of what the client sent. The reading
 * methods first wait until the client is gone, then copy under the lock, so call them after the
 * exchange.
 */
#include "usb2snes_double.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace koble_test {

namespace {

using Clock = std::chrono::steady_clock;

// GetFile sends a file in binary messages of this size, so a client must gather several: 32768
// bytes come in 32.
constexpr std::size_t kReadBackFrame = 1024;
// The fixed text that the WebSocket standard has the server append to the client's key before
// hashing.
constexpr const char* HandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Rotates left. n must be from 1 to 31, since a shift by the full 32 bits is undefined; the
// callers use 1, 5 and 30.
std::uint32_t Rotate(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Hex(std::uint64_t v) {
    // A 64-bit value has at most 16 hex digits, so the buffer has room to spare.
    char text[24];
    std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
    return text;
}

// "/koble/game.sfc" gives "/koble", and "/koble" gives "/". The root is its own parent, so List
// has to leave it out of its own entries.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole text is the name.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Lets "/koble/" and "/koble" find the same folder. A single "/" is kept, so the root does not
// become an empty name.
std::string Trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool SendAll(int fd, const std::string& data) {
    std::size_t at = 0;
    while (at < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // client that is gone into an error; otherwise SIGPIPE would end the test program.
        const ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

// A server frame: never masked.
std::string Frame(int opcode, const std::string& payload) {
    std::string f;
    // The high bit marks the last frame of a message; the double sends each message as a single
    // frame.
    f += static_cast<char>(0x80 | opcode);
    // Up to 125 the length fits the second byte. 126 there announces a 16-bit length and 127 a
    // 64-bit one, high byte first: 1024 bytes are written as 126, 4, 0.
    if (payload.size() < 126) {
        f += static_cast<char>(payload.size());
    } else if (payload.size() < 65536) {
        f += static_cast<char>(126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size() & 0xFF);
    } else {
        f += static_cast<char>(127);
        for (int i = 7; i >= 0; --i)
            f += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xFF);
    }
    return f + payload;
}

// The inner braces make a key and its value, so the result is an object with the one key Results.
std::string Results(const std::vector<std::string>& results) { return nlohmann::json{{"Results", results}}.dump(); }

}  // namespace

// Returns the 20 raw bytes of the digest, not hex text, because the handshake encodes those bytes
// in Base64.
std::string Sha1(const std::string& data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string m = data;
    // The length in bits is taken from data, before the padding makes m longer.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    // Padding is one 0x80 byte, zeros up to 56 modulo 64 and the 8-byte length, so m ends on a
    // full block. A 24-character key with the 36-character GUID is 60 bytes; the 0x80 makes 61,
    // zeros fill to 120, and the length ends the second block at 128.
    m += static_cast<char>(0x80);
    while (m.size() % 64 != 56) m += '\0';
    for (int i = 7; i >= 0; --i) m += static_cast<char>((bits >> (8 * i)) & 0xFF);
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[80];
        // Big-endian words. Without the casts through unsigned char, bytes from 0x80 up would be
        // sign-extended and spoil the higher bits.
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<std::uint32_t>(static_cast<unsigned char>(m[block + 4 * i])) << 24 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[block + 4 * i + 1])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[block + 4 * i + 2])) << 8 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(m[block + 4 * i + 3]));
        for (int i = 16; i < 80; ++i) w[i] = Rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        // 80 rounds in four groups of 20, each group with its own mixing function and constant.
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            // The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
            const std::uint32_t t = Rotate(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = Rotate(b, 30);
            b = a;
            a = t;
        }
        // Added to, not replaced: each block starts from the state left by the one before.
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::string digest;
    for (std::uint32_t v : h)
        for (int i = 3; i >= 0; --i) digest += static_cast<char>((v >> (8 * i)) & 0xFF);
    return digest;
}

std::string Base64(const std::string& data) {
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size, not i < size - 2, which would wrap for inputs shorter than two
    // bytes. Each three bytes become four digits of 6 bits.
    for (; i + 2 < data.size(); i += 3) {
        const std::uint32_t v = static_cast<unsigned char>(data[i]) << 16 |
                                static_cast<unsigned char>(data[i + 1]) << 8 | static_cast<unsigned char>(data[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
    }
    // One byte left: 8 bits fill two digits, the second padded with zero bits. "a" is 0x61, giving
    // digits 24 and 16, "YQ==".
    if (i + 1 == data.size()) {
        const std::uint32_t v = static_cast<unsigned char>(data[i]) << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        const std::uint32_t v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1])
                                                                                << 8;
        // Two bytes left: 16 bits fill three digits. "ab" gives 24, 22 and 8, "YWI=". A 20-byte
        // digest ends here too, so an accept key is 28 characters with one "=".
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// One client's connection and where its upload stands.
struct Usb2snesDouble::Connection {
    int fd = -1;
    // The end of the double's lifetime, kept here so that Handle's wait for the card also stops
    // then.
    Clock::time_point deadline;
    // Once false, Serve leaves its loop and closes the socket; other code does not close it.
    bool open = true;
    bool attached = false;
    // The name from Attach, by which later commands look up the device's restrictions.
    std::string device;
    std::string buffer;     // received, not yet parsed
    // Continuation frames carry opcode 0, so the type from the first frame has to be remembered.
    int messageOpcode = 0;  // of the message being assembled
    std::string message;
    std::string uploadPath;  // a PutFile in progress
    // The size announced by PutFile; the upload is complete when exactly this many bytes are in.
    std::uint64_t uploadSize = 0;
    std::vector<std::uint8_t> upload;
    // Counts over all uploads of the connection and is not reset between files, so dropAfter can
    // fall in a later one.
    std::uint64_t uploadBytesSeen = 0;
    Clock::time_point writtenAt{};  // the last upload is on the card from then on
    bool closing = false;           // refused: only the client's close is awaited
    Clock::time_point closingUntil{};

    void Send(int opcode, const std::string& payload) {
        // A failed send closes the connection instead of throwing, and later sends then do
        // nothing.
        if (open && !SendAll(fd, Frame(opcode, payload))) open = false;
    }
};

Usb2snesDouble::Usb2snesDouble(DoubleConfig config) : config_(std::move(config)) {
    // A test that names no device gets one, with a name in the style of the server being played.
    if (config_.devices.empty())
        config_.devices.push_back(
            {config_.personality == Personality::QUsb2snes ? "SD2SNES COM3" : "fxpakpro://./dev/ttyACM0"});
    folders_ = config_.folders;
    // The root must exist even if the configuration leaves it out, or no folder or file could be
    // made at the top level.
    folders_.insert("/");
    // Until a boot takes effect, Info reports the cartridge's menu as the running program.
    running_ = config_.personality == Personality::QUsb2snes ? "/sd2snes/menu.bin" : "/sd2snes/m3nu.bin";
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
    // Port 0 lets the system choose a free port, which getsockname reads back below, so several
    // doubles can run at once.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // Listening starts before the constructor returns, so a client can connect at once; the system
    // queues it until the thread accepts.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        // The destructor does not run for an object whose constructor throws, so the socket has to
        // be closed before this.
        throw std::runtime_error("bind");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the members set above without a lock.
    thread_ = std::thread([this] { Serve(); });
}

// The thread notices stop_ within a poll of about 20 ms. It has to be joined before the listener
// is closed, since it still polls that socket.
Usb2snesDouble::~Usb2snesDouble() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

// Waits until Serve has closed its client, but for 5 seconds at most, so a client left open delays
// a test without hanging it.
void Usb2snesDouble::WaitIdle() {
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (busy_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The pattern of all the reading methods: wait before locking, since the server thread needs the
// mutex to finish, then return a copy that stays valid once the lock is gone.
std::vector<std::string> Usb2snesDouble::Commands() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}
// The full text of each request, in step with Commands: both lists grow together, and refused
// requests are in them too.
std::vector<std::string> Usb2snesDouble::Requests() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}
std::vector<SeenFrame> Usb2snesDouble::Frames() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}
// The header lines of the latest handshake only, names in lower case.
std::vector<std::string> Usb2snesDouble::Headers() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return headers_;
}
// Counts the data frames that arrived after a refusal; close, ping and pong are not among them.
std::size_t Usb2snesDouble::MessagesAfterClose() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return afterClose_;
}
// The latest reason. A new connection does not clear it.
std::string Usb2snesDouble::ClosedBecause() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return closedBecause_;
}
std::map<std::string, std::vector<std::uint8_t>> Usb2snesDouble::Card() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
}
std::vector<std::uint8_t> Usb2snesDouble::RomSpace() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return rom_;
}
// The change to a booted program is made when Info is answered, so without an Info after the boot
// delay this still gives the earlier program.
std::string Usb2snesDouble::Running() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}
int Usb2snesDouble::Connections() {
    WaitIdle();
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

// Clients are served one after another; a second one waits in the listen queue until the first is
// closed.
void Usb2snesDouble::Serve() {
    // Bounds the thread's life even when a test never lets it stop.
    const Clock::time_point end = Clock::now() + config_.lifetime;
    while (!stop_ && Clock::now() < end) {
        pollfd p{listener_, POLLIN, 0};
        // The short poll is there so that stop_ and the lifetime are looked at regularly; accept
        // alone could block for good.
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        busy_ = true;
        Connection c;
        c.fd = fd;
        c.deadline = end;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the handshake, so even a client that connects and says nothing is
            // seen.
            ++connections_;
        }
        // The handshake: the request's lines up to the empty one.
        std::string request;
        while (c.open && request.find("\r\n\r\n") == std::string::npos && Clock::now() < end && !stop_) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                c.open = false;
            else
                request.append(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t headEnd = request.find("\r\n\r\n");
        std::string key;
        if (c.open && headEnd != std::string::npos) {
            // Bytes after the empty line already belong to the first frames; dropping them would
            // lose messages from a client that sends early.
            c.buffer = request.substr(headEnd + 4);
            // Skips the request line, which is no header.
            std::size_t at = request.find("\r\n") + 2;
            std::lock_guard<std::mutex> lock(mutex_);
            headers_.clear();
            while (at < headEnd) {
                // The last header's line end is the start of the empty line, so eol does not pass
                // headEnd and the loop ends after that header.
                const std::size_t eol = request.find("\r\n", at);
                const std::string line = request.substr(at, eol - at);
                const std::size_t colon = line.find(':');
                std::string name = Lower(line.substr(0, colon));
                std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                headers_.push_back(name + ": " + value);
                // Names were put in lower case above because HTTP header names may come in any
                // case.
                if (name == "sec-websocket-key") key = value;
                at = eol + 2;
            }
        }
        // Also reached when the client hung up or time ran out before the headers were complete.
        if (key.empty()) {
            SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            c.open = false;
        } else {
            SendAll(fd,
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                        Base64(Sha1(key + HandshakeGuid)) + "\r\n\r\n");
        }
        // The frames.
        while (c.open && !stop_ && Clock::now() < end) {
            // Whole frames first, then more bytes.
            const std::string& b = c.buffer;
            // Tells whether a whole frame was taken. If so the loop starts again without polling,
            // since the buffer may hold another one and no more bytes need come.
            bool parsed = false;
            if (b.size() >= 2) {
                const unsigned char b0 = static_cast<unsigned char>(b[0]);
                const unsigned char b1 = static_cast<unsigned char>(b[1]);
                std::size_t header = 2;
                std::uint64_t length = b1 & 0x7F;
                // The header's size must be known before its fields are read: 2 bytes, 2 or 8 more
                // for a long length, and 4 for the mask. A masked frame of 1024 bytes has 2 + 2 +
                // 4 = 8.
                if (length == 126) header = 4;
                if (length == 127) header = 10;
                const bool masked = b1 & 0x80;
                if (masked) header += 4;
                if (b.size() >= header) {
                    if (length == 126)
                        length = static_cast<unsigned char>(b[2]) << 8 | static_cast<unsigned char>(b[3]);
                    if (length == 127) {
                        length = 0;
                        for (int i = 0; i < 8; ++i) length = length << 8 | static_cast<unsigned char>(b[2 + i]);
                    }
                    // An incomplete frame stays in the buffer untouched, and its header is read
                    // afresh when more bytes are in.
                    if (b.size() >= header + length) {
                        parsed = true;
                        std::string payload = b.substr(header, static_cast<std::size_t>(length));
                        if (masked)
                            for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= b[header - 4 + i % 4];
                        // Only now may the frame be removed: b is the same buffer, and the mask
                        // was read from its header while unmasking.
                        c.buffer.erase(0, header + static_cast<std::size_t>(length));
                        const int opcode = b0 & 0x0F;
                        const bool fin = b0 & 0x80;
                        // After a refusal, messages are counted but not acted on, and the client's
                        // close message ends the connection.
                        if (c.closing) {
                            if (opcode <= 2) {
                                std::lock_guard<std::mutex> lock(mutex_);
                                ++afterClose_;
                            }
                            if (opcode == 8) c.open = false;
                            continue;
                        }
                        if (opcode <= 2) {
                            std::lock_guard<std::mutex> lock(mutex_);
                            // Recorded before the mask is checked, so a test can also see the
                            // frame that broke the rule.
                            frames_.push_back({opcode, payload.size(), fin, masked});
                        }
                        if (!masked) {  // a client must mask
                            std::lock_guard<std::mutex> lock(mutex_);
                            closedBecause_ = "unmasked frame";
                            c.open = false;
                        } else if (opcode == 8) {
                            // Answers a close with its own two-byte status code and leaves out the
                            // reason text; a close without a code gets an empty answer.
                            c.Send(8, payload.substr(0, std::min<std::size_t>(2, payload.size())));
                            c.open = false;
                        } else if (opcode == 9) {
                            // A pong has to carry the ping's payload back.
                            c.Send(10, payload);
                        } else if (opcode == 1 || opcode == 2 || opcode == 0) {
                            // Close, ping and pong are dealt with above and leave message alone,
                            // so they may come between the parts of a split message.
                            if (opcode != 0) {
                                c.messageOpcode = opcode;
                                c.message.clear();
                            }
                            c.message += payload;
                            if (fin) Handle(c, c.message);
                        }
                    }
                }
            }
            if (parsed) continue;
            // Ends the wait for a client that does not close after a refusal.
            if (c.closing && Clock::now() >= c.closingUntil) break;
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0) continue;
            char chunk[65536];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                c.open = false;
            else
                c.buffer.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd);
        // Cleared after the socket is closed, so whoever waited in WaitIdle finds the records of
        // this client complete.
        busy_ = false;
    }
}

// Takes one whole message. Binary data goes to the open upload; text is recorded, checked in
// general, held back while the card is writing, and then played by opcode. A refusal ends the
// handling of the message.
void Usb2snesDouble::Handle(Connection& c, const std::string& text) {
    // A refused command or data: the real servers close; QUsb2snes says why.
    auto refuse = [&](const std::string& why) {
        {
            // Locks the mutex itself, so callers must have released theirs; one thread locking it
            // twice would typically hang.
            std::lock_guard<std::mutex> lock(mutex_);
            closedBecause_ = why;
        }
        if (config_.personality == Personality::QUsb2snes) {
            std::string payload;
            // Status 1011, internal error in the WebSocket standard, goes high byte first: 0x03,
            // 0xF3. The other personality sends no close message and just ends its side of the
            // stream.
            payload += static_cast<char>(1011 >> 8);
            payload += static_cast<char>(1011 & 0xFF);
            c.Send(8, payload + why);
        } else {
            ::shutdown(c.fd, SHUT_WR);
        }
        // What still comes is read and dropped, so that the connection
        // ends in order and the client reads the close.
        c.closing = true;
        c.closingUntil = Clock::now() + std::chrono::seconds(2);
    };

    if (c.messageOpcode == 2) {
        if (c.uploadPath.empty()) return refuse("binary data without PutFile");
        // Checked before the data is added, so the upload cannot grow beyond the announced size.
        if (c.upload.size() + text.size() > c.uploadSize) return refuse("more data than PutFile announced");
        c.upload.insert(c.upload.end(), text.begin(), text.end());
        c.uploadBytesSeen += text.size();
        // Comes before the check for completion, so a file whose last bytes reach the limit does
        // not get onto the card.
        if (config_.dropAfter && c.uploadBytesSeen >= *config_.dropAfter) {
            std::lock_guard<std::mutex> lock(mutex_);
            closedBecause_ = "dropped";
            // Cut at once, without a close message.
            linger cut{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &cut, sizeof cut);
            // Serve then closes the socket, and the zero linger time set above turns that into a
            // reset.
            c.open = false;
            return;
        }
        // A file appears on the card only when it is complete; one cut short leaves any earlier
        // file of that name as it was.
        if (c.upload.size() == c.uploadSize) {
            std::lock_guard<std::mutex> lock(mutex_);
            files_[c.uploadPath] = c.upload;
            // An empty path marks the upload as finished; otherwise the next command would be
            // refused as coming in the middle of it.
            c.uploadPath.clear();
            c.upload.clear();
            c.writtenAt = Clock::now() + config_.writeDelay;
        }
        return;
    }

    // Parsing without exceptions: bad text gives a discarded value that is no object, so opcode
    // stays empty and the request is refused below.
    const nlohmann::json request = nlohmann::json::parse(text, nullptr, false);
    std::string opcode;
    std::vector<std::string> operands;
    if (request.is_object() && request.contains("Opcode") && request["Opcode"].is_string())
        opcode = request["Opcode"].get<std::string>();
    if (request.is_object() && request.contains("Operands") && request["Operands"].is_array())
        for (const auto& o : request["Operands"])
            if (o.is_string()) operands.push_back(o.get<std::string>());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before any check, so refused commands show up as well.
        commands_.push_back(opcode);
        requests_.push_back(text);
    }
    if (opcode.empty() || !request.contains("Space") || request["Space"] != "SNES") return refuse("malformed request");
    if (!c.uploadPath.empty()) return refuse("a command in the middle of an upload");
    // The queue is worked in order: a command waits for the card's write.
    while (Clock::now() < c.writtenAt && Clock::now() < c.deadline && !stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!c.open) return;

    static const std::set<std::string> kKnown = {"DeviceList", "Attach",  "Info",       "AppVersion", "Name", "List",
                                                 "MakeDir",    "PutFile", "GetFile",    "Boot",       "Menu", "Reset",
                                                 "Remove",     "Rename",  "GetAddress", "PutAddress"};
    static const std::set<std::string> kBeforeAttach = {"DeviceList", "Attach", "AppVersion", "Name"};
    // The set also holds opcodes that are not played here; those are refused at the end with a
    // reason of their own.
    if (!kKnown.count(opcode)) return refuse("unknown opcode " + opcode);
    if (!c.attached && !kBeforeAttach.count(opcode)) return refuse(opcode + " before Attach");
    // A missing operand reads as an empty string, so each command can refuse it by its ordinary
    // checks.
    auto operand = [&](std::size_t i) { return i < operands.size() ? operands[i] : std::string(); };
    const bool qusb = config_.personality == Personality::QUsb2snes;

    // Held from here on. Each branch lets go before it calls refuse, which locks again, or sends;
    // branches with nothing to send release it on return.
    std::unique_lock<std::mutex> lock(mutex_);
    // Null before Attach. It points into the configuration, which does not change after the
    // constructor, so it may be used after unlocking.
    const DoubleDevice* device = nullptr;
    for (const DoubleDevice& d : config_.devices)
        if (d.name == c.device) device = &d;

    if (opcode == "DeviceList") {
        std::vector<std::string> names;
        for (const DoubleDevice& d : config_.devices) names.push_back(d.name);
        lock.unlock();
        c.Send(1, Results(names));
    } else if (opcode == "AppVersion") {
        lock.unlock();
        c.Send(1, Results({qusb ? "QUsb2Snes-0.7.22" : "SNI-0.0.95"}));
    } else if (opcode == "Name") {
        // silent
    } else if (opcode == "Attach") {
        // A successful Attach sends nothing; a client learns of a refusal only because the
        // connection closes.
        const DoubleDevice* wanted = nullptr;
        for (const DoubleDevice& d : config_.devices)
            if (d.name == operand(0)) wanted = &d;
        lock.unlock();
        if (!wanted) return refuse("no device " + operand(0));
        if (wanted->inUse) return refuse("device in use by another client");
        c.attached = true;
        c.device = wanted->name;
    } else if (opcode == "Info") {
        std::string running = running_;
        // A boot takes effect at the first Info after its delay. With a bootDelay of 500 ms, an
        // Info after 200 ms still names the earlier program.
        if (!bootedPath_.empty() && Clock::now() >= runningFrom_) running = running_ = bootedPath_;
        std::vector<std::string> info;
        // Only this personality announces a device's restrictions in Info; under the other one the
        // commands are refused without such a hint.
        if (qusb) {
            info = {"1.10.3", "SD2SNES", running, "FEAT_DSPX", "FEAT_ST0010", "FEAT_SRTC", "FEAT_MSU1"};
            if (device && device->noFileCommands) info.push_back("NO_FILE_CMD");
            if (device && device->noControlCommands) info.push_back("NO_CONTROL_CMD");
        } else {
            info = {"1.1.0", "fxpakpro", running};
        }
        lock.unlock();
        c.Send(1, Results(info));
    } else if (opcode == "List") {
        const std::string folder = Trimmed(operand(0));
        if (!folders_.count(folder)) {
            lock.unlock();
            return refuse("no folder " + folder);
        }
        // A flat list of pairs, type and name, with 0 for a folder and 1 for a file: a folder
        // holding game.sfc gives 0 . 0 .. 1 game.sfc. The root has no dot entries.
        std::vector<std::string> entries;
        if (folder != "/") entries = {"0", ".", "0", ".."};
        for (const std::string& f : folders_)
            if (f != "/" && ParentOf(f) == folder) entries.insert(entries.end(), {"0", NameOf(f)});
        for (const auto& [path, bytes] : files_)
            if (ParentOf(path) == folder) entries.insert(entries.end(), {"1", NameOf(path)});
        lock.unlock();
        c.Send(1, Results(entries));
    } else if (opcode == "MakeDir") {
        const std::string folder = Trimmed(operand(0));
        // Both answers are taken before the insert, which would otherwise make the new folder look
        // as if it had been there already. A file of the same name counts too.
        const bool exists = folders_.count(folder) || files_.count(folder);
        const bool parent = folders_.count(ParentOf(folder));
        if (!exists && parent) folders_.insert(folder);
        lock.unlock();
        if (exists) return refuse("MakeDir of an existing " + folder);
        // One level at a time: /a/b needs /a first. Success sends no reply.
        if (!parent) return refuse("MakeDir without the parent of " + folder);
    } else if (opcode == "PutFile") {
        const std::string path = operand(0);
        char* end = nullptr;
        const std::string size = operand(1);
        // The size is read as hex, so "8000" announces 32768 bytes.
        const unsigned long long n = std::strtoull(size.c_str(), &end, 16);
        const bool parent = folders_.count(ParentOf(path));
        lock.unlock();
        // strtoull stops at the first character that is no hex digit, so end must have reached the
        // end of the text.
        if (size.empty() || *end != '\0') return refuse("PutFile without a size");
        if (!parent) return refuse("PutFile into a missing folder");
        if (device && device->noFileCommands) return refuse("no file commands on this device");
        // From here until the announced bytes are in, binary messages belong to this file and
        // commands are refused. The client gets no reply.
        c.uploadPath = path;
        c.uploadSize = n;
        c.upload.clear();
        // No binary message follows an empty file, so it is put on the card here. The lock was
        // released above and has to be taken again.
        if (n == 0) {
            lock.lock();
            files_[path] = {};
            c.uploadPath.clear();
        }
    } else if (opcode == "GetFile") {
        auto found = files_.find(operand(0));
        if (found == files_.end()) {
            lock.unlock();
            return refuse("GetFile of a missing file");
        }
        // Works on a copy, so the frames go out without the lock and a corrupted read-back leaves
        // the card's file as it is.
        std::vector<std::uint8_t> bytes = found->second;
        lock.unlock();
        // Flips one bit in the middle: the size still matches, and only a check of the contents
        // can notice.
        if (config_.corruptReadBack && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x01;
        // The size goes first, in hex, so the client knows how many bytes to gather; an empty file
        // is just "0" with no data after it.
        c.Send(1, Results({Hex(bytes.size())}));
        for (std::size_t at = 0; at < bytes.size(); at += kReadBackFrame) {
            // The last part may be shorter: 3000 bytes go out as 1024, 1024 and 952.
            const std::size_t n = std::min(kReadBackFrame, bytes.size() - at);
            c.Send(2, std::string(reinterpret_cast<const char*>(bytes.data() + at), n));
        }
    } else if (opcode == "Boot") {
        auto found = files_.find(operand(0));
        if (found == files_.end()) {
            lock.unlock();
            return refuse("Boot of a missing file");
        }
        if (device && device->noControlCommands) {
            lock.unlock();
            return refuse("no control commands on this device");
        }
        // With bootIgnored the command is accepted but nothing changes, so a client finds out only
        // by asking Info.
        if (!config_.bootIgnored) {
            rom_ = found->second;
            bootedPath_ = found->first;
            // The ROM space is filled at once; only the name reported by Info waits for the delay.
            runningFrom_ = Clock::now() + config_.bootDelay;
        }
    } else if (opcode == "Menu" || opcode == "Reset") {
        // Drops a boot whose delay has not passed, so a later Info does not report it.
        bootedPath_.clear();
    } else {
        // Remove, Rename, GetAddress, PutAddress: not needed by the sender.
        lock.unlock();
        return refuse(opcode + " is not played by this double");
    }
}

}  // namespace koble_test
