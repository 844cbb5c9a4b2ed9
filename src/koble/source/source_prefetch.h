// Source files named by INCSRC statements, read and prepared ahead by
// threads of their own while the statement loop is still on the lines before.
//
// A prepared form made ahead is only a guess: the statement loop opens the
// file itself all the same, and takes the form made ahead only when it came
// from the same path and the file's identity is still the same. Anything
// else (a file missing, changed, named another way, never included) is read
// as if nothing had been made ahead, so the results never depend on it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/statement.h"
#include "platform/dos_files.h"

namespace koble {

class PreparedSource;

class SourcePrefetch {
public:
    // The preparation settings of the run (as OpenPreparedSource uses them).
    // fs is read from the prefetch threads, so it must bear that (the
    // kernel's does).
    // A file smaller than this is prepared sooner than a thread is
    // started: it is not made ahead, and is read when it is included.
    static constexpr std::int64_t kWorthAThread = 32 * 1024;

    SourcePrefetch(bool keepRaw, bool keepComments, OperandAnalysis analyzeOperand, FileSystem& fs = SystemFileSystem(),
                   std::int64_t smallestAhead = kWorthAThread);
    ~SourcePrefetch();
    SourcePrefetch(const SourcePrefetch&) = delete;
    SourcePrefetch& operator=(const SourcePrefetch&) = delete;

    bool SameSettings(bool keepRaw, bool keepComments, OperandAnalysis analyzeOperand) const;
    // Asks for name (an INCSRC operand without its quotes) to be prepared
    // ahead; any thread may ask. Names asked for before are ignored.
    void Request(std::string_view name);
    // The form made ahead for name when it was read from path and the file
    // still has identity; waits while it is being made. nullptr otherwise
    // (a request nobody has taken yet is dropped: the caller reads the file).
    std::shared_ptr<const PreparedSource> Take(std::string_view name, const std::string& path,
                                               const FileIdentity& identity);

    // Waits until every request so far is made (or dropped).
    void Settle();

private:
    enum class State { Queued, InWork, Done };
    struct Entry {
        std::string name;
        State state = State::Queued;
        std::string path;
        FileIdentity identity;
        std::shared_ptr<const PreparedSource> prepared;  // null when it could not be made
    };
    void WorkerLoop();
    void Prepare(Entry& entry);
    Entry* Find(std::string_view name);

    const bool keepRaw_;
    const bool keepComments_;
    const OperandAnalysis analyzeOperand_;
    FileSystem& fs_;
    const std::int64_t smallestAhead_;

    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<Entry> entries_;   // every request of the run, in order
    std::size_t nextQueued_ = 0;  // no queued entry comes before it
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace koble
