// Reading a whole file: the bytes the file gives, however they compare with
// the size it told before.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/file_system.h"
#include "koble_test_support.h"
#include "platform/dos_files.h"

namespace {

// One open file whose size, as told, is not what it gives.
class TellingFileSystem final : public koble::FileSystem {
public:
    TellingFileSystem(std::string contents, std::int64_t toldSize) : contents_(std::move(contents)), told_(toldSize) {}
    int OpenForReading(const std::string&) override { return 3; }
    int Status(int, koble::FileStatus& status) override {
        status = {};
        status.regular = true;
        status.size = told_;
        return 0;
    }
    long Read(int, void* data, std::size_t size) override {
        std::size_t n = contents_.size() - at_;
        if (n > size) n = size;
        if (n > 1000) n = 1000;  // in short reads, as a pipe gives them
        std::memcpy(data, contents_.data() + at_, n);
        at_ += n;
        return static_cast<long>(n);
    }
    int Seek(int, std::int64_t) override { return -1; }
    void Close(int) override { ++closes; }
    bool Exists(const std::string&) override { return true; }
    bool ListFolder(const std::string&, std::vector<std::string>&) override { return false; }
    int closes = 0;

private:
    std::string contents_;
    std::int64_t told_;
    std::size_t at_ = 0;
};

TEST(ReadAndClose, GivesEveryByteWhateverSizeWasTold) {
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string contents;
        std::int64_t told;
    } cases[] = {
        {"as told", large, static_cast<std::int64_t>(large.size())},
        {"grown since", large, 10},
        {"no size told", large, 0},
        {"shrunk since", "abc", 5000},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TellingFileSystem fs(c.contents, c.told);
        const koble::FileContents read = koble::ReadAndClose(3, "t.asm", fs);
        EXPECT_EQ(read.bytes, c.contents);
        EXPECT_NE(read.keeper, nullptr);
        EXPECT_EQ(fs.closes, 1);
    }
}

// A large file is read in pieces side by side: the pieces meet where they
// should, whatever the size's remainder.
TEST(ReadAndClose, ALargeFileReadInPiecesIsWhole) {
    koble_test::TempDir dir;
    for (std::size_t size : {std::size_t{8} << 20, (std::size_t{9} << 20) + 4093}) {
        SCOPED_TRACE(size);
        std::string contents(size, '\0');
        for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        dir.Write("big.asm", contents);
        koble::FileIdentity identity;
        const int fd = koble::OpenTextForReading(dir.PathOf("big.asm"), nullptr, &identity);
        ASSERT_GE(fd, 0);
        const koble::FileContents read = koble::ReadAndClose(fd, "big.asm");
        EXPECT_TRUE(read.bytes == contents);
    }
}

}  // namespace
