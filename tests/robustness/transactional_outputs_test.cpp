// What a run leaves on disk. Outputs are written under temporary names and
// take their final names only when the run ends: all of them after a
// completed run, the ErrorListing alone after a fatal stop, none after a
// run-time error. Each case starts from the outputs of an earlier good run
// and checks the folder afterwards, file by file.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "koble_test_support.h"
#include "platform/dos_files.h"
#include "platform/output_transaction.h"
#include "platform/staged_file.h"
#include "robustness_support.h"

namespace koble_test {
namespace {

const std::vector<std::string> kAllOutputs = {"-l", "-$", "g.asm"};

// A good run of a small source with every output, in dir.
void GoodRun(const TempDir& dir) {
    dir.Write("g.asm", "START NOP\n DB 1,2,3\n");
    RunResult r = RunKobleIn(dir, kAllOutputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(dir.Files(), (std::vector<std::string>{"g.asm", "g.bin", "g.err", "g.lst", "g.smc", "g.sym"}));
}

// The folder as it was, but for the source, which the case then replaced.
void ExpectUnchangedBut(const Snapshot& before, const TempDir& dir) {
    EXPECT_EQ(TakeSnapshot(dir), before);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// A full disk at each output: the run-time error, and every earlier output
// as it was (not one of them lost, none replaced by a part of the new one).
TEST(DiskFull, EarlierOutputsSurviveWhicheverOutputFillsTheDisk) {
    std::string manyErrors, manyLines, manySymbols;
    for (int i = 0; i < 4000; ++i) manyErrors += " BAD\n";
    for (int i = 0; i < 30000; ++i) manyLines += " LDA #$12 ; a listing line\n";
    for (int i = 0; i < 8000; ++i)
        manySymbols += "SYMBOL_NUMBER_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    struct Case {
        const char* file;
        std::string source;
        std::vector<std::string> options;
        std::uint64_t room;  // left free on the disk for the run
    } cases[] = {
        {"g.bin", Repeat(" DSB 32768\n", 24), {}, 256u << 10},
        // The ObjectFile fits, the image of the same size does not.
        {"g.smc", Repeat(" DSB 32768\n", 6), {}, 256u << 10},
        // The error lines outgrow the room in pass 1 already.
        {"g.err", manyErrors, {}, 64u << 10},
        {"g.lst", manyLines, {"-l"}, 512u << 10},
        {"g.sym", manySymbols, {"-$"}, 128u << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SmallDisk disk(8u << 20);
        if (!disk.Active()) GTEST_SKIP() << "cannot mount a tmpfs here";
        GoodRun(disk.Dir());
        disk.Dir().Write("g.asm", c.source);
        disk.FillLeaving(c.room);
        const Snapshot before = TakeSnapshot(disk.Dir());
        std::vector<std::string> args = c.options;
        args.push_back("g.asm");
        RunResult r = RunKobleIn(disk.Dir(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, std::string("koble: runtime error: write: ") + c.file + ": No space left on device\n");
        ExpectUnchangedBut(before, disk.Dir());
    }
}

// ---------------------------------------------------------------------------
// A fatal stop (a full symbol pool) leaves its ErrorListing, which ends with
// the fatal line, and every other output as the earlier run left it.
TEST(FatalStop, LeavesTheErrorListingAndNothingElse) {
    TempDir dir;
    GoodRun(dir);
    std::string constants;
    for (int i = 0; i < 8193; ++i) {
        const std::string number = std::to_string(i);
        constants += std::string(1, 'C') + number + " = " + number + "\n";
    }
    dir.Write("g.asm", constants);
    Snapshot expected = TakeSnapshot(dir);
    RunResult r = RunKobleIn(dir, kAllOutputs);
    EXPECT_EQ(r.status, 1);
    Snapshot after = TakeSnapshot(dir);
    const std::vector<std::string> err = Lines(after["g.err"].contents);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), "Error listing for G.ASM");
    EXPECT_EQ(LastLines(after["g.err"].contents, 2),
              (std::vector<std::string>{"Error in 8193.1/8193: Overflow in symbols, maximum symbols=8192",
                                        "Fatal error, unable to continue assembling."}));
    expected["g.err"] = after["g.err"];
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// The fatal stop's choice at the level of the transaction (a stop in pass 3
// has its ObjectFile and listing complete in it): the one output named is
// renamed, every other is removed, and a name that was there stays.
TEST(FatalStop, TransactionRenamesOnlyTheOutputNamed) {
    TempDir dir;
    dir.Write("g.bin", "old object");
    {
        koble::OutputTransaction outputs;
        for (const char* name : {"g.bin", "g.lst", "g.err"}) {
            koble::OutputFile file;
            file.Create(dir.PathOf(name), false, &outputs);
            file.WriteLine(std::string("new ") + name);
            file.Close();
        }
        EXPECT_EQ(Temporaries(dir).size(), 3u);
        outputs.CommitOnly(dir.PathOf("g.err"));
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"g.bin", "g.err"}));
    EXPECT_EQ(dir.Read("g.bin"), "old object");
    EXPECT_EQ(dir.Read("g.err"), "new g.err\n");
}

// ---------------------------------------------------------------------------
// Read-only files and folders, as a user who may not write them (root may
// write anything, so these runs drop to nobody).
TEST(ReadOnly, ReadOnlyOutputIsRefusedAndNothingChanges) {
    TempDir dir;
    GoodRun(dir);
    for (const char* name : {"g.bin", "g.err", "g.lst", "g.sym"}) ::chmod(dir.PathOf(name).c_str(), 0666);
    ::chmod(dir.PathOf("g.smc").c_str(), 0444);
    dir.Write("g.asm", " NOP\n NOP\n");
    ::chmod(dir.PathOf("g.asm").c_str(), 0644);
    const Snapshot before = TakeSnapshot(dir);
    RunResult r = RunUnprivileged(dir, kAllOutputs);
    if (r.status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: g.smc: Permission denied\n");
    ExpectUnchangedBut(before, dir);
}

TEST(ReadOnly, ReadOnlyFolderIsRefusedAndNothingChanges) {
    TempDir dir;
    GoodRun(dir);
    dir.Write("g.asm", " NOP\n NOP\n");
    const Snapshot before = TakeSnapshot(dir);
    RunResult r = RunKobleInChild(dir, kAllOutputs, [&dir] {
        ::chmod(dir.Path().c_str(), 0555);
        const gid_t nobodyGroup = 65534;
        if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(nobodyGroup) != 0 || ::setuid(65534) != 0)
            ::_exit(kCannotDropPrivileges);
    });
    ::chmod(dir.Path().c_str(), 0755);
    if (r.status == kCannotDropPrivileges) GTEST_SKIP() << "cannot run as nobody";
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: g.err: Permission denied\n");
    ExpectUnchangedBut(before, dir);
}

// Whoever may replace a read-only output (root) does, and the new one is
// read-only again.
TEST(ReadOnly, ReplacedReadOnlyOutputStaysReadOnly) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    TempDir dir;
    GoodRun(dir);
    ::chmod(dir.PathOf("g.smc").c_str(), 0444);
    dir.Write("g.asm", " DB 7\n");
    RunResult r = RunKobleIn(dir, kAllOutputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(TakeSnapshot(dir)["g.smc"].mode, 0444u);
    EXPECT_EQ(dir.ReadBytes("g.smc")[512], 7);
}

// ---------------------------------------------------------------------------
// Links and named pipes in an output's place are replaced by the output, as
// compilers do: nothing is written through a link, no link target is
// created, and a pipe no longer blocks the run.
TEST(Links, OutputsReplaceLinksAndPipesInTheirPlace) {
    TempDir dir;
    dir.Write("g.asm", "START NOP\n");
    dir.Write("victim", "precious");
    ASSERT_EQ(::symlink("victim", dir.PathOf("g.smc").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/created.err", dir.PathOf("g.err").c_str()), 0);
    ASSERT_EQ(::symlink("also-missing.lst", dir.PathOf("g.lst").c_str()), 0);
    ASSERT_EQ(::mkfifo(dir.PathOf("g.bin").c_str(), 0644), 0);
    RunResult r = RunWithWatchdog(dir, kAllOutputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    const Snapshot after = TakeSnapshot(dir);
    EXPECT_EQ(after.at("victim").contents, "precious");
    for (const char* name : {"g.bin", "g.err", "g.lst", "g.smc", "g.sym"}) EXPECT_EQ(after.at(name).kind, 'f') << name;
    EXPECT_EQ(after.at("g.bin").contents, "\xEA");
    EXPECT_EQ(after.at("g.smc").contents.size(), 512u + 32768u);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"g.asm", "g.bin", "g.err", "g.lst", "g.smc", "g.sym", "victim"}));
}

// ---------------------------------------------------------------------------
// Permissions: a replaced output keeps the ones it had; a new one gets the
// usual ones, 0666 less the umask.
TEST(Permissions, ReplacedOutputsKeepTheirsNewOnesFollowTheUmask) {
    TempDir dir;
    GoodRun(dir);
    ::chmod(dir.PathOf("g.bin").c_str(), 0600);
    ::chmod(dir.PathOf("g.smc").c_str(), 0751);
    ::chmod(dir.PathOf("g.err").c_str(), 0640);
    ::unlink(dir.PathOf("g.lst").c_str());
    ::unlink(dir.PathOf("g.sym").c_str());
    const mode_t saved = ::umask(027);
    RunResult r = RunKobleIn(dir, kAllOutputs);
    ::umask(saved);
    ASSERT_EQ(r.status, 0) << r.errors;
    const Snapshot after = TakeSnapshot(dir);
    EXPECT_EQ(after.at("g.bin").mode, 0600u);
    EXPECT_EQ(after.at("g.smc").mode, 0751u);
    EXPECT_EQ(after.at("g.err").mode, 0640u);
    EXPECT_EQ(after.at("g.lst").mode, 0640u);
    EXPECT_EQ(after.at("g.sym").mode, 0640u);
}

// ---------------------------------------------------------------------------
// The emulator outputs of --sfc and --debug-symbols go the same way as the
// others: under temporary names until the run ends, never through a link.
const std::vector<std::string> kEmulatorOutputs = {"-l", "-$", "--sfc", "--debug-symbols=g.dbg", "g.asm"};

void GoodEmulatorRun(const TempDir& dir) {
    dir.Write("g.asm", "START NOP\n DB 1,2,3\n");
    RunResult r = RunKobleIn(dir, kEmulatorOutputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(dir.Files(),
              (std::vector<std::string>{"g.asm", "g.bin", "g.dbg", "g.err", "g.lst", "g.sfc", "g.smc", "g.sym"}));
}

// The debug-symbol file is the last output made: when it cannot be, the
// image of --sfc, complete by then, is dropped with all the others.
TEST(EmulatorOutputs, RunTimeErrorAfterTheImageReplacesNothing) {
    TempDir dir;
    GoodEmulatorRun(dir);
    ASSERT_EQ(::mkdir(dir.PathOf("folder.dbg").c_str(), 0755), 0);
    dir.Write("g.asm", "START NOP\n DB 4,5,6,7\n");
    const Snapshot before = TakeSnapshot(dir);
    RunResult r = RunKobleIn(dir, {"-l", "-$", "--sfc", "--debug-symbols=folder.dbg", "g.asm"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: folder.dbg: Is a directory\n");
    ExpectUnchangedBut(before, dir);
}

TEST(EmulatorOutputs, LinksInTheirPlaceAreReplaced) {
    TempDir dir;
    dir.Write("g.asm", "START NOP\n");
    dir.Write("victim", "precious");
    ASSERT_EQ(::symlink("victim", dir.PathOf("g.sfc").c_str()), 0);
    ASSERT_EQ(::symlink("missing/target.dbg", dir.PathOf("g.dbg").c_str()), 0);
    RunResult r = RunKobleIn(dir, kEmulatorOutputs);
    ASSERT_EQ(r.status, 0) << r.errors;
    const Snapshot after = TakeSnapshot(dir);
    EXPECT_EQ(after.at("victim").contents, "precious");
    EXPECT_EQ(after.at("g.sfc").kind, 'f');
    EXPECT_EQ(after.at("g.sfc").contents.size(), 32768u);
    EXPECT_EQ(after.at("g.dbg").kind, 'f');
    EXPECT_EQ(after.at("g.dbg").contents, "[labels]\n00:8000 START\n");
    EXPECT_FALSE(dir.Exists("missing"));
}

// A ROM too large for --sfc is refused after a completed assembly: its
// other outputs replace the earlier ones as after any completed run, while
// the earlier image and debug-symbol file (made after the image) stay.
TEST(EmulatorOutputs, ImageTooLargeKeepsTheCompletedAssembly) {
    TempDir dir;
    GoodEmulatorRun(dir);
    Snapshot expected = TakeSnapshot(dir);
    // 128 banks and one byte: 4 MB + 1 of object bytes.
    dir.Write("g.asm", Repeat(" DSB 32768\n", 128) + " DB 1\n");
    RunResult r = RunKobleIn(dir, kEmulatorOutputs);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors, "koble: runtime error: create: g.sfc: the ROM is larger than 4 MB, the largest LoROM image\n");
    const Snapshot after = TakeSnapshot(dir);
    EXPECT_EQ(after.at("g.bin").contents.size(), (std::size_t{4} << 20) + 1);
    EXPECT_EQ(after.at("g.smc").contents.size(), 512 + (std::size_t{4} << 20) + 1);
    EXPECT_TRUE(HasLine(after.at("g.err").contents, "Errors=0"));
    EXPECT_EQ(Lines(after.at("g.sym").contents).front(), "0 Symbols use for G.ASM");
    EXPECT_EQ(Lines(after.at("g.lst").contents).size(), 129u);
    for (const char* name : {"g.asm", "g.bin", "g.smc", "g.err", "g.sym", "g.lst"}) expected[name] = after.at(name);
    EXPECT_EQ(after, expected);  // g.sfc and g.dbg as before
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// The temporaries' names: beside the final name, telling what they are, and
// cut to fit the file system's limit when the final name is long.
TEST(TemporaryNames, TellWhatTheyAreAndFitTheNameLimit) {
    EXPECT_EQ(koble::TemporaryNameFor("game.smc", 255, "a1B2c3"), "game.smc.koble-partial-a1B2c3");
    EXPECT_EQ(koble::TemporaryNameFor("out/GAME.BIN", 255, "zzzzzz"), "out/GAME.BIN.koble-partial-zzzzzz");
    const std::string longName(250, 'n');
    const std::string cut = koble::TemporaryNameFor("dir/" + longName, 255, "abcdef");
    EXPECT_EQ(cut, "dir/" + std::string(255 - 21, 'n') + ".koble-partial-abcdef");
    EXPECT_EQ(cut.size() - 4, 255u);
}

// The longest output names there are (255 characters) get their outputs,
// through temporaries cut to fit, and none of them is left.
TEST(TemporaryNames, LongestOutputNamesWork) {
    TempDir dir;
    const std::string base(251, 'b');
    dir.Write(base + ".asm", " DB 1\n");
    RunResult r = RunKobleIn(dir, {"-l", "-$", base + ".asm"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.Files().size(), 6u);
    EXPECT_EQ(dir.ReadBytes(base + ".bin"), Bytes("01"));
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// A final name longer than its folder's file system allows is refused
// naming the output, before any temporary is made.
TEST(TemporaryNames, NameBeyondTheFileSystemLimitIsRefused) {
    TempDir dir;
    const std::string name = std::string(300, 'x') + ".bin";
    try {
        koble::StagedFile file("shown.bin", dir.PathOf(name));
        ADD_FAILURE() << "no error";
    } catch (const koble::RuntimeIoError& e) {
        EXPECT_EQ(e.whatFailed, "create");
        EXPECT_EQ(e.fileName, "shown.bin");
        EXPECT_EQ(e.reason, "File name too long");
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace koble_test
