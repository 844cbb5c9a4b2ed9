// Fault injection for whole runs: a small disk that fills up, the real
// koble program run in a child process under limits, with its console on a
// full or closed device, and signals sent at a chosen moment of the run;
// and snapshots of a folder to show what a run left behind.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "koble_test_support.h"

namespace koble_test {

// A tmpfs of the given size mounted over a fresh folder, in a mount
// namespace of this test process's own (so that it goes when the process
// ends). Mounting needs the right to; Active() tells whether it worked.
class SmallDisk {
public:
    // With devices, device nodes made on it can be opened (tmpfs without nodev).
    explicit SmallDisk(std::size_t bytes, bool devices = false);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Active() const { return mounted_; }
    const TempDir& Dir() const { return dir_; }
    // Fills the disk with a file named "filler" until only bytes are free.
    void FillLeaving(std::uint64_t bytes) const;
    std::uint64_t FreeBytes() const;

private:
    TempDir dir_;
    bool mounted_ = false;
};

// Every file of a folder (not below) with its contents, mode and kind.
struct FileState {
    std::string contents;  // of a regular file; the target of a link
    unsigned mode = 0;     // the permission bits
    char kind = '?';       // 'f' file, 'l' link, 'p' named pipe, 'd' folder
    friend bool operator==(const FileState&, const FileState&) = default;
};
using Snapshot = std::map<std::string, FileState>;
Snapshot TakeSnapshot(const TempDir& dir);

// The names in a folder that are temporaries of koble's outputs.
std::vector<std::string> Temporaries(const TempDir& dir);
// The output a temporary's name stands for ("game.smc" for
// "game.smc.koble-partial-x7Qa2k"); empty when the name is not of that form
// (the marker and six letters or digits).
std::string OutputOfTemporary(const std::string& name);

// How to run the real koble program.
struct ProgramRun {
    std::vector<std::string> args;
    enum class Console { Pipe, Full, Closed, ReaderGone } console = Console::Pipe;
    rlim_t addressSpace = 0;  // bytes; 0: no limit
    rlim_t fileSize = 0;      // bytes; 0: no limit (SIGXFSZ keeps its default action)
    // When signalNumber is set: sent once the console output holds
    // signalAfter and the run then stalls on a full console pipe.
    int signalNumber = 0;
    std::string signalAfter;
    bool ignoreSigint = false;  // started with SIGINT ignored, as under nohup
    bool errorsFull = false;    // standard error on /dev/full (ProgramResult::errors stays empty)
    // Set in the program's environment ("NAME=value"), beside what it inherits.
    std::vector<std::string> environment;
};

// The library that, preloaded into the program (LD_PRELOAD), makes its
// renames fail or sends it a signal at a chosen rename; the words to add to
// ProgramRun::environment for that. failAt: the rename (counted from 1)
// that fails with EIO, 0 for none; signalAt: the rename before which the
// program sends itself signalNumber, 0 for none.
std::vector<std::string> RenameFaults(int failAt, int signalAt = 0, int signalNumber = 0);

struct ProgramResult {
    bool exited = false;
    int status = -1;       // the exit status when exited
    int signalNumber = 0;  // the signal that ended it otherwise
    std::string console;   // with Console::Pipe
    std::string errors;
};

// The koble program of this build.
std::string ProgramPath();
// True when this build runs under the sanitizers (they need more address
// space than the memory limits leave).
bool SanitizedBuild();

ProgramResult RunProgram(const TempDir& dir, const ProgramRun& run);

}  // namespace koble_test
