// Reading and writing a descriptor the program was given (the language
// server's standard input and output): each call retries when a signal
// interrupts it.
#pragma once

#include <cstddef>

namespace koble {

// Bytes read (at most size), 0 at the end, -1 on an error (errno set).
long ReadDescriptor(int descriptor, void* data, std::size_t size);
// Bytes written (at least 1), or -1 on an error (errno set).
long WriteDescriptor(int descriptor, const void* data, std::size_t size);

}  // namespace koble
