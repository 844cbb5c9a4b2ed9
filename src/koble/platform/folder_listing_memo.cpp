/*
 * Keeps folder listings and the identities of opened regular files, each under its own mutex;
 * calls to the file system underneath run with neither held.
 */
#include "platform/folder_listing_memo.h"

#include <algorithm>

namespace koble {

int FolderListingMemo::Status(int handle, FileStatus& status) {
    const int result = fs_.Status(handle, status);
    if (result != 0 || !status.regular) return result;
    const OpenedFile file{status.device, status.inode};
    std::lock_guard<std::mutex> lock(openedMutex_);
    // A file reached by two names has one device and inode, so it is recorded once.
    if (std::find(opened_.begin(), opened_.end(), file) == opened_.end()) opened_.push_back(file);
    return result;
}

std::vector<FolderListingMemo::OpenedFile> FolderListingMemo::FilesOpened() const {
    std::lock_guard<std::mutex> lock(openedMutex_);
    return opened_;
}

bool FolderListingMemo::ListFolder(const std::string& folder, std::vector<std::string>& names) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = listed_.find(folder);
        if (it != listed_.end()) {
            names = it->second;
            return true;
        }
    }
    // Listed outside the lock; two threads listing one folder at once keep the first.
    if (!fs_.ListFolder(folder, names)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry stored meanwhile by another thread stays, though this call still returns its own
    // listing.
    listed_.try_emplace(folder, names);
    return true;
}

}  // namespace koble
