// The file system a language-server run reads: the editor's text for every
// open document (saved or not), the disk for everything else. Documents are
// keyed by their absolute path; relative names are taken from the current
// folder as the kernel takes them, so a run sees the same names the command
// line would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_system.h"

namespace koble {

// The text of the open documents at one moment, by absolute path.
struct DocumentTexts {
    struct Text {
        std::shared_ptr<const std::string> contents;
        std::int64_t version = 0;
    };
    std::map<std::string, Text> byPath;
};

class OverlayFileSystem final : public FileSystem {
public:
    explicit OverlayFileSystem(DocumentTexts documents);

    int OpenForReading(const std::string& path) override;
    int Status(int handle, FileStatus& status) override;
    long Read(int handle, void* data, std::size_t size) override;
    int Seek(int handle, std::int64_t offset) override;
    void Close(int handle) override;
    bool Exists(const std::string& path) override;
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override;
    int PathStatus(const std::string& path, FileStatus& status) override;
    // It stands for the kernel's: the names are the kernel's, and it bears
    // being read from several threads.
    bool IsTheKernels() const override { return true; }

    // The absolute, lexically normal form of path.
    static std::string Absolute(const std::string& path);

private:
    struct OpenDocument {
        const DocumentTexts::Text* text;
        std::uint64_t inode;
        std::size_t at = 0;
    };
    const DocumentTexts::Text* Find(const std::string& path, std::string* absolute = nullptr) const;

    DocumentTexts documents_;
    std::mutex mutex_;
    std::unordered_map<int, OpenDocument> open_;
    int nextHandle_ = 1 << 24;
};

}  // namespace koble
