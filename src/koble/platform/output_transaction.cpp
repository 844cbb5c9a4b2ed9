#include "platform/output_transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "core/run_error.h"

#include "platform/run_signals.h"
#include "platform/staged_file.h"

namespace koble {

namespace {

// The folders of the outputs, locked (flock) while the run replaces its
// outputs there, so that two runs with one base name take turns and never
// leave outputs of one beside outputs of the other. Each folder is locked
// once, all in one order, so that two runs never wait for each other.
class FolderLocks {
public:
    explicit FolderLocks(const std::vector<StagedFile*>& files) {
        for (const StagedFile* file : files) {
            if (file->IsDevice()) continue;
            const std::string& path = file->FinalPath();
            const std::size_t slash = path.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) continue;  // a folder that cannot be read is replaced in without a lock
            struct stat st {};
            if (::fstat(fd, &st) != 0 || std::any_of(held_.begin(), held_.end(), [&](const Held& h) {
                    return h.device == st.st_dev && h.inode == st.st_ino;
                })) {
                ::close(fd);
                continue;
            }
            held_.push_back({st.st_dev, st.st_ino, fd});
        }
        std::sort(held_.begin(), held_.end(), [](const Held& a, const Held& b) {
            return std::tie(a.device, a.inode) < std::tie(b.device, b.inode);
        });
        for (const Held& h : held_) ::flock(h.fd, LOCK_EX);
    }
    ~FolderLocks() {
        for (const Held& h : held_) ::close(h.fd);
    }
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

private:
    struct Held {
        dev_t device;
        ino_t inode;
        int fd;
    };
    std::vector<Held> held_;
};

}  // namespace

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
    // Taken before the signals wait: a run kept waiting for another can
    // still be stopped, and then replaces nothing.
    FolderLocks locks(order);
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
