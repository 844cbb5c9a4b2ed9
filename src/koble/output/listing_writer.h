// Listing lines: their layout, and a writer that formats and writes them on a
// thread of its own while pass 3 goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/dos_files.h"
#include "source/source_text.h"

namespace koble {

// A listing line built in place, cut at 255 characters as a SourceText is.
class ListingLine {
public:
    void Append(const char* p, std::size_t n) {
        const std::size_t room = SourceText::kCapacity - length_;
        if (n > room) n = room;
        if (n) std::memcpy(text_ + length_, p, n);
        length_ += n;
    }
    void Append(std::string_view s) { Append(s.data(), s.size()); }
    void Append(char c) {
        if (length_ < SourceText::kCapacity) text_[length_++] = c;
    }
    void PadTo(std::size_t n) {  // n at most 255
        if (length_ >= n) return;
        std::memset(text_ + length_, ' ', n - length_);
        length_ = n;
    }
    void AppendHexByte(std::uint8_t value) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const char digits[2] = {kDigits[value >> 4], kDigits[value & 0xF]};
        Append(digits, 2);
    }
    void AppendHex(std::uint32_t value, int width) {  // width 1 to 8
        static constexpr char kDigits[] = "0123456789ABCDEF";
        char digits[8];
        for (int i = width - 1; i >= 0; --i) {
            digits[i] = kDigits[value & 0xF];
            value >>= 4;
        }
        Append(digits, static_cast<std::size_t>(width));
    }
    void AppendDecimal(std::int32_t value) {
        char digits[12];
        char* end = digits + sizeof digits;
        char* p = end;
        std::int64_t v = value;
        const bool negative = v < 0;
        if (negative) v = -v;
        do {
            *--p = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) *--p = '-';
        Append(p, static_cast<std::size_t>(end - p));
    }
    std::size_t size() const { return length_; }
    std::string_view view() const { return std::string_view(text_, length_); }

private:
    char text_[SourceText::kCapacity];
    std::size_t length_ = 0;
};

// The listing line of a statement: its running number, the LocationCounter,
// the object bytes, then label, mnemonic, operand and comment in their columns.
void FormatStatementLine(ListingLine& line, std::int32_t number, std::int32_t location, const std::uint8_t* bytes,
                         std::int32_t count, std::string_view label, std::string_view mnemonic,
                         std::string_view operand, std::string_view comment);
// The listing line of an empty source line: the LocationCounter alone.
void FormatEmptyLine(ListingLine& line, std::int32_t location);

class ListingWriter {
public:
    // What one listing line shows.
    struct Entry {
        std::uint8_t length[4] = {};   // of label, mnemonic, operand, comment
        std::int32_t number = 0;
        std::int32_t location = 0;
        std::uint32_t bytesAt = 0;     // in the batch's bytes
        std::uint32_t textAt = 0;      // the four fields back to back, in the batch's text
        std::uint16_t byteCount = 0;
        bool emptyLine = false;
    };

    explicit ListingWriter(OutputFile& file);
    ~ListingWriter();  // stops the thread; what is not written yet is dropped
    ListingWriter(const ListingWriter&) = delete;
    ListingWriter& operator=(const ListingWriter&) = delete;

    // fields: label, mnemonic, operand and comment back to back, as long as
    // the entry's lengths say; bytes: byteCount object bytes. Both are copied.
    void Add(const Entry& entry, const std::uint8_t* bytes, const char* fields);
    // Waits until every line is written. A failure of the writing (a
    // RuntimeIoError) is thrown here or by a later Add.
    void Finish();

private:
    struct Batch {
        std::vector<Entry> entries;
        std::vector<std::uint8_t> bytes;
        std::vector<char> text;
    };
    static constexpr std::size_t kBatchEntries = 4096;
    static constexpr std::size_t kMaxQueued = 8;

    void Hand(std::unique_lock<std::mutex>& lock);
    void Run();
    void Write(const Batch& batch);
    void ThrowFailure();

    OutputFile& file_;
    std::unique_ptr<Batch> current_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Batch>> queue_;  // in order
    std::vector<std::unique_ptr<Batch>> spare_;
    bool done_ = false;    // no more batches come
    bool stop_ = false;    // the writer is to end at once
    bool busy_ = false;    // a batch is being written
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace koble
