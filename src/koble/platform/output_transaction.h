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

    // Every output handed over so far (the run checks their names).
    std::vector<const StagedFile*> Outputs() const;

    // Renames the completed outputs over their final names in the order
    // they were completed, the one shown as last after all others (the
    // ErrorListing: once it is new, every other output is). All or none:
    // every final name is checked first (FailIo "rename" naming the one that
    // cannot be replaced), and when a rename still fails, the outputs
    // already renamed get their earlier files back before the FailIo. Once
    // the first rename is made, a handled signal no longer ends the run.
    void CommitAll(std::string_view last = {});
    // The same for the output shown as name alone; every other is removed.
    void CommitOnly(std::string_view name);

private:
    void Replace(const std::vector<StagedFile*>& order);

    std::vector<std::shared_ptr<StagedFile>> completed_;
};

}  // namespace koble
