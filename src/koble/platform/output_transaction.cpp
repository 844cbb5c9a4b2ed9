/*
 * Gathers finished staged files, then commits or discards them; files stay listed after either, so
 * the destructor calls Discard on committed ones too.
 */
#include "platform/output_transaction.h"

#include <utility>

#include "platform/run_signals.h"
#include "platform/staged_file.h"

namespace koble {

OutputTransaction::OutputTransaction() = default;

OutputTransaction::~OutputTransaction() {
    for (auto& file : completed_) file->Discard();
}

void OutputTransaction::Add(std::shared_ptr<StagedFile> file) {
    // Compared by final path, so two display names leading to one path still count as one output.
    for (auto& earlier : completed_)
        if (earlier->FinalPath() == file->FinalPath()) {
            earlier->Discard();
            // The newcomer inherits the earlier file's place in the commit order.
            earlier = std::move(file);
            return;
        }
    completed_.push_back(std::move(file));
}

const StagedFile* OutputTransaction::Find(std::string_view displayName) const {
    for (const auto& file : completed_)
        if (file->DisplayName() == displayName && file->Descriptor() >= 0) return file.get();
    return nullptr;
}

void OutputTransaction::CommitAll(std::string_view last) {
    SignalsBlocked blocked;
    StagedFile* lastFile = nullptr;
    for (auto& file : completed_) {
        if (!last.empty() && file->DisplayName() == last)
            lastFile = file.get();
        else
            file->Commit();
    }
    if (lastFile) lastFile->Commit();
}

void OutputTransaction::CommitOnly(std::string_view name) {
    // Held through the whole loop, so a handled signal waits until both renames and removals are
    // done.
    SignalsBlocked blocked;
    for (auto& file : completed_) {
        if (file->DisplayName() == name)
            file->Commit();
        else
            file->Discard();
    }
}

}  // namespace koble
