// The DOS file layer: every text file read, every named file opened and every
// output file written by the assembler goes through here (the files read
// through a FileSystem, the kernel's unless a run names another), so that sources
// written for MS-DOS (CRLF line ends, Ctrl-Z, backslashes, names in any case)
// behave as they did, and every failing file operation ends the run cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_sink.h"
#include "core/run_error.h"
#include "core/source_text.h"
#include "platform/system_file_system.h"

namespace koble {

// Backslashes become slashes; when the path does not exist as written, each
// component is matched case-insensitively (first match in byte order wins).
// Returns the path to use (the converted path when nothing matches).
std::string ResolveDosPath(std::string_view name, FileSystem& fs = SystemFileSystem());

// True when name (after ResolveDosPath) is a regular file that can be opened
// for reading. A folder counts as a file that cannot be opened.
bool CanOpenForReading(std::string_view name, FileSystem& fs = SystemFileSystem());

// Opens name (after ResolveDosPath) for reading when it is a regular file;
// returns the descriptor, or -1 when it cannot be opened. resolvedPath and
// identity (optional) receive the path used and the file's identity.
int OpenTextForReading(std::string_view name, std::string* resolvedPath, FileIdentity* identity,
                       FileSystem& fs = SystemFileSystem());
// A file's bytes as read, and what keeps them.
struct FileContents {
    FileContents() = default;
    FileContents(std::shared_ptr<const void> keeper, std::string_view bytes)
        : keeper(std::move(keeper)), bytes(bytes) {}
    FileContents(std::shared_ptr<const std::string> text)  // NOLINT: a text held in a string is contents too
        : bytes(text ? std::string_view(*text) : std::string_view()) {
        keeper = std::move(text);
    }
    std::shared_ptr<const void> keeper;
    std::string_view bytes;
};

// Reads the whole open file and closes it; a read error ends the run (FailIo).
// The bytes are read into memory that is not cleared first (and, for a
// large file, mapped in huge pages), so each page is touched once.
FileContents ReadAndClose(int fd, std::string_view name, FileSystem& fs = SystemFileSystem());

// The DOS text-file rules. The text of a file is its contents up to the
// first Ctrl-Z. A line ends at an LF, a CR just before the LF is dropped,
// and a line longer than 255 characters keeps its first 255 characters.
std::string_view DosText(std::string_view contents);
struct DosLine {
    std::string_view text;  // the line as read (at most 255 characters)
    std::size_t next;       // where the next line begins
};
// The line of text that begins at pos (below end, which is the end of the
// text or follows an LF).
DosLine ReadDosLine(std::string_view text, std::size_t pos, std::size_t end);

class OutputTransaction;  // platform/output_transaction.h
class StagedFile;         // platform/staged_file.h

// Buffered output file, written under a temporary name beside its final
// name (platform/staged_file.h). Close renames it over the final name, or,
// within a run's transaction, hands it to the transaction, which decides at
// the end of the run. A file destroyed before that is removed, so that no
// half-written file is ever left in place of the last good one.
class OutputFile final : public OutputSink {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Creates the file (its temporary). truncateLater is kept for the
    // listing thread's sake: a new temporary has no old contents to drop,
    // so TruncateNow has nothing to do.
    void Create(std::string_view name, bool truncateLater = false, OutputTransaction* transaction = nullptr);
    void TruncateNow();
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const void* data, std::size_t size) override;
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Writes text and an LF.
    void WriteLine(std::string_view text) override;
    void Close();
    const std::string& Name() const { return name_; }

private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 16;
    void Flush();
    void WriteOut(const unsigned char* data, std::size_t size);
    int fd_ = -1;
    std::string name_;
    std::string path_;
    std::unique_ptr<unsigned char[]> buffer_;  // kBufferSize bytes while open
    std::shared_ptr<StagedFile> staged_;
    OutputTransaction* transaction_ = nullptr;
    bool truncatePending_ = false;
    std::size_t used_ = 0;
};

// Reads a whole byte file; returns false when it cannot be opened (a folder
// included). A read error after opening ends the run with FailIo.
bool ReadByteFile(std::string_view name, std::vector<unsigned char>& contents);

// Opened byte file read in blocks (INCBIN, the ROM image copy).
class InputByteFile {
public:
    InputByteFile() = default;
    InputByteFile(const InputByteFile&) = delete;
    InputByteFile& operator=(const InputByteFile&) = delete;
    ~InputByteFile() { Close(); }
    bool Open(std::string_view name, FileSystem& fs = SystemFileSystem());
    std::int64_t Size() const { return size_; }
    // The file as it was opened, and whether it is still so.
    const FileIdentity& Identity() const { return identity_; }
    bool Unchanged();
    // Reads up to size bytes; returns how many were read (0 at the end).
    std::size_t Read(void* data, std::size_t size);
    void Seek(std::int64_t offset);
    void Close();

private:
    FileSystem* fs_ = nullptr;
    int fd_ = -1;
    std::int64_t size_ = 0;
    FileIdentity identity_;
    std::string name_;
};

// The output name for a derived file: backslashes become slashes and the
// folder part is resolved like an input name.
std::string OutputPath(std::string_view name);

}  // namespace koble
