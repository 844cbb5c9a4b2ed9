// Where the run's output files are written. The files themselves belong to
// the platform's file layer; the language code sees only this.
#pragma once

#include <cstddef>
#include <string_view>

namespace koble {

class OutputSink {
public:
    virtual void Write(const void* data, std::size_t size) = 0;
    // Writes text and an LF.
    virtual void WriteLine(std::string_view text) = 0;

protected:
    ~OutputSink() = default;
};

}  // namespace koble
