// The final replacement of a run's outputs: all of them or none. A final
// name that cannot be replaced is found before the first replacement; a
// rename that still fails part way gives the outputs already replaced
// their earlier files back; a signal once replacing has begun lets the run
// finish and report what it left; and a character device in an output's
// place is written, never replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "robustness_support.h"

namespace koble_test {
namespace {

const std::vector<std::string> kArgs = {"-l", "-$", "g.asm"};
const std::vector<std::string> kOutputs = {"g.bin", "g.err", "g.lst", "g.smc", "g.sym"};

// The outputs of an earlier run of another source, then the new source.
Snapshot Prepare(const TempDir& dir) {
    dir.Write("g.asm", "OLD NOP\n");
    RunResult r = RunKobleIn(dir, kArgs);
    EXPECT_EQ(r.status, 0) << r.errors;
    dir.Write("g.asm", "START NOP\n DB 1,2,3\n");
    return TakeSnapshot(dir);
}

// Every output of the new source is in place: each differs from the earlier one.
void ExpectAllReplaced(const Snapshot& before, const TempDir& dir) {
    const Snapshot after = TakeSnapshot(dir);
    for (const std::string& name : kOutputs) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_NE(after.at(name), before.at(name)) << name;
    }
    EXPECT_EQ(dir.ReadBytes("g.bin"), Bytes("EA 01 02 03"));
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

bool IsOneOfTheOutputs(const std::string& errors, const std::string& prefix, const std::string& reason) {
    for (const std::string& name : kOutputs)
        if (errors == prefix + name + ": " + reason + "\n") return true;
    return false;
}

constexpr int kCannotBecomeNobody = 99;

// A run of koble as the user nobody (from root), in dir as it is.
RunResult RunAsNobody(const TempDir& dir, const std::vector<std::string>& args) {
    return RunKobleInChild(dir, args, [] {
        const gid_t group = 65534;
        if (::geteuid() != 0 || ::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotBecomeNobody);
    });
}

// In a sticky folder (as /tmp), the user nobody may replace its own files
// but not the ErrorListing that belongs to root, although nobody may write
// it: the rename of the .err would fail, so nothing is replaced.
TEST(Replacement, AnotherUsersFileInAStickyFolderReplacesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
    TempDir dir;
    const Snapshot prepared = Prepare(dir);
    (void)prepared;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
    for (const char* name : {"g.asm", "g.bin", "g.lst", "g.smc", "g.sym"})
        ASSERT_EQ(::chown(dir.PathOf(name).c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(dir.PathOf("g.err").c_str(), 0666), 0);
    const Snapshot before = TakeSnapshot(dir);
    RunResult r = RunAsNobody(dir, kArgs);
    if (r.status == kCannotBecomeNobody) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: rename: g.err: Operation not permitted\n");
    EXPECT_EQ(TakeSnapshot(dir), before);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// An append-only or immutable file cannot be renamed over, whoever runs.
// An immutable one may not even be written, and is refused as a read-only
// one is; an append-only one may be, but not replaced.
TEST(Replacement, AppendOnlyOutputReplacesNothing) {
    for (const int flag : {FS_APPEND_FL, FS_IMMUTABLE_FL}) {
        const std::string step = flag == FS_APPEND_FL ? "rename" : "create";
        SCOPED_TRACE(step);
        TempDir dir;
        Prepare(dir);
        const Snapshot before = TakeSnapshot(dir);
        const int fd = ::open(dir.PathOf("g.smc").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        int flags = 0;
        const bool set =
            ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (!set) {
            ::close(fd);
            GTEST_SKIP() << "the file system here takes no append-only or immutable flag: " << std::strerror(errno);
        }
        RunResult r = RunKobleIn(dir, kArgs);
        flags &= ~flag;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, "koble: runtime error: " + step + ": g.smc: Operation not permitted\n");
        EXPECT_EQ(TakeSnapshot(dir), before);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
}

// A rename that fails although every check passed: whichever of the five
// it is, the ones before it are undone. With earlier outputs (taken by an
// exchange of names), without any (new names, removed again), and with
// some of them.
TEST(Replacement, RenameFailingPartWayPutsTheEarlierOutputsBack) {
    for (const char* earlier : {"all", "none", "some"}) {
        for (int failAt = 1; failAt <= 5; ++failAt) {
            SCOPED_TRACE(std::string(earlier) + ", rename " + std::to_string(failAt));
            TempDir dir;
            Prepare(dir);
            if (std::string(earlier) == "none")
                for (const std::string& name : kOutputs) ::unlink(dir.PathOf(name).c_str());
            if (std::string(earlier) == "some")
                for (const char* name : {"g.bin", "g.lst"}) ::unlink(dir.PathOf(name).c_str());
            const Snapshot before = TakeSnapshot(dir);
            ProgramRun run;
            run.args = kArgs;
            run.environment = RenameFaults(failAt);
            ProgramResult r = RunProgram(dir, run);
            ASSERT_TRUE(r.exited);
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(IsOneOfTheOutputs(r.errors, "koble: runtime error: rename: ", "Input/output error"))
                << r.errors;
            EXPECT_EQ(TakeSnapshot(dir), before);
            EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        }
    }
}

// A signal just before the first or the last of the final renames: the run
// finishes them and ends with its own status, as every output is new. Once
// it has ended, the signal is no reason for make to delete a good build.
TEST(Replacement, SignalDuringTheFinalRenamesLetsTheRunFinish) {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        for (int at : {1, 3, 5}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + " before rename " + std::to_string(at));
            TempDir dir;
            const Snapshot before = Prepare(dir);
            ProgramRun run;
            run.args = kArgs;
            run.environment = RenameFaults(0, at, signalNumber);
            ProgramResult r = RunProgram(dir, run);
            ASSERT_TRUE(r.exited) << "ended by signal " << r.signalNumber;
            EXPECT_EQ(r.status, 0) << r.errors;
            EXPECT_EQ(r.errors, "");
            ExpectAllReplaced(before, dir);
        }
    }
}

// A signal, then a failing rename: the run reports the failure, and what it
// leaves is what the failure says, every output as it was.
TEST(Replacement, SignalThenFailedRenameLeavesEverythingAsItWas) {
    TempDir dir;
    const Snapshot before = Prepare(dir);
    ProgramRun run;
    run.args = kArgs;
    run.environment = RenameFaults(4, 2, SIGTERM);
    ProgramResult r = RunProgram(dir, run);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signalNumber;
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(IsOneOfTheOutputs(r.errors, "koble: runtime error: rename: ", "Input/output error")) << r.errors;
    EXPECT_EQ(TakeSnapshot(dir), before);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// Runs that replace outputs in one folder take turns: while another holds
// the folder's lock, a completed run waits before its first replacement
// (its outputs all old), and replaces them all once the lock is free.
TEST(Replacement, RunWaitsForTheFolderLockBeforeReplacing) {
    TempDir dir;
    const Snapshot before = Prepare(dir);
    const int folder = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    Snapshot whileLocked;
    std::thread holder([&] {
        // Long enough for the run to reach its replacement; it cannot pass it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        whileLocked = TakeSnapshot(dir);
        ::flock(folder, LOCK_UN);
    });
    ProgramRun run;
    run.args = kArgs;
    ProgramResult r = RunProgram(dir, run);
    holder.join();
    ::close(folder);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.errors;
    for (const std::string& name : kOutputs) EXPECT_EQ(whileLocked.at(name), before.at(name)) << name;
    ExpectAllReplaced(before, dir);
}

// Names are matched without regard to case for inputs, and so for outputs:
// an existing file that differs from an output's name only in case is
// replaced under its own name, and no second file appears beside it.
TEST(Replacement, ExistingFileMatchingIgnoringCaseIsReplacedUnderItsName) {
    TempDir dir;
    dir.Write("main.asm", " NOP\n");
    dir.Write("MAIN.BIN", "old");
    dir.Write("Main.Err", "old");
    RunResult r = RunKobleIn(dir, {"main.asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"MAIN.BIN", "Main.Err", "main.asm", "main.smc"}));
    EXPECT_EQ(dir.ReadBytes("MAIN.BIN"), Bytes("EA"));
    EXPECT_EQ(dir.Read("Main.Err").rfind("Error listing for MAIN.ASM\n", 0), 0u);
}

// Character devices in the outputs' places, made on a disk of the test's
// own mount namespace: null, full and zero as the system's are. They are
// written directly and stay devices; the full one fails the run with the
// system's reason, and then nothing is replaced.
bool IsCharacterDevice(const TempDir& dir, const std::string& name) {
    struct stat st {};
    return ::lstat(dir.PathOf(name).c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(Replacement, CharacterDevicesAreWrittenNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make device nodes";
    struct Case {
        std::vector<std::string> options;
        bool asNobody;
        int status;
        std::string errors;
    } cases[] = {
        {{"--sfc=null", "--debug-symbols=null", "--depfile=null"}, false, 0, ""},
        {{"--sfc=zero", "--debug-symbols=null", "-MD"}, false, 0, ""},
        // The user nobody may write the devices, though not replace them.
        {{"--depfile=null", "--sfc=null"}, true, 0, ""},
        {{"--sfc=full"}, false, 2, "koble: runtime error: write: full: No space left on device\n"},
        {{"--debug-symbols=full"}, true, 2, "koble: runtime error: write: full: No space left on device\n"},
        {{"--depfile=full"}, false, 2, "koble: runtime error: write: full: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.front() + (c.asNobody ? " as nobody" : ""));
        SmallDisk disk(4u << 20, true);
        if (!disk.Active()) GTEST_SKIP() << "cannot mount a tmpfs in a mount namespace of this test's own";
        const TempDir& dir = disk.Dir();
        const Snapshot earlier = Prepare(dir);
        (void)earlier;
        ASSERT_EQ(::mknod(dir.PathOf("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(::mknod(dir.PathOf("zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
        ASSERT_EQ(::mknod(dir.PathOf("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        for (const char* device : {"null", "zero", "full"}) ASSERT_EQ(::chmod(dir.PathOf(device).c_str(), 0666), 0);
        if (c.asNobody) {
            for (const char* name : {"g.asm", "g.bin", "g.err", "g.lst", "g.smc", "g.sym"})
                ASSERT_EQ(::chown(dir.PathOf(name).c_str(), 65534, 65534), 0);
        }
        const Snapshot before = TakeSnapshot(dir);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), kArgs.begin(), kArgs.end());
        RunResult r = c.asNobody ? RunAsNobody(dir, args) : RunKobleIn(dir, args);
        if (r.status == kCannotBecomeNobody) GTEST_SKIP() << "cannot run as nobody";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.errors, c.errors);
        for (const char* device : {"null", "zero", "full"}) EXPECT_TRUE(IsCharacterDevice(dir, device)) << device;
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        if (c.status != 0) {
            EXPECT_EQ(TakeSnapshot(dir), before);
            continue;
        }
        ExpectAllReplaced(before, dir);
        std::vector<std::string> expected = {"full", "g.asm", "null", "zero"};
        expected.insert(expected.end(), kOutputs.begin(), kOutputs.end());
        if (c.options.back() == "-MD") expected.push_back("g.d");
        std::sort(expected.begin(), expected.end());
        // -MD writes g.d beside the outputs; the devices take everything else.
        EXPECT_EQ(dir.Files(), expected);
    }
}

}  // namespace
}  // namespace koble_test
