// The outputs of one whole run, kept under their temporary names until the
// run decides what it leaves: after a completed run every output is renamed
// over its final name, after a fatal stop only the ErrorListing, and after a
// run-time error or a signal none (the temporaries are removed and every
// earlier output stays as it was).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace koble {

class StagedFile;  // platform/staged_file.h

class OutputTransaction {
public:
    OutputTransaction();
    // Removes the temporaries of every output that was not committed.
    ~OutputTransaction();
    OutputTransaction(const OutputTransaction&) = delete;
    OutputTransaction& operator=(const OutputTransaction&) = delete;

    // An output the run has written completely (it replaces one of the same name).
    void Add(std::shared_ptr<StagedFile> file);
    // The completed output shown under this name, not yet committed; null
    // when there is none (what was written can be read back from it).
    const StagedFile* Find(std::string_view displayName) const;

    // Renames the completed outputs over their final names in the order
    // they were completed, the one shown as last after all others (the
    // ErrorListing: once it is new, every other output is). Handled signals
    // wait until the renames are done.
    void CommitAll(std::string_view last = {});
    // Renames only the output shown as name; every other is removed.
    void CommitOnly(std::string_view name);

private:
    std::vector<std::shared_ptr<StagedFile>> completed_;
};

}  // namespace koble
