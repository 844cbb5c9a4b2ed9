// Helpers for the koble tests: a scratch folder per test and whole runs of
// the assembler in process with the console captured.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/run_environment.h"

namespace koble {
class FileSystem;
class PortLayer;
}  // namespace koble

namespace koble_test {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& contents) const;
    void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string Read(const std::string& name) const;
    std::vector<std::uint8_t> ReadBytes(const std::string& name) const;
    bool Exists(const std::string& name) const;
    std::vector<std::string> Files() const;  // sorted names in the folder

private:
    std::string path_;
};

struct RunResult {
    int status = -1;
    std::string console;
    std::string errors;
};

// Runs koble with args inside dir (the working folder is changed for the run).
RunResult RunKobleIn(const TempDir& dir, const std::vector<std::string>& args, koble::PortLayer* port = nullptr,
                     bool rememberResults = true);

// Runs koble with args inside the folder path; files (optional) is the file
// system the run reads its sources and binaries from.
RunResult RunKobleAt(const std::string& path, const std::vector<std::string>& args, koble::PortLayer* port = nullptr,
                     bool rememberResults = true, koble::FileSystem* files = nullptr);

// Runs koble with args inside the folder path in the environment env
// (terminal, NO_COLOR, KOBLE_PORT).
RunResult RunKobleWithEnvironment(const std::string& path, const std::vector<std::string>& args,
                                  const koble::RunEnvironment& env, koble::PortLayer* port = nullptr);

// Runs koble with args inside dir in a child process, after prepare() has run
// in the child (to set limits, say); console and errors come back through a
// pipe, the status is the child's exit status (-1 when it did not exit).
RunResult RunKobleInChild(const TempDir& dir, const std::vector<std::string>& args,
                          const std::function<void()>& prepare);

// While it lives, files this process writes may not grow past bytes, and a
// write beyond fails (SIGXFSZ is ignored); the old limit and signal action
// come back afterwards. Active() tells whether both could be set.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Active() const { return active_; }

private:
    struct rlimit savedLimit_ {};
    struct sigaction savedAction_ {};
    bool haveLimit_ = false;
    bool haveAction_ = false;
    bool active_ = false;
};

// In a child process: leaves it only extraBytes of address space beyond what
// it uses now.
void LimitAddressSpace(std::size_t extraBytes);

// Writes source as NAME in dir and runs koble on it with the options given.
RunResult Assemble(const TempDir& dir, const std::string& source, const std::vector<std::string>& options = {},
                   const std::string& name = "test.asm");

// The console text with the figure of its "Memory available: " line, which
// changes from run to run, replaced by N.
std::string MaskedMemoryLine(const std::string& console);

// A source of count label lines, L1 to L<count>: 8193 of them overflow the symbols.
std::string LabelLines(int count);

// Splits text into lines at LF (a final LF gives no extra empty line).
std::vector<std::string> Lines(const std::string& text);

// Whether one of the lines of text is line.
bool HasLine(const std::string& text, const std::string& line);

// The lines of one pass in the ErrorListing, from "Pass n" up to the empty
// line that ends it (or the end of the text).
std::vector<std::string> PassLines(const std::string& err, int pass);

// n bytes of v from at; empty when v is shorter.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t at, std::size_t n);

// A source whose ObjectFile is size zero bytes, reserved from $008000 on.
std::string ReserveSource(std::size_t size);

// Hex bytes written as "A9 12 00" into a byte vector.
std::vector<std::uint8_t> Bytes(const std::string& hex);

}  // namespace koble_test
