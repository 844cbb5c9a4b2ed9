// SourceText: a text of at most 255 characters held in place, without heap
// allocation. Every line, field, name and message of the assembler is one;
// any operation whose result would be longer is cut at 255 without notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace koble {

class SourceText {
public:
    static constexpr std::size_t kCapacity = 255;
    static constexpr std::size_t npos = std::string_view::npos;

    SourceText() { buf_[0] = '\0'; }
    // Copies move only the characters in use, not the whole buffer.
    SourceText(const SourceText& other) { assign(other.view()); }
    SourceText& operator=(const SourceText& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    SourceText(std::string_view s) { assign(s); }                      // NOLINT: implicit by design
    SourceText(const char* s) { assign(std::string_view(s)); }         // NOLINT
    SourceText(const std::string& s) { assign(std::string_view(s)); }  // NOLINT

    std::size_t size() const { return len_; }
    std::size_t length() const { return len_; }
    bool empty() const { return len_ == 0; }
    const char* data() const { return buf_; }
    const char* c_str() const { return buf_; }
    char operator[](std::size_t i) const { return buf_[i]; }
    char& operator[](std::size_t i) { return buf_[i]; }
    char front() const { return buf_[0]; }
    char back() const { return buf_[len_ - 1]; }
    std::string_view view() const { return std::string_view(buf_, len_); }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(buf_, len_); }

    void clear() {
        len_ = 0;
        buf_[0] = '\0';
    }

    SourceText& assign(std::string_view s) {
        std::size_t n = s.size() < kCapacity ? s.size() : kCapacity;
        if (n) std::memmove(buf_, s.data(), n);
        setLength(n);
        return *this;
    }
    // assign for a text whose storage may be read in whole 32-byte blocks
    // past its end (the caller guarantees the padding); short copies then
    // need no library call.
    SourceText& assignPadded(const char* p, std::size_t n) {
        if (n > kCapacity) n = kCapacity;
        for (std::size_t i = 0; i < n; i += 32) std::memcpy(buf_ + i, p + i, 32);
        setLength(n);
        return *this;
    }
    SourceText& operator=(std::string_view s) { return assign(s); }
    SourceText& operator=(const char* s) { return assign(std::string_view(s)); }
    SourceText& operator=(const std::string& s) { return assign(std::string_view(s)); }

    SourceText& append(std::string_view s) {
        std::size_t room = kCapacity - len_;
        std::size_t n = s.size() < room ? s.size() : room;
        if (n) std::memmove(buf_ + len_, s.data(), n);
        setLength(len_ + n);
        return *this;
    }
    SourceText& append(std::size_t count, char c) {
        while (count-- > 0 && len_ < kCapacity) buf_[len_++] = c;
        buf_[len_] = '\0';
        return *this;
    }
    SourceText& push_back(char c) { return append(1, c); }
    SourceText& operator+=(std::string_view s) { return append(s); }
    SourceText& operator+=(char c) { return push_back(c); }

    // Pads with spaces while shorter than n (n at most 255).
    SourceText& padTo(std::size_t n) {
        if (n > kCapacity) n = kCapacity;
        while (len_ < n) buf_[len_++] = ' ';
        buf_[len_] = '\0';
        return *this;
    }

    // Replaces n characters at pos by s; the result is cut at 255.
    SourceText& replace(std::size_t pos, std::size_t n, std::string_view s) {
        if (pos > len_) pos = len_;
        if (n > len_ - pos) n = len_ - pos;
        std::size_t sn = s.size() < kCapacity ? s.size() : kCapacity;
        std::size_t tail = len_ - pos - n;
        const bool aliased = s.data() >= buf_ && s.data() < buf_ + sizeof buf_;
        if (aliased) {
            char copy[kCapacity];
            if (sn) std::memcpy(copy, s.data(), sn);
            return replace(pos, n, std::string_view(copy, sn));
        }
        // The tail moves behind the new text, as far as it still fits.
        std::size_t tailDest = pos + sn;
        std::size_t keptTail = tailDest >= kCapacity ? 0 : (tail < kCapacity - tailDest ? tail : kCapacity - tailDest);
        if (keptTail) std::memmove(buf_ + tailDest, buf_ + pos + n, keptTail);
        std::size_t keptNew = sn < kCapacity - pos ? sn : kCapacity - pos;
        if (keptNew) std::memcpy(buf_ + pos, s.data(), keptNew);
        setLength(pos + keptNew + keptTail);
        return *this;
    }
    SourceText& insert(std::size_t pos, std::string_view s) { return replace(pos, 0, s); }
    SourceText& erase(std::size_t pos, std::size_t n = npos) { return replace(pos, n, {}); }

    SourceText substr(std::size_t pos, std::size_t n = npos) const {
        if (pos > len_) pos = len_;
        return SourceText(view().substr(pos, n));
    }
    std::size_t find(std::string_view s, std::size_t pos = 0) const { return view().find(s, pos); }
    std::size_t find(char c, std::size_t pos = 0) const { return view().find(c, pos); }
    std::size_t rfind(char c, std::size_t pos = npos) const { return view().rfind(c, pos); }
    bool contains(std::string_view s) const { return view().find(s) != npos; }

    friend bool operator==(const SourceText& a, const SourceText& b) { return a.view() == b.view(); }
    friend bool operator==(const SourceText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SourceText& a, const char* b) { return a.view() == std::string_view(b); }
    friend bool operator==(const SourceText& a, const std::string& b) { return a.view() == std::string_view(b); }

private:
    void setLength(std::size_t n) {
        len_ = static_cast<std::uint8_t>(n);
        buf_[n] = '\0';
    }
    std::uint8_t len_ = 0;
    char buf_[kCapacity + 1];
};

}  // namespace koble
