// An output written under a temporary name in the folder of its final name
// and renamed over that name only when the run has made it completely, so
// that a failed, stopped or killed run never leaves a half-written file in
// place of the last good one. The rename replaces whatever the final name
// was (a symbolic link or a named pipe included) by a regular file; only a
// character device (/dev/null, /dev/full) is written directly, as there is
// nothing to replace it with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace koble {

// What every temporary's name carries after the final name, so that one
// left behind by a killed run tells what it is (game.smc.koble-partial-x7Qa2k).
constexpr std::string_view kPartialMarker = ".koble-partial-";

class StagedFile {
public:
    // Creates the temporary for the output shown as displayName whose final
    // path is finalPath. Fails (FailIo "create", naming the output) when the
    // final name is a folder, an existing file that may not be written, a
    // name longer than the folder's file system allows, or when the
    // temporary cannot be made. An existing regular file's permissions are
    // kept; otherwise the file gets the usual ones (0666 less the umask).
    StagedFile(std::string displayName, std::string finalPath);
    // Removes the temporary unless it was committed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // The descriptor to write to and read back from; -1 after Commit and Discard.
    int Descriptor() const { return fd_; }
    // True when the final name is a character device, written directly.
    bool IsDevice() const { return device_; }
    const std::string& DisplayName() const { return displayName_; }
    const std::string& FinalPath() const { return finalPath_; }

    // The bytes written so far (FailIo "size" when they cannot be told).
    std::uint64_t Size() const;
    // Reads back up to size bytes at offset; how many were read (0 at the end).
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) const;

    // Closes the file and renames it over the final name (FailIo "close" or
    // "rename"; the temporary is then removed).
    void Commit();
    // Closes and removes the temporary.
    void Discard();

    // The steps of Commit, for a transaction that replaces several outputs
    // all or none. Close: FailIo "close". CheckReplaceable: 0, or the errno
    // the replacement would fail with, as far as can be told beforehand.
    // Replace: puts the file in the final name's place, keeping the earlier
    // file aside (0 or the errno; nothing changed then). PutBack gives the
    // final name back to the earlier file; DropEarlier removes it.
    void Close();
    int CheckReplaceable() const;
    int Replace();
    void PutBack();
    void DropEarlier();

private:
    enum class Earlier { None, Exchanged, Linked };

    std::string displayName_;
    std::string finalPath_;
    std::string temporaryPath_;
    std::string asidePath_;  // a link to the earlier file (Earlier::Linked)
    int fd_ = -1;
    int slot_ = -1;         // in the signal handler's table
    bool present_ = false;  // the temporary exists under its name
    bool device_ = false;
    bool replaced_ = false;
    Earlier earlier_ = Earlier::None;
};

// Ends the run (FailIo "create" on displayName, "File name too long") when
// the last part of finalPath is longer than its folder's file system allows
// or the whole path longer than the system takes, so that a run can refuse
// such an output before it writes anything.
void RefuseOverlongName(std::string_view displayName, const std::string& finalPath);

// The temporary's name for a final path: in the same folder, the final
// name (cut so that the whole fits in nameMax characters) followed by
// kPartialMarker and tag.
std::string TemporaryNameFor(std::string_view finalPath, std::size_t nameMax, std::string_view tag);

}  // namespace koble
