// What the run reads from the system: source and binary files, and folders
// listed to match names as DOS did. The file layer reads through this, so a
// test can put a made-up file system under a whole run; a normal run uses
// the kernel's (platform/system_file_system.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace koble {

struct FileStatus {
    bool regular = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
};

// What identifies a file's contents between two looks at it in one run.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
inline FileIdentity IdentityOf(const FileStatus& st) {
    return {st.device, st.inode, st.size, st.modifiedSeconds, st.modifiedNanoseconds};
}

// Every call returns as the system call does: -1 (or false) with errno set.
class FileSystem {
public:
    // Opens path for reading (without waiting for a writer of a named pipe).
    virtual int OpenForReading(const std::string& path) = 0;
    virtual int Status(int handle, FileStatus& status) = 0;
    virtual long Read(int handle, void* data, std::size_t size) = 0;
    virtual int Seek(int handle, std::int64_t offset) = 0;
    virtual void Close(int handle) = 0;
    // True when something (a link included) is there.
    virtual bool Exists(const std::string& path) = 0;
    // The names in a folder ("" is the current one).
    virtual bool ListFolder(const std::string& folder, std::vector<std::string>& names) = 0;
    // The status of the file path leads to (links followed), as Status after
    // an open would give it; by default by such an open.
    virtual int PathStatus(const std::string& path, FileStatus& status) {
        const int handle = OpenForReading(path);
        if (handle < 0) return -1;
        const int result = Status(handle, status);
        Close(handle);
        return result;
    }
    // True for the kernel's file system (and what stands for it): only then
    // are names compared with what other system calls see, and only then may
    // several threads read at once.
    virtual bool IsTheKernels() const { return false; }

protected:
    ~FileSystem() = default;
};

}  // namespace koble
