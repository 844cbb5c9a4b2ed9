// An output read back as this run wrote it: while the run's transaction
// still holds it under its temporary name, from there (its final name still
// shows the previous run's file); else from the file of that name. The ROM
// images are built from the ObjectFile, and the copier is sent the image,
// this way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace koble {

class OutputTransaction;  // platform/output_transaction.h
class StagedFile;         // platform/staged_file.h

class OutputReader {
public:
    // Opens the output shown as name (FailIo "open" when there is none).
    OutputReader(std::string_view name, const OutputTransaction* outputs);
    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // Reads up to size bytes; how many were read (0 at the end).
    std::size_t Read(void* data, std::size_t size);
    void Seek(std::uint64_t offset);

private:
    std::string name_;
    const StagedFile* written_ = nullptr;
    InputByteFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t at_ = 0;
};

}  // namespace koble
