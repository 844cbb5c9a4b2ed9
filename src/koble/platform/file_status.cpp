/*
 * Each question is answered by one system call, and a failed call gives the negative answer, so a
 * missing name and one that cannot be examined look alike.
 */
#include "platform/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

namespace koble {

FileLocation LocationOf(const std::string& path) {
    struct stat st {};
    // The default location has known false, so SameAs is false even between two failed lookups.
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool IsCharacterDevice(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsTerminal(int descriptor) { return ::isatty(descriptor) == 1; }

bool StandardErrorIsTerminal() { return IsTerminal(STDERR_FILENO); }

}  // namespace koble
