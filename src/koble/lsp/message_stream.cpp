/*
 * Reads and writes length-framed messages over descriptors. Next gathers header lines through
 * ReadLine until a blank one, then takes the body through ReadBytes; both draw on one buffer that
 * Fill refills, with at_ marking the first unread byte. After a malformed message the reader has
 * already consumed what it could identify of it, so the caller can simply ask again. The reader
 * has no lock and its state spans calls, while the writer serialises its senders.
 */
#include "lsp/message_stream.h"

#include <cerrno>
#include <cstdlib>

#include "platform/descriptor_io.h"

namespace koble {

namespace {

// Folds only the ASCII letters, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = static_cast<char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const char y = static_cast<char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (x != y) return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

// The buffer is emptied only once everything in it has been consumed, so unread bytes survive a
// refill. A read error counts as the end of input, and the end is remembered: no further read is
// tried.
bool MessageReader::Fill() {
    if (ended_) return false;
    if (at_ > 0 && at_ == buffer_.size()) {
        buffer_.clear();
        at_ = 0;
    }
    char chunk[65536];
    const long n = ReadDescriptor(fd_, chunk, sizeof chunk);
    if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    ended_ = true;
    return false;
}

// Takes a line that may span several refills. An overlong one is still consumed up to its line
// feed, but its text is dropped, so the caller must test tooLong before taking an empty line for a
// blank one.
bool MessageReader::ReadLine(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    for (;;) {
        const std::size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            const std::size_t length = end - at_;
            if (!tooLong) line.append(buffer_, at_, length);
            at_ = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > kLargestHeaderBlock) tooLong = true;
            return true;
        }
        // A line without end so far: kept only up to the largest header.
        if (!tooLong) line.append(buffer_, at_, std::string::npos);
        if (line.size() > kLargestHeaderBlock) {
            tooLong = true;
            line.clear();
        }
        // Marking all as consumed lets Fill clear the buffer, so a line without end does not make
        // it grow.
        at_ = buffer_.size();
        // Text left without a line feed at the end of input still counts as a line.
        if (!Fill()) return !line.empty() || tooLong;
    }
}

bool MessageReader::ReadBytes(std::string& out, std::size_t count) {
    out.clear();
    while (out.size() < count) {
        if (at_ == buffer_.size() && !Fill()) return false;
        const std::size_t take = std::min(count - out.size(), buffer_.size() - at_);
        out.append(buffer_, at_, take);
        at_ += take;
    }
    return true;
}

MessageReader::Outcome MessageReader::Next(std::string& body, std::string& error) {
    std::string line;
    bool tooLong = false;
    bool sawHeader = false;
    bool haveLength = false;
    bool badLength = false;
    std::size_t length = 0;
    std::size_t headerBytes = 0;
    for (;;) {
        if (!ReadLine(line, tooLong)) {
            if (!sawHeader) return Outcome::End;
            error = "the input ended inside a message header";
            return Outcome::End;
        }
        if (line.empty() && !tooLong) {
            if (!sawHeader) continue;  // blank lines between messages
            break;
        }
        sawHeader = true;
        headerBytes += line.size() + 2;
        // Reading goes on to the blank line even when the block is already refused; stopping here
        // would make the remaining headers look like the next message.
        if (tooLong || headerBytes > kLargestHeaderBlock) {
            badLength = true;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view name = Trimmed(std::string_view(line).substr(0, colon));
        const std::string_view value = Trimmed(std::string_view(line).substr(colon + 1));
        if (!EqualsIgnoringCase(name, "Content-Length")) continue;
        std::size_t parsed = 0;
        // At most twelve digits are accepted. A longer value may wrap in the loop below, but its
        // result is then discarded.
        bool digits = !value.empty() && value.size() <= 12;
        for (char c : value) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            parsed = parsed * 10 + static_cast<std::size_t>(c - '0');
        }
        if (!digits) {
            badLength = true;
            continue;
        }
        haveLength = true;
        // When the header is repeated the last length wins, so 10 followed by 20 gives 20. A bad
        // one anywhere still spoils the whole block.
        length = parsed;
    }
    if (badLength || !haveLength) {
        error = haveLength || badLength ? "a message header with an unusable Content-Length"
                                        : "a message header without Content-Length";
        return Outcome::Malformed;
    }
    // The body must still be consumed, or its bytes would be read as headers. It goes in steps of
    // at most 1 MiB, which bounds the memory used.
    if (length > kLargestBody) {
        // Passed over without being kept.
        std::string skipped;
        for (std::size_t left = length; left > 0;) {
            const std::size_t take = std::min<std::size_t>(left, 1 << 20);
            if (!ReadBytes(skipped, take)) return Outcome::End;
            left -= take;
        }
        error = "a message larger than " + std::to_string(kLargestBody) + " bytes";
        return Outcome::Malformed;
    }
    if (!ReadBytes(body, length)) {
        error = "the input ended inside a message body";
        return Outcome::End;
    }
    return Outcome::Message;
}

// The lock is held for the whole frame, so that messages from several threads cannot mix. After a
// failed write part of a frame may be out, which is why broken_ stays set and later calls refuse
// at once.
bool MessageWriter::Send(const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (broken_) return false;
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed += body;
    std::size_t done = 0;
    while (done < framed.size()) {
        // A write may take only part of the data; the loop goes on from the first byte not yet
        // written.
        const long n = WriteDescriptor(fd_, framed.data() + done, framed.size() - done);
        if (n <= 0) {
            broken_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace koble
