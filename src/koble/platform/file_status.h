// What the driver asks the system about a name before it writes anything:
// whether it is a folder, a character device or a terminal, and which file
// it is stored as (so that two names of one file are seen to be one).
#pragma once

#include <cstdint>
#include <string>

namespace koble {

struct FileLocation {
    bool known = false;  // the name exists and could be looked at
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool SameAs(const FileLocation& other) const {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

// The file a name leads to (links followed); unknown when it does not exist.
FileLocation LocationOf(const std::string& path);
// The name itself (not a link's target) is a character device.
bool IsCharacterDevice(const std::string& path);
// The name leads to a folder.
bool IsFolder(const std::string& path);
// The descriptor is a terminal; standard error is.
bool IsTerminal(int descriptor);
bool StandardErrorIsTerminal();

}  // namespace koble
