// Listing lines: their layout, and a writer that formats and writes them on a
// thread of its own while pass 3 goes on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "core/source_text.h"
#include "platform/dos_files.h"

namespace koble {

// The listing line of a statement: its running number, the LocationCounter,
// the object bytes, then label, mnemonic, operand and comment in their columns.
SourceText StatementLine(std::int32_t number, std::int32_t location, const std::uint8_t* bytes, std::int32_t count,
                         std::string_view label, std::string_view mnemonic, std::string_view operand,
                         std::string_view comment);
// The listing line of an empty source line: the LocationCounter alone.
SourceText EmptyLine(std::int32_t location);

class ListingWriter {
public:
    // What one listing line shows.
    struct Entry {
        std::uint8_t length[4] = {};  // of label, mnemonic, operand, comment
        std::int32_t number = 0;
        std::int32_t location = 0;
        std::uint32_t bytesAt = 0;  // in the batch's bytes
        std::uint32_t textAt = 0;   // the four fields back to back, in the batch's text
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
    bool done_ = false;  // no more batches come
    bool stop_ = false;  // the writer is to end at once
    bool busy_ = false;  // a batch is being written
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace koble
