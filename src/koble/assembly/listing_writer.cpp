/*
 * Lays out listing lines in fixed columns and writes them to the output file from a second thread.
 * The calling thread gathers entries, object bytes and field text in current_ without locking; a
 * full batch moves under the mutex into queue_, where Run takes it, formats and writes it
 * unlocked, and gives it back emptied through spare_. The one condition variable changed_ signals
 * room, work, completion and failure alike. Finish must follow the last Add, since the destructor
 * drops batches still queued.
 */
#include "assembly/listing_writer.h"

#include <new>

#include "core/text_helpers.h"
#include "platform/run_signals.h"

namespace koble {

SourceText StatementLine(std::int32_t number, std::int32_t location, const std::uint8_t* bytes, std::int32_t count,
                         std::string_view label, std::string_view mnemonic, std::string_view operand,
                         std::string_view comment) {
    SourceText line = DecimalText(number);
    line += ' ';
    line.padTo(6);
    AppendHexText(line, static_cast<std::uint32_t>(location), 6);
    line += ' ';
    // Each byte takes three columns from column 13 on, so four end exactly at 25, where the label
    // starts; more push the later fields to the right. The capacity test ends the loop once the
    // line is full.
    for (std::int32_t i = 0; i < count && line.size() < SourceText::kCapacity; ++i) {
        AppendHexText(line, bytes[i], 2);
        line += ' ';
    }
    line.padTo(25);
    line += label;
    line += ' ';
    line.padTo(37);
    line += mnemonic;
    line += ' ';
    line.padTo(47);
    line += operand;
    line += ' ';
    if (!comment.empty()) {
        line.padTo(65);
        line += comment;
    }
    return line;
}

SourceText EmptyLine(std::int32_t location) {
    SourceText line("      ");
    AppendHexText(line, static_cast<std::uint32_t>(location), 6);
    line += ' ';
    return line;
}

ListingWriter::ListingWriter(OutputFile& file) : file_(file), current_(std::make_unique<Batch>()) {
    current_->entries.reserve(kBatchEntries);
    const SignalsBlocked blocked;  // the thread inherits it: the run's signals go to the main thread
    thread_ = std::thread([this] { Run(); });
}

// Run tests stop_ only between batches, so the join waits for a batch already being written.
ListingWriter::~ListingWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        done_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ListingWriter::ThrowFailure() { std::rethrow_exception(failure_); }

// Positions are kept as offsets because the vectors may move as they grow. With 100 characters of
// text stored and lengths 4, 3, 5, 0, textAt is 100 and the text grows to 112.
void ListingWriter::Add(const Entry& entry, const std::uint8_t* bytes, const char* fields) {
    Entry e = entry;
    if (e.byteCount > 0) {
        e.bytesAt = static_cast<std::uint32_t>(current_->bytes.size());
        current_->bytes.insert(current_->bytes.end(), bytes, bytes + e.byteCount);
    }
    const std::size_t textLength = static_cast<std::size_t>(e.length[0]) + e.length[1] + e.length[2] + e.length[3];
    if (textLength > 0) {
        e.textAt = static_cast<std::uint32_t>(current_->text.size());
        current_->text.insert(current_->text.end(), fields, fields + textLength);
    }
    current_->entries.push_back(e);
    if (current_->entries.size() < kBatchEntries) return;
    std::unique_lock<std::mutex> lock(mutex_);
    Hand(lock);
}

// Queues the current batch (lock held), waiting while the queue is full,
// and takes a spare one.
void ListingWriter::Hand(std::unique_lock<std::mutex>& lock) {
    // The failure test keeps the caller from waiting forever for a thread that has ended. It comes
    // before the move, so current_ stays valid when this throws, and failure_ stays set for later
    // calls.
    changed_.wait(lock, [this] { return queue_.size() < kMaxQueued || failure_; });
    if (failure_) ThrowFailure();
    queue_.push_back(std::move(current_));
    if (!spare_.empty()) {
        current_ = std::move(spare_.back());
        spare_.pop_back();
    } else {
        current_ = std::make_unique<Batch>();
        current_->entries.reserve(kBatchEntries);
    }
    changed_.notify_all();
}

void ListingWriter::Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!current_->entries.empty()) Hand(lock);
    done_ = true;
    changed_.notify_all();
    // An empty queue is not enough: the last batch leaves it before being written, and busy_
    // covers that gap.
    changed_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) ThrowFailure();
}

void ListingWriter::Write(const Batch& batch) {
    for (const Entry& e : batch.entries) {
        SourceText line;
        if (e.emptyLine) {
            line = EmptyLine(e.location);
        } else {
            const char* p = batch.text.data() + e.textAt;
            const std::string_view label(p, e.length[0]);
            p += e.length[0];
            const std::string_view mnemonic(p, e.length[1]);
            p += e.length[1];
            const std::string_view operand(p, e.length[2]);
            p += e.length[2];
            const std::string_view comment(p, e.length[3]);
            line = StatementLine(e.number, e.location, batch.bytes.data() + e.bytesAt, e.byteCount, label, mnemonic,
                                 operand, comment);
        }
        file_.WriteLine(line.view());
    }
}

void ListingWriter::Run() {
    // Old contents to drop, had the file any (a staged output has none).
    try {
        file_.TruncateNow();
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        failure_ = std::current_exception();
        changed_.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || !queue_.empty() || done_; });
        // stop_ leaves queued batches behind, while done_ lets them all be written first.
        if (stop_ || (queue_.empty() && done_)) return;
        std::unique_ptr<Batch> batch = std::move(queue_.front());
        queue_.erase(queue_.begin());
        // Set under the same lock as the removal, so that Finish never sees an empty queue with
        // the batch unaccounted for.
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            Write(*batch);
        } catch (...) {
            failure = std::current_exception();
        }
        // Clearing keeps the vectors' capacity for the next use.
        batch->entries.clear();
        batch->bytes.clear();
        batch->text.clear();
        lock.lock();
        busy_ = false;
        // A spare batch only saves an allocation: without room for it, it goes.
        try {
            spare_.push_back(std::move(batch));
        } catch (const std::bad_alloc&) {}
        if (failure) {
            failure_ = failure;
            changed_.notify_all();
            return;
        }
        changed_.notify_all();
    }
}

}  // namespace koble
