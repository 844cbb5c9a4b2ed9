// A file system held in memory, for whole runs whose inputs a real folder
// could not give: names that differ only in case, read failures after the
// open, files that change between two opens.
#pragma once

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/file_system.h"

namespace koble_test {

class FakeFileSystem final : public koble::FileSystem {
public:
    struct File {
        std::string contents;
        // Reads fail with this errno once this many bytes were read (-1: never).
        long failAfter = -1;
        int failWith = EIO;
        std::int64_t modified = 1;
    };

    // Called as a file is opened (with its count of opens so far, this one
    // included) and before each read from it, so that a test can change
    // files in the middle of a run.
    std::function<void(const std::string& path, int opens)> onOpen;
    std::function<void(const std::string& path)> onRead;

    // path without a leading "./"; folders exist as far as files lie in them.
    void Add(const std::string& path, const std::string& contents) { files_[path].contents = contents; }
    File& At(const std::string& path) { return files_[path]; }
    int Opens(const std::string& path) const {
        auto it = opens_.find(path);
        return it == opens_.end() ? 0 : it->second;
    }
    std::size_t OpenHandles() const { return handles_.size(); }
    // Every open and existence check whose path holds part, found or not.
    int Lookups(const std::string& part) const {
        int n = 0;
        for (const auto& [path, count] : asked_)
            if (path.find(part) != std::string::npos) n += count;
        return n;
    }
    int Listings(const std::string& folder) const {
        auto it = listings_.find(Clean(folder));
        return it == listings_.end() ? 0 : it->second;
    }

    int OpenForReading(const std::string& path) override {
        ++asked_[path];
        auto it = files_.find(Clean(path));
        if (it == files_.end()) {
            errno = IsFolder(Clean(path)) ? EISDIR : ENOENT;
            return IsFolder(Clean(path)) ? Handle(nullptr, path) : -1;
        }
        const int opens = ++opens_[it->first];
        if (onOpen) onOpen(it->first, opens);
        return Handle(&it->second, it->first);
    }
    int Status(int handle, koble::FileStatus& status) override {
        Open* open = Find(handle);
        if (!open) return Fail(EBADF);
        status = {};
        status.regular = open->file != nullptr;
        status.device = 7;
        status.inode = open->file ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(open->file)) : 1;
        status.size = open->file ? static_cast<std::int64_t>(open->file->contents.size()) : 0;
        status.modifiedSeconds = open->file ? open->file->modified : 0;
        return 0;
    }
    long Read(int handle, void* data, std::size_t size) override {
        Open* open = Find(handle);
        if (!open || !open->file) return Fail(EBADF);
        if (onRead) onRead(open->path);
        const File& f = *open->file;
        if (f.failAfter >= 0 && open->at >= static_cast<std::size_t>(f.failAfter)) return Fail(f.failWith);
        std::size_t n = open->at < f.contents.size() ? f.contents.size() - open->at : 0;
        if (n > size) n = size;
        if (f.failAfter >= 0 && open->at + n > static_cast<std::size_t>(f.failAfter))
            n = static_cast<std::size_t>(f.failAfter) - open->at;
        if (n) std::memcpy(data, f.contents.data() + open->at, n);
        open->at += n;
        return static_cast<long>(n);
    }
    int Seek(int handle, std::int64_t offset) override {
        Open* open = Find(handle);
        if (!open || offset < 0) return Fail(EINVAL);
        open->at = static_cast<std::size_t>(offset);
        return 0;
    }
    void Close(int handle) override { handles_.erase(handle); }
    bool Exists(const std::string& path) override {
        ++asked_[path];
        const std::string p = Clean(path);
        return files_.count(p) || IsFolder(p);
    }
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override {
        std::string prefix = Clean(folder);
        ++listings_[prefix];
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        if (!prefix.empty() && !IsFolder(prefix.substr(0, prefix.size() - 1))) return Fail(ENOENT) == 0;
        names = {".", ".."};
        for (const auto& [path, file] : files_) {
            if (path.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = path.substr(prefix.size());
            const std::string name = rest.substr(0, rest.find('/'));
            if (names.back() != name) names.push_back(name);
        }
        return true;
    }

private:
    struct Open {
        File* file;  // null: a folder
        std::string path;
        std::size_t at = 0;
    };
    static std::string Clean(std::string path) {
        while (path.compare(0, 2, "./") == 0) path.erase(0, 2);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path == "." ? std::string() : path;
    }
    bool IsFolder(const std::string& path) const {
        if (path.empty()) return true;
        const std::string prefix = path + '/';
        auto it = files_.lower_bound(prefix);
        return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
    }
    int Handle(File* file, const std::string& path) {
        const int handle = next_++;
        handles_[handle] = Open{file, path};
        return handle;
    }
    Open* Find(int handle) {
        auto it = handles_.find(handle);
        return it == handles_.end() ? nullptr : &it->second;
    }
    static int Fail(int err) {
        errno = err;
        return -1;
    }

    std::map<std::string, File> files_;
    std::map<std::string, int> opens_;
    std::map<std::string, int> listings_;
    std::map<std::string, int> asked_;
    std::map<int, Open> handles_;
    // Numbers are not used again, so a closed handle is no longer found instead of reaching
    // another file.
    int next_ = 100;
};

}  // namespace koble_test
