/*
 * Carries the file layer's calls to the kernel as plain POSIX calls on descriptors. A caller opens
 * a path, passes the returned handle to the status, read and seek calls, and closes it at the end.
 * The object remembers nothing between calls: the descriptor and its file offset are the only
 * state. A failure comes back as -1 or false, with the reason left in errno.
 */
#include "platform/system_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace koble {

namespace {

void Fill(const struct stat& st, FileStatus& status) {
    status.regular = S_ISREG(st.st_mode);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.size = st.st_size;
    status.modifiedSeconds = st.st_mtim.tv_sec;
    status.modifiedNanoseconds = st.st_mtim.tv_nsec;
}

class KernelFileSystem final : public FileSystem {
public:
    int OpenForReading(const std::string& path) override {
        // O_NONBLOCK keeps the open of a named pipe from waiting for a
        // writer; it does not change how a regular file is read.
        return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    int Status(int handle, FileStatus& status) override {
        struct stat st {};
        if (::fstat(handle, &st) != 0) return -1;
        Fill(st, status);
        return 0;
    }
    long Read(int handle, void* data, std::size_t size) override {
        // A signal that arrives before any byte was read gives EINTR, and the read is tried again;
        // other errors return as -1. A short count is passed on as it is, so the caller must not
        // take it for the end of the file.
        for (;;) {
            const ssize_t n = ::read(handle, data, size);
            if (n >= 0 || errno != EINTR) return static_cast<long>(n);
        }
    }
    int Seek(int handle, std::int64_t offset) override { return ::lseek(handle, offset, SEEK_SET) < 0 ? -1 : 0; }
    void Close(int handle) override { ::close(handle); }
    bool Exists(const std::string& path) override {
        struct stat st {};
        // lstat does not follow a symbolic link, so a dangling link exists here although
        // PathStatus, which follows it, fails.
        return ::lstat(path.c_str(), &st) == 0;
    }
    int PathStatus(const std::string& path, FileStatus& status) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return -1;
        Fill(st, status);
        return 0;
    }
    bool IsTheKernels() const override { return true; }
    bool ListFolder(const std::string& folder, std::vector<std::string>& names) override {
        // opendir refuses an empty name, hence "." for the current folder. When it fails, names
        // keeps its old contents; otherwise they are replaced, "." and ".." included, in no
        // particular order.
        DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
        if (!d) return false;
        names.clear();
        while (struct dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
        ::closedir(d);
        return true;
    }
};

}  // namespace

FileSystem& SystemFileSystem() {
    static KernelFileSystem system;
    return system;
}

}  // namespace koble
