// Files made ahead for INCSRC are used only while they are what opening the
// file now would give: same path, same identity.
#include "source/source_prefetch.h"
#include "platform/usable_cores.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "koble_test_support.h"
#include "source/prepared_source.h"

namespace {

struct Opened {
    int fd = -1;
    std::string path;
    koble::FileIdentity identity;
    explicit Opened(const std::string& name) { fd = koble::OpenTextForReading(name, &path, &identity); }
    ~Opened() {
        if (fd >= 0) ::close(fd);
    }
};

TEST(SourcePrefetch, MadeAheadUnchangedIsTakenOnceElseNothing) {
    koble_test::TempDir dir;
    const std::string name = dir.PathOf("inc.asm");
    dir.Write("inc.asm", " NOP\n LDA #1\n");
    koble::SourcePrefetch prefetch(false, false, nullptr, koble::SystemFileSystem(), 0);
    prefetch.Request(name);
    prefetch.Request(name);  // asked twice, made once
    prefetch.Settle();
    Opened now(name);
    ASSERT_GE(now.fd, 0);
    // Another path for the same name is not the file made ahead.
    EXPECT_EQ(prefetch.Take(name, now.path + "x", now.identity), nullptr);
    prefetch.Request("other.asm");
    EXPECT_EQ(prefetch.Take(name, now.path, now.identity), nullptr);  // given out (or dropped) once only
}

TEST(SourcePrefetch, TakenWithItsLines) {
    if (koble::UsableCores() < 2) GTEST_SKIP() << "one processor: nothing is made ahead";
    koble_test::TempDir dir;
    const std::string name = dir.PathOf("inc.asm");
    dir.Write("inc.asm", " NOP\n LDA #1 : RTS\n");
    koble::SourcePrefetch prefetch(false, false, nullptr, koble::SystemFileSystem(), 0);
    prefetch.Request(name);
    prefetch.Settle();
    Opened now(name);
    ASSERT_GE(now.fd, 0);
    auto prepared = prefetch.Take(name, now.path, now.identity);
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(prepared->LineCount(), 2u);
    EXPECT_EQ(prepared->LineAt(1).statementCount, 2u);
    EXPECT_EQ(prepared->Identity(), now.identity);
}

// Starting a thread costs more than preparing a small file where it is included.
TEST(SourcePrefetch, SmallFilesAreNotMadeAhead) {
    if (koble::UsableCores() < 2) GTEST_SKIP() << "one processor: nothing is made ahead";
    koble_test::TempDir dir;
    const std::string small = dir.PathOf("small.asm");
    const std::string large = dir.PathOf("large.asm");
    dir.Write("small.asm", " NOP\n");
    std::string text;
    while (text.size() < static_cast<std::size_t>(koble::SourcePrefetch::kWorthAThread)) text += " NOP\n";
    dir.Write("large.asm", text);
    koble::SourcePrefetch prefetch(false, false, nullptr);
    prefetch.Request(small);
    prefetch.Request(large);
    prefetch.Settle();
    Opened nowSmall(small);
    Opened nowLarge(large);
    EXPECT_EQ(prefetch.Take(small, nowSmall.path, nowSmall.identity), nullptr);
    auto prepared = prefetch.Take(large, nowLarge.path, nowLarge.identity);
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->LineCount(), text.size() / 5);
}

TEST(SourcePrefetch, ChangedOrMissingFileIsReadAnew) {
    koble_test::TempDir dir;
    const std::string changed = dir.PathOf("changed.asm");
    const std::string missing = dir.PathOf("missing.asm");
    dir.Write("changed.asm", " NOP\n");
    koble::SourcePrefetch prefetch(false, false, nullptr, koble::SystemFileSystem(), 0);
    prefetch.Request(changed);
    prefetch.Request(missing);
    prefetch.Settle();
    dir.Write("changed.asm", " NOP\n NOP\n");
    dir.Write("missing.asm", " NOP\n");
    Opened nowChanged(changed);
    Opened nowMissing(missing);
    ASSERT_GE(nowChanged.fd, 0);
    ASSERT_GE(nowMissing.fd, 0);
    EXPECT_EQ(prefetch.Take(changed, nowChanged.path, nowChanged.identity), nullptr);
    EXPECT_EQ(prefetch.Take(missing, nowMissing.path, nowMissing.identity), nullptr);
}

// A whole run over INCSRC files, one of them missing: the bytes and the
// error are those of reading each file when it is included.
TEST(SourcePrefetch, WholeRunWithFilesMadeAhead) {
    koble_test::TempDir dir;
    dir.Write("a.asm", " NOP\n INCSRC \"b.asm\"\n");
    dir.Write("b.asm", " CLC\n");
    dir.Write("c.asm", " SEC\n");
    dir.Write("main.asm", " ORG $8000\n INCSRC \"a.asm\"\n INCSRC gone.asm\n INCSRC c.asm\n INCSRC a.asm\n");
    auto r = koble_test::RunKobleIn(dir, {"main.asm"});
    EXPECT_EQ(r.status, 0) << r.errors;
    // NOP CLC, (missing), SEC, NOP CLC
    EXPECT_EQ(dir.ReadBytes("main.bin"), koble_test::Bytes("EA 18 38 EA 18"));
    EXPECT_NE(dir.Read("main.err").find("Unable to append source file"), std::string::npos);
}

}  // namespace
