#include "platform/dos_files.h"

#include "platform/big_buffer.h"
#include "platform/output_transaction.h"
#include "platform/run_signals.h"
#include "platform/staged_file.h"
#include "platform/system_file_system.h"
#include "platform/usable_cores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

namespace koble {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Finds the entry of folder dir whose name equals component ignoring case;
// the first in byte order of the names wins.
bool MatchComponent(FileSystem& fs, const std::string& dir, std::string_view component, std::string& found) {
    std::vector<std::string> names;
    if (!fs.ListFolder(dir, names)) return false;
    bool any = false;
    for (const std::string& entry : names) {
        std::string_view name(entry);
        if (!EqualIgnoringCase(name, component)) continue;
        if (!any || name < std::string_view(found)) found.assign(name);
        any = true;
    }
    return any;
}

std::string Converted(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

std::string ResolveDosPath(std::string_view name, FileSystem& fs) {
    std::string path = Converted(name);
    if (path.empty() || fs.Exists(path)) return path;
    std::string result;
    std::size_t start = 0;
    if (path[0] == '/') {
        result = "/";
        start = 1;
    }
    // While every component so far was taken as written, the whole path as
    // a candidate is the one already known to be missing.
    bool asWritten = true;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        std::size_t end = slash == std::string::npos ? path.size() : slash;
        std::string_view component(path.data() + start, end - start);
        std::string next = result;
        if (component.empty() || component == "." || component == "..") {
            next += component;
        } else {
            std::string candidate = result + std::string(component);
            const bool knownMissing = asWritten && slash == std::string::npos;
            if (!knownMissing && fs.Exists(candidate)) {
                next = candidate;
            } else {
                std::string found;
                if (!MatchComponent(fs, result, component, found)) return path;
                if (found != component) asWritten = false;
                next += found;
            }
        }
        result = next;
        if (slash == std::string::npos) break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

std::string OutputPath(std::string_view name) {
    std::string path = Converted(name);
    std::size_t slash = path.rfind('/');
    std::string folder;
    if (slash != std::string::npos) {
        const std::string dir = path.substr(0, slash);
        folder = dir.empty() ? "/" : ResolveDosPath(dir) + "/";
        path = folder + path.substr(slash + 1);
    }
    // Inputs are matched without regard to case, so an output is too: an
    // existing MAIN.BIN is replaced under its own name rather than getting
    // a main.bin beside it. A folder of the name is left to be refused.
    FileSystem& fs = SystemFileSystem();
    if (path.empty() || fs.Exists(path)) return path;
    std::string found;
    const std::string last = path.substr(folder.size());
    if (last.empty() || !MatchComponent(fs, folder, last, found)) return path;
    struct stat st {};
    if (::lstat((folder + found).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return path;
    return folder + found;
}

namespace {

// Opens a regular file for reading; -1 (errno set) otherwise.
int OpenRegularFile(FileSystem& fs, const std::string& path) {
    int fd = fs.OpenForReading(path);
    if (fd < 0) return -1;
    FileStatus st;
    if (fs.Status(fd, st) != 0 || !st.regular) {
        fs.Close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenTextForReading(std::string_view name, std::string* resolvedPath, FileIdentity* identity, FileSystem& fs) {
    std::string path = ResolveDosPath(name, fs);
    int fd = OpenRegularFile(fs, path);
    if (fd < 0) return -1;
    if (identity) {
        FileStatus st;
        if (fs.Status(fd, st) != 0) {
            int err = errno;
            fs.Close(fd);
            FailIo("open", name, err);
        }
        *identity = IdentityOf(st);
    }
    if (resolvedPath) *resolvedPath = std::move(path);
    return fd;
}

namespace {

// Room for size bytes, not cleared, given back by the pointer's deleter
// (which the shared pointer also calls should its own allocation fail).
std::shared_ptr<char> UnclearedBytes(std::size_t size) {
    char* p = BigBufferAllocator<char>().allocate(size);
    return std::shared_ptr<char>(p, [size](char* q) { BigBufferAllocator<char>().deallocate(q, size); });
}

// A large file of the kernel's is read in pieces side by side: reading
// means faulting in and filling every page of the buffer, which on a large
// source keeps the run from starting for tens of milliseconds. Each piece is
// read with pread, which leaves the file offset alone; the bytes read up to
// the first piece that came short are the file's (it shrank), and a file
// that gave every piece is read on from where they end, as it may have grown.
constexpr std::size_t kPiecedReadFrom = std::size_t{8} << 20;
constexpr unsigned kReadPieces = 4;

std::size_t ReadInPieces(int fd, char* buffer, std::size_t size, std::string_view name) {
    struct Piece {
        std::size_t begin = 0, length = 0, got = 0;
        int error = 0;
    };
    Piece pieces[kReadPieces];
    const std::size_t step = (size / kReadPieces + 4095) & ~std::size_t{4095};
    for (unsigned i = 0; i < kReadPieces; ++i) {
        pieces[i].begin = std::min(size, i * step);
        pieces[i].length = std::min(size, pieces[i].begin + step) - pieces[i].begin;
    }
    const auto readPiece = [fd, buffer](Piece& piece) {
        while (piece.got < piece.length) {
            const ssize_t n = ::pread(fd, buffer + piece.begin + piece.got, piece.length - piece.got,
                                      static_cast<off_t>(piece.begin + piece.got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) piece.error = errno;
            if (n <= 0) return;
            piece.got += static_cast<std::size_t>(n);
        }
    };
    std::vector<std::thread> helpers;
    {
        const SignalsBlocked blocked;  // the helpers inherit it: the run's signals go to the main thread
        for (unsigned i = 1; i < kReadPieces; ++i) {
            try {
                helpers.emplace_back(readPiece, std::ref(pieces[i]));
            } catch (const std::exception&) {
                break;  // no thread to be had: read here
            }
        }
    }
    readPiece(pieces[0]);
    for (std::size_t i = helpers.size() + 1; i < kReadPieces; ++i) readPiece(pieces[i]);
    for (std::thread& t : helpers) t.join();
    std::size_t used = 0;
    for (const Piece& piece : pieces) {
        if (piece.error != 0) FailIo("read", name, piece.error);
        used = piece.begin + piece.got;
        if (piece.got < piece.length) break;
    }
    return used;
}

// A file written to while it was read gives bytes of no one version of it:
// the run stops rather than assemble them. Closes fd.
void CloseUnchanged(int fd, std::string_view name, FileSystem& fs, bool known, const FileStatus& before) {
    FileStatus after;
    const bool same = !known || (fs.Status(fd, after) == 0 && IdentityOf(after) == IdentityOf(before));
    fs.Close(fd);
    if (!same) throw RuntimeIoError("read", std::string(name), "the file changed while it was read");
}

}  // namespace

FileContents ReadAndClose(int fd, std::string_view name, FileSystem& fs) {
    // The size the file has now, and one byte more to see its end at once;
    // a file that grows while it is read gets room twice as large.
    FileStatus st;
    std::size_t capacity = 1 << 16;
    const bool known = fs.Status(fd, st) == 0;
    if (known && st.size > 0) capacity = static_cast<std::size_t>(st.size) + 1;
    std::shared_ptr<char> buffer = UnclearedBytes(capacity);
    std::size_t used = 0;
    if (fs.IsTheKernels() && capacity - 1 >= kPiecedReadFrom && UsableCores() > 1) {
        used = ReadInPieces(fd, buffer.get(), capacity - 1, name);
        // Read on from there: the file may be longer now.
        if (used < capacity - 1 || fs.Seek(fd, static_cast<std::int64_t>(used)) != 0) {
            CloseUnchanged(fd, name, fs, known, st);
            return FileContents(std::move(buffer), std::string_view(buffer.get(), used));
        }
    }
    for (;;) {
        if (used == capacity) {
            std::shared_ptr<char> larger = UnclearedBytes(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), used);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const long n = fs.Read(fd, buffer.get() + used, capacity - used);
        if (n < 0) {
            const int err = errno;
            fs.Close(fd);
            FailIo("read", name, err);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    CloseUnchanged(fd, name, fs, known, st);
    const std::string_view bytes(buffer.get(), used);
    return FileContents(std::move(buffer), bytes);
}

bool CanOpenForReading(std::string_view name, FileSystem& fs) {
    int fd = OpenRegularFile(fs, ResolveDosPath(name, fs));
    if (fd < 0) return false;
    fs.Close(fd);
    return true;
}

std::string_view DosText(std::string_view contents) {
    if (contents.empty()) return contents;
    const void* eof = std::memchr(contents.data(), '\x1A', contents.size());
    if (!eof) return contents;
    return contents.substr(0, static_cast<std::size_t>(static_cast<const char*>(eof) - contents.data()));
}

DosLine ReadDosLine(std::string_view text, std::size_t pos, std::size_t end) {
    const char* p = text.data() + pos;
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - pos));
    std::size_t lineEnd = nl ? static_cast<std::size_t>(nl - text.data()) : end;
    std::size_t textEnd = lineEnd;
    if (nl && textEnd > pos && text[textEnd - 1] == '\r') --textEnd;
    std::size_t length = textEnd - pos;
    if (length > SourceText::kCapacity) length = SourceText::kCapacity;
    return {std::string_view(p, length), nl ? lineEnd + 1 : end};
}

// The staged temporary, when not handed on, is removed with the file.
OutputFile::~OutputFile() = default;

void OutputFile::Create(std::string_view name, bool /*truncateLater*/, OutputTransaction* transaction) {
    if (fd_ >= 0) Close();
    name_ = std::string(name);
    path_ = OutputPath(name);
    fd_ = -1;
    staged_ = std::make_shared<StagedFile>(name_, path_);
    fd_ = staged_->Descriptor();
    transaction_ = transaction;
    truncatePending_ = false;
    // Not zeroed: only what was written is written out, and a small file touches few of its pages.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<unsigned char[]>(kBufferSize);
    used_ = 0;
}

void OutputFile::TruncateNow() {
    if (!truncatePending_ || fd_ < 0) return;
    truncatePending_ = false;
    // As O_TRUNC does: only a regular file is emptied.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) FailIo("create", name_, errno);
    if (S_ISREG(st.st_mode) && ::ftruncate(fd_, 0) != 0) FailIo("create", name_, errno);
}

void OutputFile::WriteOut(const unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            FailIo("write", name_, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void OutputFile::Flush() {
    TruncateNow();
    const std::size_t size = used_;
    used_ = 0;
    WriteOut(buffer_.get(), size);
}

void OutputFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) FailIo("write", name_, EBADF);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (used_ + size > kBufferSize) Flush();
    if (size >= kBufferSize) {
        WriteOut(p, size);
        return;
    }
    if (size) std::memcpy(buffer_.get() + used_, p, size);
    used_ += size;
}

void OutputFile::WriteLine(std::string_view text) {
    if (fd_ >= 0 && used_ + text.size() + 1 <= kBufferSize) {
        if (!text.empty()) std::memcpy(buffer_.get() + used_, text.data(), text.size());
        used_ += text.size();
        buffer_[used_++] = '\n';
        return;
    }
    Write(text.data(), text.size());
    Write("\n", 1);
}

void OutputFile::Close() {
    if (fd_ < 0) return;
    Flush();
    fd_ = -1;
    if (transaction_)
        transaction_->Add(staged_);
    else
        staged_->Commit();
}

bool ReadByteFile(std::string_view name, std::vector<unsigned char>& contents) {
    FileSystem& fs = SystemFileSystem();
    int fd = OpenRegularFile(fs, ResolveDosPath(name, fs));
    if (fd < 0) return false;
    const FileContents read = ReadAndClose(fd, name, fs);
    contents.assign(read.bytes.begin(), read.bytes.end());
    return true;
}

bool InputByteFile::Open(std::string_view name, FileSystem& fs) {
    Close();
    fs_ = &fs;
    name_ = std::string(name);
    fd_ = OpenRegularFile(fs, ResolveDosPath(name, fs));
    if (fd_ < 0) return false;
    FileStatus st;
    if (fs.Status(fd_, st) != 0) FailIo("size", name_, errno);
    size_ = st.size;
    identity_ = IdentityOf(st);
    return true;
}

bool InputByteFile::Unchanged() {
    FileStatus st;
    return fd_ >= 0 && fs_->Status(fd_, st) == 0 && IdentityOf(st) == identity_;
}

std::size_t InputByteFile::Read(void* data, std::size_t size) {
    std::size_t done = 0;
    auto* p = static_cast<unsigned char*>(data);
    while (done < size) {
        long n = fs_->Read(fd_, p + done, size - done);
        if (n < 0) FailIo("read", name_, errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void InputByteFile::Seek(std::int64_t offset) {
    if (fs_->Seek(fd_, offset) < 0) FailIo("seek", name_, errno);
}

void InputByteFile::Close() {
    if (fd_ >= 0) fs_->Close(fd_);
    fd_ = -1;
}

}  // namespace koble
