/*
 * Presents the texts of documents as readable files and hands everything else to the system's file
 * system. A path is looked up in its absolute form; a match yields a handle from a separate high
 * range, and that range alone decides later who serves Status, Read, Seek and Close. The mutex
 * guards the table of open handles, whereas the documents are read without it and so must not
 * change while this object is in use.
 */
#include "lsp/overlay_file_system.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/system_file_system.h"

namespace koble {

namespace {

// Documents get a device of their own, so that their identities never meet a disk file's.
constexpr std::uint64_t kDocumentDevice = 0xD0C0000000000000ULL;

// Handles of documents lie above what the kernel hands out in practice.
bool IsDocumentHandle(int handle) { return handle >= (1 << 24); }

}  // namespace

OverlayFileSystem::OverlayFileSystem(DocumentTexts documents) : documents_(std::move(documents)) {}

// Works on the text of the path alone, so symbolic links are not resolved and the file need not
// exist: "/a/b/../c/" becomes "/a/c". If the current folder cannot be had, a relative path stays
// relative.
std::string OverlayFileSystem::Absolute(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path p(path);
    if (!p.is_absolute()) {
        const fs::path here = fs::current_path(error);
        if (error) return fs::path(path).lexically_normal().string();
        p = here / p;
    }
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The result points into documents_. The output path is left untouched on the early return, and is
// filled even when no document matches.
const DocumentTexts::Text* OverlayFileSystem::Find(const std::string& path, std::string* absolute) const {
    if (documents_.byPath.empty() || path.empty()) return nullptr;
    const std::string whole = Absolute(path);
    if (absolute) *absolute = whole;
    const auto it = documents_.byPath.find(whole);
    return it == documents_.byPath.end() ? nullptr : &it->second;
}

int OverlayFileSystem::OpenForReading(const std::string& path) {
    std::string whole;
    const DocumentTexts::Text* text = Find(path, &whole);
    if (!text) return SystemFileSystem().OpenForReading(path);
    std::lock_guard<std::mutex> lock(mutex_);
    // Every opening gets its own number and read position, so one document can be read twice at
    // once. The counter has to start within the range IsDocumentHandle accepts.
    const int handle = nextHandle_++;
    open_[handle] = OpenDocument{text, std::hash<std::string>{}(whole), 0};
    return handle;
}

int OverlayFileSystem::Status(int handle, FileStatus& status) {
    if (!IsDocumentHandle(handle)) return SystemFileSystem().Status(handle, status);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end()) {
        errno = EBADF;
        return -1;
    }
    status = {};
    status.regular = true;
    status.device = kDocumentDevice;
    // Taken from the hash of the absolute path, so repeated openings of one document show the same
    // identity.
    status.inode = it->second.inode;
    status.size = static_cast<std::int64_t>(it->second.text->contents->size());
    // The document's version serves as its modification time, so a changed version shows as a
    // changed file.
    status.modifiedSeconds = it->second.text->version;
    return 0;
}

long OverlayFileSystem::Read(int handle, void* data, std::size_t size) {
    if (!IsDocumentHandle(handle)) return SystemFileSystem().Read(handle, data, size);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end()) {
        errno = EBADF;
        return -1;
    }
    const std::string& text = *it->second.text->contents;
    std::size_t& at = it->second.at;
    // A position at or past the end gives 0 bytes. With 10 bytes of text, position 7 and size 8,
    // this call copies 3 and the next returns 0.
    std::size_t n = at < text.size() ? text.size() - at : 0;
    if (n > size) n = size;
    if (n) std::memcpy(data, text.data() + at, n);
    at += n;
    return static_cast<long>(n);
}

// An offset beyond the text is accepted and makes the next read return 0; a refused call leaves
// the position as it was.
int OverlayFileSystem::Seek(int handle, std::int64_t offset) {
    if (!IsDocumentHandle(handle)) return SystemFileSystem().Seek(handle, offset);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = open_.find(handle);
    if (it == open_.end() || offset < 0) {
        errno = it == open_.end() ? EBADF : EINVAL;
        return -1;
    }
    it->second.at = static_cast<std::size_t>(offset);
    return 0;
}

void OverlayFileSystem::Close(int handle) {
    if (!IsDocumentHandle(handle)) return SystemFileSystem().Close(handle);
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(handle);
}

bool OverlayFileSystem::Exists(const std::string& path) {
    return Find(path) != nullptr || SystemFileSystem().Exists(path);
}

bool OverlayFileSystem::ListFolder(const std::string& folder, std::vector<std::string>& names) {
    // The disk's names come first, and documents are then added to them. A folder that cannot be
    // listed still succeeds if a document lies in it.
    const bool listed = SystemFileSystem().ListFolder(folder, names);
    // A document not saved yet is there for the run all the same.
    const std::string whole = Absolute(folder.empty() ? std::string(".") : folder);
    bool any = false;
    for (const auto& [path, text] : documents_.byPath) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) continue;
        // For "/a" the only slash is at 0 and the parent must be "/", not an empty string.
        const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        // Only direct children count; documents in deeper folders are passed over.
        if (parent != whole) continue;
        const std::string name = path.substr(slash + 1);
        // A document that is also on disk is already among the names and must not appear twice.
        bool known = false;
        for (const std::string& n : names) known = known || n == name;
        if (!known) names.push_back(name);
        any = true;
    }
    return listed || any;
}

int OverlayFileSystem::PathStatus(const std::string& path, FileStatus& status) {
    if (!Find(path)) return SystemFileSystem().PathStatus(path, status);
    // The qualified name calls the base class's version directly; an unqualified call would come
    // back here without end.
    return FileSystem::PathStatus(path, status);
}

}  // namespace koble
