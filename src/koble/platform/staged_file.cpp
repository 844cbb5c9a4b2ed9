#include "platform/staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "core/run_error.h"
#include "platform/run_signals.h"

namespace koble {

namespace {

// Should the file system not tell its limit, the usual one.
constexpr std::size_t kUsualNameMax = 255;
constexpr int kNameAttempts = 100;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string_view LastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Six letters and digits that differ from run to run and from call to call.
std::string RandomTag(std::uint64_t mix) {
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint64_t x = 0;
    if (::getrandom(&x, sizeof x, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof x)) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        x = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
            (static_cast<std::uint64_t>(::getpid()) << 40);
    }
    x ^= mix * 0x9E3779B97F4A7C15ull;
    std::string tag(6, 'x');
    for (char& c : tag) {
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ull;
        c = kDigits[(x >> 40) % (sizeof kDigits - 1)];
    }
    return tag;
}

}  // namespace

std::string TemporaryNameFor(std::string_view finalPath, std::size_t nameMax, std::string_view tag) {
    const std::string_view name = LastComponent(finalPath);
    const std::string_view folder = finalPath.substr(0, finalPath.size() - name.size());
    const std::size_t suffix = kPartialMarker.size() + tag.size();
    std::size_t keep = name.size();
    if (keep + suffix > nameMax) keep = nameMax > suffix ? nameMax - suffix : 1;
    std::string path(folder);
    path += name.substr(0, keep);
    path += kPartialMarker;
    path += tag;
    return path;
}

namespace {

// The longest name the folder of path takes; 0 when its file system does not tell.
std::size_t NameLimitOf(const std::string& path) {
    const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 0;
}

void CheckNameLength(std::string_view displayName, const std::string& finalPath, std::size_t nameLimit) {
    if ((nameLimit > 0 && LastComponent(finalPath).size() > nameLimit) || finalPath.size() >= PATH_MAX)
        FailIo("create", displayName, ENAMETOOLONG);
}

}  // namespace

void RefuseOverlongName(std::string_view displayName, const std::string& finalPath) {
    CheckNameLength(displayName, finalPath, NameLimitOf(finalPath));
}

StagedFile::StagedFile(std::string displayName, std::string finalPath)
    : displayName_(std::move(displayName)), finalPath_(std::move(finalPath)) {
    const std::size_t limit = NameLimitOf(finalPath_);
    const std::size_t nameMax = limit > 0 ? limit : kUsualNameMax;
    CheckNameLength(displayName_, finalPath_, limit);

    // A character device is no file to replace: renaming over /dev/null
    // would put a regular file in its place. It is written as it is (a link
    // to one is replaced like any other link).
    struct stat target {};
    if (::lstat(finalPath_.c_str(), &target) == 0 && S_ISCHR(target.st_mode)) {
        fd_ = ::open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) FailIo("create", displayName_, errno);
        device_ = true;
        return;
    }

    // What the rename will replace: a folder cannot be, and an existing file
    // that may not be written is refused as opening it would be.
    bool keepMode = false;
    mode_t mode = 0;
    struct stat st {};
    if (::lstat(finalPath_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) FailIo("create", displayName_, EISDIR);
        if (S_ISREG(st.st_mode)) {
            if (::faccessat(AT_FDCWD, finalPath_.c_str(), W_OK, AT_EACCESS) != 0) FailIo("create", displayName_, errno);
            keepMode = true;
            mode = st.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        FailIo("create", displayName_, errno);
    }

    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        temporaryPath_ = TemporaryNameFor(finalPath_, nameMax, RandomTag(static_cast<std::uint64_t>(attempt)));
        // Created and recorded for the signal handler in one step, so that a
        // signal never leaves a temporary it does not know of.
        SignalsBlocked blocked;
        const int fd = ::open(temporaryPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            FailIo("create", displayName_, errno);
        }
        fd_ = fd;
        present_ = true;
        slot_ = RememberTemporary(temporaryPath_.c_str());
    }
    if (fd_ < 0) FailIo("create", displayName_, EEXIST);
    if (slot_ < 0) {
        Discard();
        FailIo("create", displayName_, EMFILE);
    }
    if (keepMode) ::fchmod(fd_, mode);
}

StagedFile::~StagedFile() { Discard(); }

std::uint64_t StagedFile::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) FailIo("size", displayName_, fd_ < 0 ? EBADF : errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t StagedFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
    auto* p = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            FailIo("read", displayName_, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void StagedFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) FailIo("close", displayName_, errno);
}

void StagedFile::Commit() {
    try {
        Close();
    } catch (...) {
        Discard();
        throw;
    }
    if (!present_) return;
    SignalsBlocked blocked;
    const int err = Replace();
    if (err != 0) {
        Discard();
        FailIo("rename", displayName_, err);
    }
    DropEarlier();
}

namespace {

// What statx tells of path without following a last link: false when it
// cannot be told.
bool Attributes(const char* path, int flags, struct statx& st) {
    return ::statx(AT_FDCWD, path, flags, STATX_TYPE | STATX_MODE | STATX_UID, &st) == 0;
}

bool Unchangeable(const struct statx& st) {
    const std::uint64_t locked = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return (st.stx_attributes & st.stx_attributes_mask & locked) != 0;
}

}  // namespace

// The reasons the kernel gives a rename that it can be asked about first:
// no right to change the folder, an append-only or immutable file or
// folder, and another user's file in a sticky folder (/tmp). What only the
// rename itself finds out is undone by the transaction.
int StagedFile::CheckReplaceable() const {
    if (device_ || !present_) return 0;
    const std::string folder = FolderOf(finalPath_);
    struct statx dir {};
    if (!Attributes(folder.c_str(), 0, dir)) return errno;
    if (Unchangeable(dir)) return EPERM;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    struct statx existing {};
    if (!Attributes(finalPath_.c_str(), AT_SYMLINK_NOFOLLOW, existing)) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(existing.stx_mode)) return EISDIR;
    if (Unchangeable(existing)) return EPERM;
    const uid_t user = ::geteuid();
    if ((dir.stx_mode & S_ISVTX) && user != 0 && existing.stx_uid != user && dir.stx_uid != user) return EPERM;
    return 0;
}

// A rename over an existing file makes ext4 start writing the new file's
// data back at once, which costs a small run more than all its work. An
// exchange of the two names is as atomic and costs no writeback; the old
// file then lies under the temporary name until the transaction removes
// it or gives it its name back. Where the file system cannot exchange, the
// earlier file gets a second name first, and the plain rename follows.
int StagedFile::Replace() {
    if (device_ || !present_) return 0;
    struct stat st {};
    const bool existing = ::lstat(finalPath_.c_str(), &st) == 0;
    if (existing && S_ISDIR(st.st_mode)) return EISDIR;
    if (existing) {
        if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_EXCHANGE) == 0) {
            // A folder put there meanwhile: give both names back.
            if (::lstat(temporaryPath_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_EXCHANGE);
                return EISDIR;
            }
            earlier_ = Earlier::Exchanged;
            replaced_ = true;
            return 0;
        }
        // Only a file system that cannot exchange names gets the plain
        // rename; any other reason would fail it the same way.
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    }
    if (existing) {
        const std::size_t limit = NameLimitOf(finalPath_);
        for (int attempt = 0; attempt < kNameAttempts && earlier_ == Earlier::None; ++attempt) {
            asidePath_ = TemporaryNameFor(finalPath_, limit > 0 ? limit : kUsualNameMax,
                                          RandomTag(static_cast<std::uint64_t>(attempt) + 1000));
            if (::link(finalPath_.c_str(), asidePath_.c_str()) == 0)
                earlier_ = Earlier::Linked;
            else if (errno != EEXIST)
                break;
        }
    }
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        const int err = errno;
        if (earlier_ == Earlier::Linked) ::unlink(asidePath_.c_str());
        earlier_ = Earlier::None;
        return err;
    }
    present_ = false;
    replaced_ = true;
    return 0;
}

void StagedFile::PutBack() {
    if (!replaced_) return;
    replaced_ = false;
    switch (earlier_) {
        case Earlier::Exchanged:
            // The new file goes back under the temporary name, and is removed with it.
            ::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_EXCHANGE);
            break;
        case Earlier::Linked:
            ::rename(asidePath_.c_str(), finalPath_.c_str());
            break;
        case Earlier::None:
            // Nothing had the name before the run.
            ::unlink(finalPath_.c_str());
            break;
    }
    earlier_ = Earlier::None;
    Discard();
}

void StagedFile::DropEarlier() {
    if (!replaced_) return;
    if (earlier_ == Earlier::Exchanged) ::unlink(temporaryPath_.c_str());
    if (earlier_ == Earlier::Linked) ::unlink(asidePath_.c_str());
    earlier_ = Earlier::None;
    present_ = false;
    ForgetTemporary(slot_);
    slot_ = -1;
}

void StagedFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!present_ || replaced_) return;
    SignalsBlocked blocked;
    ::unlink(temporaryPath_.c_str());
    present_ = false;
    ForgetTemporary(slot_);
    slot_ = -1;
}

}  // namespace koble
