#include "platform/output_transaction.h"

#include <utility>

#include "core/run_error.h"

#include "platform/run_signals.h"
#include "platform/staged_file.h"

namespace koble {

OutputTransaction::OutputTransaction() = default;

OutputTransaction::~OutputTransaction() {
    for (auto& file : completed_) file->Discard();
}

void OutputTransaction::Add(std::shared_ptr<StagedFile> file) {
    for (auto& earlier : completed_)
        if (earlier->FinalPath() == file->FinalPath()) {
            earlier->Discard();
            earlier = std::move(file);
            return;
        }
    completed_.push_back(std::move(file));
}

const StagedFile* OutputTransaction::Find(std::string_view displayName) const {
    for (const auto& file : completed_)
        if (file->DisplayName() == displayName && file->Descriptor() >= 0 && !file->IsDevice()) return file.get();
    return nullptr;
}

std::vector<const StagedFile*> OutputTransaction::Outputs() const {
    std::vector<const StagedFile*> outputs;
    for (const auto& file : completed_) outputs.push_back(file.get());
    return outputs;
}

void OutputTransaction::CommitAll(std::string_view last) {
    std::vector<StagedFile*> order;
    StagedFile* lastFile = nullptr;
    for (auto& file : completed_) {
        if (!last.empty() && file->DisplayName() == last)
            lastFile = file.get();
        else
            order.push_back(file.get());
    }
    if (lastFile) order.push_back(lastFile);
    Replace(order);
}

void OutputTransaction::CommitOnly(std::string_view name) {
    std::vector<StagedFile*> order;
    for (auto& file : completed_) {
        if (file->DisplayName() == name)
            order.push_back(file.get());
        else
            file->Discard();
    }
    Replace(order);
}

void OutputTransaction::Replace(const std::vector<StagedFile*>& order) {
    SignalsBlocked blocked;
    for (StagedFile* file : order) file->Close();
    for (StagedFile* file : order)
        if (const int err = file->CheckReplaceable(); err != 0) FailIo("rename", file->DisplayName(), err);
    // From the first replacement on, a signal no longer ends the run: what
    // the run reports must be what it leaves.
    BeginReplacing();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (const int err = order[i]->Replace(); err != 0) {
            for (std::size_t done = i; done > 0; --done) order[done - 1]->PutBack();
            FailIo("rename", order[i]->DisplayName(), err);
        }
    }
    for (StagedFile* file : order) file->DropEarlier();
}

}  // namespace koble
