// The file system of one run, with each folder listed once: matching a name
// as DOS did lists its folder, and a source that includes the same few
// files in every pass would otherwise list the folder each time. Files
// that appear in a folder during the run are not seen by the later
// matches; everything else goes to the file system underneath. It also
// remembers every file the run opened, so that no output replaces one.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace koble {

class FolderListingMemo final : public FileSystem {
public:
    explicit FolderListingMemo(FileSystem& underneath) : fs_(underneath) {}
    FolderListingMemo(const FolderListingMemo&) = delete;
    FolderListingMemo& operator=(const FolderListingMemo&) = delete;
    ~FolderListingMemo() = default;

    int OpenForReading(const std::string& path) override { return fs_.OpenForReading(path); }
    // Every file the run reads has its status taken once it is open.
    int Status(int handle, FileStatus& status) override;
    long Read(int handle, void* data, std::size_t size) override { return fs_.Read(handle, data, size); }
    int Seek(int handle, std::int64_t offset) override { return fs_.Seek(handle, offset); }
    void Close(int handle) override { fs_.Close(handle); }
    bool Exists(const std::string& path) override { return fs_.Exists(path); }
    int PathStatus(const std::string& path, FileStatus& status) override { return fs_.PathStatus(path, status); }
    bool IsTheKernels() const override { return fs_.IsTheKernels(); }
    // The first listing of a folder that could be listed, from then on.
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;

    struct OpenedFile {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const OpenedFile&, const OpenedFile&) = default;
    };
    // The regular files opened so far, each once, in the order first opened.
    std::vector<OpenedFile> FilesOpened() const;

private:
    FileSystem& fs_;
    std::mutex mutex_;  // the preparing threads match names too
    std::map<std::string, std::vector<std::string>, std::less<>> listed_;
    mutable std::mutex openedMutex_;
    std::vector<OpenedFile> opened_;
};

}  // namespace koble
