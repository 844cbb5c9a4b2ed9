#include "platform/folder_listing_memo.h"

namespace koble {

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
    listed_.try_emplace(folder, names);
    return true;
}

}  // namespace koble
