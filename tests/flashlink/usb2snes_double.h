// A usb2snes server of our own for the tests, on loopback: it speaks
// WebSocket itself (handshake, masked client frames, close frames), so that
// it sees every frame as it came, and plays one of the two servers
// (QUsb2snes or SNI) with a card and a ROM space of its own. Silent where
// the real ones are silent; a refused command closes the connection. It
// serves one connection at a time, and stops by itself after its lifetime.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace koble_test {

enum class Personality { QUsb2snes, Sni };

struct DoubleDevice {
    DoubleDevice(std::string deviceName, bool noFile = false, bool noControl = false, bool busy = false)
        : name(std::move(deviceName)), noFileCommands(noFile), noControlCommands(noControl), inUse(busy) {}
    std::string name;
    bool noFileCommands = false;     // Info's flags carry NO_FILE_CMD
    bool noControlCommands = false;  // ... NO_CONTROL_CMD
    bool inUse = false;              // Attach to it closes the connection
};

struct DoubleConfig {
    DoubleConfig(Personality p = Personality::QUsb2snes) : personality(p) {}
    Personality personality = Personality::QUsb2snes;
    std::vector<DoubleDevice> devices;  // empty: one device named as the personality does
    std::set<std::string> folders;      // on the card at the start, "/" always
    // The uploaded file reaches the card this long after its last byte; the
    // next command waits for it, as the servers work their queue in order.
    std::chrono::milliseconds writeDelay{0};
    std::optional<std::size_t> dropAfter;       // upload bytes after which the connection is cut
    std::chrono::milliseconds bootDelay{0};     // Info shows the booted ROM only after this
    bool bootIgnored = false;                   // Boot is taken, but the menu goes on running
    bool corruptReadBack = false;               // GetFile sends one byte changed
    std::chrono::milliseconds lifetime{30000};  // the server stops by itself after this
};

struct SeenFrame {
    int opcode = 0;  // 1 text, 2 binary, 0 continuation, 8 close
    std::size_t size = 0;
    bool fin = true;
    bool masked = true;
};

class Usb2snesDouble {
public:
    explicit Usb2snesDouble(DoubleConfig config = {});
    ~Usb2snesDouble();
    Usb2snesDouble(const Usb2snesDouble&) = delete;
    Usb2snesDouble& operator=(const Usb2snesDouble&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port_); }

    // What it saw and did, once the client is done (waits for the
    // connection in progress to end, at most a few seconds).
    std::vector<std::string> Commands();  // the opcodes in order
    std::vector<std::string> Requests();  // the text messages in order
    std::vector<SeenFrame> Frames();      // every data frame
    std::vector<std::string> Headers();   // the handshake's header lines, lower-cased names
    std::string ClosedBecause();          // why the server closed, or empty
    // Data messages that came after it refused a command (the client had
    // not yet seen the close).
    std::size_t MessagesAfterClose();
    std::map<std::string, std::vector<std::uint8_t>> Card();
    std::vector<std::uint8_t> RomSpace();  // the image last booted
    std::string Running();
    int Connections();

private:
    struct Connection;
    void Serve();
    void Handle(Connection& c, const std::string& text);
    void WaitIdle();

    DoubleConfig config_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> busy_{false};
    std::thread thread_;

    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<std::string> requests_;
    std::vector<SeenFrame> frames_;
    std::vector<std::string> headers_;
    std::string closedBecause_;
    std::size_t afterClose_ = 0;
    std::map<std::string, std::vector<std::uint8_t>> files_;
    std::set<std::string> folders_;
    std::vector<std::uint8_t> rom_;
    std::string running_;
    std::chrono::steady_clock::time_point runningFrom_{};
    std::string bootedPath_;
    int connections_ = 0;
};

// SHA-1 and base64, for the handshake's Sec-WebSocket-Accept.
std::string Sha1(const std::string& data);
std::string Base64(const std::string& data);

}  // namespace koble_test
