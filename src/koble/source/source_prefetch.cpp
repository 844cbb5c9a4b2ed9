#include "source/source_prefetch.h"

#include <cstdint>
#include <exception>

#include "platform/run_signals.h"
#include "platform/usable_cores.h"
#include "source/prepared_source.h"

namespace koble {

namespace {

// Files are made ahead by at most this many threads (a large one also has
// the workers of its own parts).
constexpr unsigned kMaxPrefetchThreads = 4;

}  // namespace

SourcePrefetch::SourcePrefetch(bool keepRaw, bool keepComments, OperandAnalysis analyzeOperand, FileSystem& fs,
                               std::int64_t smallestAhead)
    : keepRaw_(keepRaw),
      keepComments_(keepComments),
      analyzeOperand_(analyzeOperand),
      fs_(fs),
      smallestAhead_(smallestAhead) {}

SourcePrefetch::~SourcePrefetch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    // The forms made ahead may still have workers that ask for more files:
    // they are let go while this object is whole.
    std::deque<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries.swap(entries_);
    }
    entries.clear();
}

bool SourcePrefetch::SameSettings(bool keepRaw, bool keepComments, OperandAnalysis analyzeOperand) const {
    return keepRaw == keepRaw_ && keepComments == keepComments_ && analyzeOperand == analyzeOperand_;
}

SourcePrefetch::Entry* SourcePrefetch::Find(std::string_view name) {
    for (Entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

void SourcePrefetch::Request(std::string_view name) {
    if (name.empty()) return;
    FileStatus st;
    if (fs_.PathStatus(ResolveDosPath(name, fs_), st) == 0 && st.regular && st.size < smallestAhead_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || Find(name)) return;
    Entry& entry = entries_.emplace_back();
    entry.name = std::string(name);
    // On a single processor a thread only takes turns with the statement loop.
    unsigned limit = UsableCores() - 1;
    if (limit > kMaxPrefetchThreads) limit = kMaxPrefetchThreads;
    if (workers_.size() < limit) {
        try {
            const SignalsBlocked blocked;  // the worker inherits it: the run's signals go to the main thread
            workers_.emplace_back([this] { WorkerLoop(); });
        } catch (const std::exception&) {
            // No thread to be had: the file is read when it is included.
        }
    }
}

void SourcePrefetch::WorkerLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        while (nextQueued_ < entries_.size() && entries_[nextQueued_].state != State::Queued) ++nextQueued_;
        if (stopping_ || nextQueued_ >= entries_.size()) return;
        Entry& entry = entries_[nextQueued_];
        entry.state = State::InWork;
        lock.unlock();
        std::string path;
        FileIdentity identity;
        std::shared_ptr<const PreparedSource> prepared;
        // Nothing may escape the thread (out of memory neither): a file not
        // made ahead is read where it is included.
        try {
            const std::string name = entry.name;
            const int fd = OpenTextForReading(name, &path, &identity, fs_);
            if (fd >= 0) {
                if (identity.size >= 0 && static_cast<std::uint64_t>(identity.size) > PreparedSource::kMaxSize) {
                    fs_.Close(fd);
                } else {
                    prepared = std::make_shared<const PreparedSource>(ReadAndClose(fd, name, fs_), identity, keepRaw_,
                                                                      keepComments_, analyzeOperand_, this);
                }
            }
        } catch (...) {
            // A file that cannot be read fails where it is included, as when nothing was made ahead.
            prepared.reset();
        }
        lock.lock();
        entry.path = std::move(path);
        entry.identity = identity;
        entry.prepared = std::move(prepared);
        entry.state = State::Done;
        done_.notify_all();
    }
}

void SourcePrefetch::Settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (Entry& e : entries_) {
        if (e.state == State::Queued && workers_.empty()) e.state = State::Done;  // nobody to make it
        while (e.state != State::Done) done_.wait(lock);
    }
}

std::shared_ptr<const PreparedSource> SourcePrefetch::Take(std::string_view name, const std::string& path,
                                                           const FileIdentity& identity) {
    std::unique_lock<std::mutex> lock(mutex_);
    Entry* entry = Find(name);
    if (!entry) return nullptr;
    if (entry->state == State::Queued) {
        entry->state = State::Done;  // read by the caller now; nobody makes it ahead any more
        return nullptr;
    }
    while (entry->state != State::Done) done_.wait(lock);
    std::shared_ptr<const PreparedSource> prepared = std::move(entry->prepared);
    entry->prepared.reset();
    if (!prepared || entry->path != path || !(entry->identity == identity)) return nullptr;
    return prepared;
}

}  // namespace koble
