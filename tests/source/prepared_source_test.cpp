// A source prepared once (in parts, by several workers when it is large) must
// give exactly the lines and statements that reading it line by line gives.
#include "source/prepared_source.h"

#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "koble_test_support.h"
#include "source/splitter.h"

namespace {

std::string RandomSource(std::size_t bytes, unsigned seed) {
    static const std::string pieces[] = {
        "LOOP", "  lda #$12", "\t", " ",  ":",      ";c:d",  "'a:b'", "\"it's\"", "DCB 1,2", "nop",
        "\r",   "x = 5",      "-",  "++", "INCSRC", "LDA.W", "LDA.Q", "((",       "\"open",  std::string(300, 'Z'),
        ",X",   "ORG $8000",
    };
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < bytes) {
        int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) out += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        out += (rng() % 7 == 0) ? "\r\n" : "\n";
    }
    return out;
}

// The DOS text-file rules, one character at a time: Ctrl-Z ends the file,
// an LF ends a line, a CR just before an LF is dropped, 255 characters kept.
std::vector<std::string> LinesOneByOne(const std::string& contents) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < contents.size() && contents[i] != '\x1A'; ++i) {
        char c = contents[i];
        open = true;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line.substr(0, 255));
            line.clear();
            open = false;
        } else {
            line += c;
        }
    }
    if (open) lines.push_back(line.substr(0, 255));
    return lines;
}

// order: the lines in turn, or (with a stride) out of order: from the last
// backwards in steps of stride, each read twice and followed by the next one.
void ExpectSameAsLineByLine(const std::string& contents, std::size_t stride = 0) {
    auto shared = std::make_shared<const std::string>(contents);
    koble::PreparedSource prepared(shared, koble::FileIdentity{}, true);
    const std::vector<std::string> lines = LinesOneByOne(contents);
    std::vector<std::size_t> order;
    if (stride == 0) {
        for (std::size_t i = 0; i < lines.size(); ++i) order.push_back(i);
    } else {
        for (std::size_t i = lines.size(); i > 0; i = i > stride ? i - stride : 0) {
            order.push_back(i - 1);
            order.push_back(i - 1);
            if (i < lines.size()) order.push_back(i);
        }
    }
    koble::Statement expected, actual;
    for (const std::size_t lineIndex : order) {
        const std::string& rawLine = lines[lineIndex];
        koble::SourceText raw(rawLine);
        ASSERT_LT(lineIndex, prepared.LineCount());
        const auto& line = prepared.LineAt(lineIndex);
        ASSERT_EQ(prepared.RawLine(line), raw.view()) << "line " << lineIndex;
        koble::SourceText text = koble::PrepareLine(raw.view());
        std::uint32_t k = 0;
        while (!text.empty()) {
            std::int16_t index = 0;
            int code = koble::SplitStatement(text, expected, index);
            ASSERT_LT(k, line.statementCount) << "line " << lineIndex;
            const auto& split = prepared.StatementAt(line, k);
            prepared.Fields(line, split, actual);
            EXPECT_EQ(split.Code(), code);
            if (code == 0 || code == 3) {
                EXPECT_EQ(split.MnemonicIndex(), index);
            }
            EXPECT_EQ(actual.label, expected.label);
            EXPECT_EQ(actual.mnemonic, expected.mnemonic);
            EXPECT_EQ(actual.operand, expected.operand);
            EXPECT_EQ(actual.comment, expected.comment);
            ++k;
        }
        EXPECT_EQ(k, line.statementCount);
    }
    EXPECT_EQ(lines.size(), prepared.LineCount());
}

TEST(PreparedSource, SmallSourceMatchesLineByLineReading) {
    ExpectSameAsLineByLine(RandomSource(20000, 1));
    ExpectSameAsLineByLine("NOP\nCLC\x1A junk\nSEC\n");
    ExpectSameAsLineByLine("A\r\x1A");
    ExpectSameAsLineByLine("");
    ExpectSameAsLineByLine("no final line end");
}

TEST(PreparedSource, LargeSourceInPartsMatchesLineByLineReading) {
    // Large enough to be shared out between workers.
    std::string big = RandomSource(5u << 20, 2);
    ExpectSameAsLineByLine(big);
    // A Ctrl-Z in the middle ends the file there, in whichever part it falls.
    big[big.size() / 3] = '\x1A';
    ExpectSameAsLineByLine(big);
}

TEST(PreparedSource, LinesReadOutOfOrderMatchLineByLineReading) {
    const std::string big = RandomSource(3u << 20, 3);
    for (std::size_t stride : {97u, 1009u}) ExpectSameAsLineByLine(big, stride);
}

// When the system grants no threads, a large source is prepared without them.
TEST(PreparedSource, LargeSourceWithoutThreads) {
    koble_test::TempDir dir;
    std::string source;
    while (source.size() < (3u << 20)) source += " NOP ; no threads to be had here\n";
    const std::size_t lines = source.size() / std::string(" NOP ; no threads to be had here\n").size();
    dir.Write("big.asm", source);
    auto r = koble_test::RunKobleInChild(dir, {"big.asm"}, [] {
        // Room for the run's data, but every new thread asks for a stack of
        // 512 MB, which the limit refuses.
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, std::size_t{512} << 20);
        if (pthread_setattr_default_np(&attr) != 0) ::_exit(97);
        koble_test::LimitAddressSpace(64u << 20);
    });
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(dir.ReadBytes("big.bin").size(), lines);
}

}  // namespace
