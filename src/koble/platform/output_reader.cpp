/*
 * Reads from a staged file the transaction still holds, else from the file opened by name; the
 * constructor chooses once.
 */
#include "platform/output_reader.h"

#include <cerrno>

#include "platform/output_transaction.h"
#include "platform/staged_file.h"

namespace koble {

OutputReader::OutputReader(std::string_view name, const OutputTransaction* outputs) : name_(name) {
    // Borrowed pointer: the transaction must keep the file while this reader uses it.
    if (outputs) written_ = outputs->Find(name_);
    if (written_) {
        size_ = written_->Size();
        return;
    }
    errno = 0;
    if (!file_.Open(name_)) FailIo("open", name_, errno);
    size_ = static_cast<std::uint64_t>(file_.Size());
}

std::size_t OutputReader::Read(void* data, std::size_t size) {
    const std::size_t got = written_ ? written_->ReadAt(at_, data, size) : file_.Read(data, size);
    at_ += got;
    return got;
}

void OutputReader::Seek(std::uint64_t offset) {
    // Staged reads take their offset from at_ alone; file_ keeps its own.
    if (!written_) file_.Seek(static_cast<std::int64_t>(offset));
    at_ = offset;
}

}  // namespace koble
