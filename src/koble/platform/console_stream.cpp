/*
 * Provides an output stream that gathers bytes in a fixed buffer and writes them to a file
 * descriptor. Overflow, long writes, sync and destruction all go through Drain, the one place that
 * calls write. The first error is kept in failure_, and from then on output is discarded.
 */
#include "platform/console_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace koble {

ConsoleBuffer::ConsoleBuffer(int fd) : fd_(fd) {
    if (::fcntl(fd, F_GETFD) < 0) failure_ = errno;
    setp(buffer_, buffer_ + kSize);
}

ConsoleBuffer::~ConsoleBuffer() { Drain(); }

bool ConsoleBuffer::Drain() {
    const char* p = pbase();
    std::size_t left = static_cast<std::size_t>(pptr() - pbase());
    // The buffer is marked empty before writing, so after a failure the unsent bytes are dropped
    // instead of being sent again.
    setp(buffer_, buffer_ + kSize);
    if (failure_ != 0) return false;
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A console left in non-blocking mode: wait until it takes more.
                struct pollfd wait {
                    fd_, POLLOUT, 0
                };
                if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
            }
            failure_ = errno;
            return false;
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
    if (!Drain()) return traits_type::eof();
    // An eof argument asks only for a flush, and success must be reported as something other than
    // eof.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* s, std::streamsize n) {
    if (failure_ != 0) return 0;
    std::streamsize done = 0;
    while (done < n) {
        std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (!Drain()) return done;
            room = epptr() - pptr();
        }
        const std::streamsize take = n - done < room ? n - done : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(take));
        pbump(static_cast<int>(take));
        done += take;
    }
    return done;
}

int ConsoleBuffer::sync() { return Drain() ? 0 : -1; }

ConsoleStream::ConsoleStream(int fd) : std::ostream(nullptr), buffer_(fd) {
    // The base is constructed before buffer_, so the buffer is attached here. rdbuf also clears
    // the stream state, so badbit has to be set afterwards.
    rdbuf(&buffer_);
    if (buffer_.Failure() != 0) setstate(std::ios::badbit);
}

ConsoleStream::~ConsoleStream() { flush(); }

void ClaimStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // open returns the lowest free descriptor, so going upwards from 0 normally fills the gap
        // directly; otherwise dup2 moves it there.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace koble
