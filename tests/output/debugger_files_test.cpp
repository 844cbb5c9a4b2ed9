// The files for debuggers, read back as the debuggers read them: the debug
// information of --debug-info by the record patterns of its readers (every
// line that placed bytes maps to the image offset where those bytes are,
// every label agrees with the symbol file of -$, every reference is a line
// that names the symbol), the .mlb label file, the [labels] of
// --debug-symbols by a reader that keeps the first name at an address and
// one that keeps the last, and the map of the ROM.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "koble_test_support.h"

namespace {

using koble_test::Lines;
using koble_test::RunKobleIn;
using koble_test::RunResult;
using koble_test::TempDir;

// Two banks: an included file, data (a list and a reservation), a BASE block
// assembled for work RAM, anonymous labels both ways, constants.
const char* const kMain =
    "        ORG $8000\n"                // 1
    "COUNT   = 3\n"                      // 2
    "RAMVAR  = $7E0010\n"                // 3
    "START   LDA #COUNT      ; entry\n"  // 4   $008000: A9 03
    "        STA RAMVAR\n"               // 5   $008002: 8F 10 00 7E
    "-       DEX\n"                      // 6   $008006: CA
    "        BNE -\n"                    // 7   $008007: D0 FD
    "        INCSRC part.asm\n"          // 8
    "TABLE   DB 1,2,3\n"                 // 9   $00800C: 01 02 03
    "        DSB 2\n"                    // 10  $00800F: 00 00
    "        BASE $7E2000\n"             // 11
    "RAMCODE NOP\n"                      // 12  $7E2000, stored at $008011: EA
    "RAMLOOP BRA RAMLOOP\n"              // 13  $7E2001, stored at $008012: 80 FE
    "        END\n"                      // 14
    "        PAD\n"                      // 15  to $018000 (image offset 32768)
    "BANK1   BRA +\n"                    // 16  $018000: 80 02
    "        DW TABLE\n"                 // 17  $018002: 0C 80
    "+       JMP START\n";               // 18  $018004: 4C 00 80
const char* const kPart =
    "INNER   NOP\n"        // 1   $008009: EA
    "        DW INNER\n";  // 2   $00800A: 09 80

struct PlacedLine {
    std::string file;
    int line;
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};

// Worked out by hand from the encodings above.
const std::vector<PlacedLine> kPlaced = {
    {"main.asm", 4, 0, {0xA9, 0x03}},
    {"main.asm", 5, 2, {0x8F, 0x10, 0x00, 0x7E}},
    {"main.asm", 6, 6, {0xCA}},
    {"main.asm", 7, 7, {0xD0, 0xFD}},
    {"part.asm", 1, 9, {0xEA}},
    {"part.asm", 2, 10, {0x09, 0x80}},
    {"main.asm", 9, 12, {0x01, 0x02, 0x03}},
    {"main.asm", 10, 15, {0x00, 0x00}},
    {"main.asm", 12, 17, {0xEA}},
    {"main.asm", 13, 18, {0x80, 0xFE}},
    {"main.asm", 16, 32768, {0x80, 0x02}},
    {"main.asm", 17, 32770, {0x0C, 0x80}},
    {"main.asm", 18, 32772, {0x4C, 0x00, 0x80}},
};

// The records of a dbginfo file, matched as its readers match them: by
// patterns that expect the fields in their order, others between them.
struct DebugInfo {
    struct Segment {
        std::uint32_t start, size;
        std::uint64_t ooffs;
        bool hasOoffs;
    };
    struct Span {
        std::uint32_t segment;
        std::uint64_t start, size;
        bool data;
    };
    struct Line {
        std::uint32_t file;
        int line;
        std::vector<std::uint32_t> spans;
    };
    struct Symbol {
        std::string name, addrsize, type;
        std::uint32_t value;
        int segment = -1;
        std::vector<std::uint32_t> def, ref;
    };
    struct File {
        std::string name;
        std::uint64_t size;
    };
    std::string version, info;
    std::map<std::uint32_t, File> files;
    std::map<std::uint32_t, Segment> segments;
    std::map<std::uint32_t, Span> spans;
    std::map<std::uint32_t, Line> lines;
    std::vector<Symbol> symbols;
    std::map<std::string, std::size_t> counts;
};

std::vector<std::uint32_t> Ids(const std::string& text) {
    std::vector<std::uint32_t> ids;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t plus = text.find('+', at);
        if (plus == std::string::npos) plus = text.size();
        ids.push_back(static_cast<std::uint32_t>(std::stoul(text.substr(at, plus - at))));
        at = plus + 1;
    }
    return ids;
}

DebugInfo ReadDebugInfo(const std::string& text) {
    static const std::regex file(R"re(^file\tid=([0-9]+),.*name="([^"]+)",.*size=([0-9]+),.*mtime=0x([0-9A-Fa-f]+))re");
    static const std::regex seg(
        R"re(^seg\tid=([0-9]+),.*start=0x([0-9a-fA-F]+),.*size=0x([0-9A-Fa-f]+)(,.*ooffs=([0-9]+))?)re");
    static const std::regex span(
        R"re(^span\tid=([0-9]+),.*seg=([0-9]+),.*start=([0-9]+),.*size=([0-9]+)(,.*type=([0-9]+))?)re");
    static const std::regex line(
        R"re(^line\tid=([0-9]+),.*file=([0-9]+),.*line=([0-9]+)(,.*type=([0-9]+))?(,.*count=([0-9]+))?(,.*span=([0-9+]+))?)re");
    static const std::regex sym(
        R"re(^sym\tid=([0-9]+).*name="([0-9a-zA-Z@_-]+)",.*addrsize=([a-z]+),.*def=([0-9+]+)(,.*ref=([0-9+]+))?,.*val=0x([0-9a-fA-F]+)(,.*seg=([0-9]+))?,.*type=(lab|equ|imp))re");
    DebugInfo info;
    for (const std::string& l : Lines(text)) {
        const std::string kind = l.substr(0, l.find('\t'));
        ++info.counts[kind];
        std::smatch m;
        if (kind == "version") info.version = l;
        if (kind == "info") info.info = l;
        if (std::regex_search(l, m, file)) info.files[std::stoul(m[1])] = {m[2], std::stoull(m[3])};
        if (std::regex_search(l, m, seg))
            info.segments[std::stoul(m[1])] = {static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)),
                                               static_cast<std::uint32_t>(std::stoul(m[3], nullptr, 16)),
                                               m[5].matched ? std::stoull(m[5]) : 0, m[5].matched};
        if (std::regex_search(l, m, span))
            info.spans[std::stoul(m[1])] = {static_cast<std::uint32_t>(std::stoul(m[2])), std::stoull(m[3]),
                                            std::stoull(m[4]), m[6].matched};
        if (std::regex_search(l, m, line))
            info.lines[std::stoul(m[1])] = {static_cast<std::uint32_t>(std::stoul(m[2])), std::stoi(m[3]),
                                            m[9].matched ? Ids(m[9]) : std::vector<std::uint32_t>{}};
        if (std::regex_search(l, m, sym)) {
            DebugInfo::Symbol s;
            s.name = m[2];
            s.addrsize = m[3];
            s.def = Ids(m[4]);
            if (m[6].matched) s.ref = Ids(m[6]);
            s.value = static_cast<std::uint32_t>(std::stoul(m[7], nullptr, 16));
            if (m[9].matched) s.segment = std::stoi(m[9]);
            s.type = m[10];
            info.symbols.push_back(s);
        }
    }
    return info;
}

// name -> the value in the symbol file of -$ ("NAME = $XXXXXX ; decimal").
std::map<std::string, std::uint32_t> LegacyValues(const std::string& text) {
    std::map<std::string, std::uint32_t> values;
    for (const std::string& l : Lines(text)) {
        const std::size_t equals = l.find("= $");
        if (equals == std::string::npos) continue;
        values[l.substr(0, l.find(' '))] = static_cast<std::uint32_t>(std::stoul(l.substr(equals + 3, 6), nullptr, 16));
    }
    return values;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class DebugInfoRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("main.asm", kMain);
        dir.Write("part.asm", kPart);
        ASSERT_EQ(::mkdir(dir.PathOf("out").c_str(), 0755), 0);
        RunResult r = RunKobleIn(dir, {"main.asm", "-$", "--sfc=out/game.sfc", "--debug-info=out/game.dbg"});
        ASSERT_EQ(r.status, 0) << r.console << r.errors;
        ASSERT_NE(r.console.find("\nErrors=0\n"), std::string::npos) << r.console;
        info = ReadDebugInfo(dir.Read("out/game.dbg"));
        image = dir.ReadBytes("out/game.sfc");
    }
    // The file of line record id, as the reader names it (relative to the
    // debug file's folder).
    std::string FileOf(std::uint32_t lineId) { return info.files.at(info.lines.at(lineId).file).name; }
    std::string SourceLine(std::uint32_t lineId) {
        const std::string name = FileOf(lineId).substr(3);  // "../"
        return Lines(dir.Read(name)).at(static_cast<std::size_t>(info.lines.at(lineId).line - 1));
    }

    TempDir dir;
    DebugInfo info;
    std::vector<std::uint8_t> image;
};

TEST_F(DebugInfoRun, HeadCountsAndFiles) {
    EXPECT_EQ(info.version, "version\tmajor=2,minor=0");
    // The counts of info are the records that follow.
    const std::regex count("([a-z]+)=([0-9]+)");
    const std::string fields = info.info.substr(info.info.find('\t') + 1);
    for (auto it = std::sregex_iterator(fields.begin(), fields.end(), count); it != std::sregex_iterator(); ++it)
        EXPECT_EQ(info.counts[(*it)[1]], std::stoul((*it)[2])) << (*it)[1];
    ASSERT_EQ(info.files.size(), 2u);
    EXPECT_EQ(info.files[0].name, "../main.asm");
    EXPECT_EQ(info.files[1].name, "../part.asm");
    EXPECT_EQ(info.files[0].size, std::string(kMain).size());
    EXPECT_EQ(info.files[1].size, std::string(kPart).size());
    // Every source line has its record: 18 and 2.
    std::map<std::uint32_t, std::set<int>> lines;
    for (const auto& [id, l] : info.lines) lines[l.file].insert(l.line);
    EXPECT_EQ(lines[0].size(), 18u);
    EXPECT_EQ(lines[1].size(), 2u);
    EXPECT_EQ(*lines[0].rbegin(), 18);
    EXPECT_EQ(info.counts["mod"], 1u);
    EXPECT_EQ(info.counts["scope"], 1u);
}

TEST_F(DebugInfoRun, OneRomSegmentPerBankOfTheImage) {
    ASSERT_EQ(image.size(), 65536u);
    for (std::uint32_t bank = 0; bank < 2; ++bank) {
        const DebugInfo::Segment& s = info.segments.at(bank);
        EXPECT_EQ(s.start, (bank << 16) | 0x8000u);
        EXPECT_EQ(s.size, 0x8000u);
        ASSERT_TRUE(s.hasOoffs);
        EXPECT_EQ(s.ooffs, bank * 0x8000u);
    }
    for (const auto& [id, s] : info.segments) EXPECT_TRUE(s.hasOoffs) << id;  // all ROM
}

// Every line that placed bytes, and only those, leads to the image offset
// of its bytes, as a reader works it out: the segment's ooffs plus the
// span's start, spans as large as their segment left out.
TEST_F(DebugInfoRun, EveryStatementMapsToTheImageOffsetOfItsBytes) {
    std::map<std::pair<std::string, int>, std::pair<std::uint64_t, std::vector<std::uint8_t>>> found;
    for (const auto& [id, l] : info.lines) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
        for (std::uint32_t s : l.spans) {
            const DebugInfo::Span& span = info.spans.at(s);
            const DebugInfo::Segment& seg = info.segments.at(span.segment);
            if (span.size == seg.size) continue;
            pieces.push_back({seg.ooffs + span.start, span.size});
        }
        if (pieces.empty()) continue;
        std::vector<std::uint8_t> bytes;
        for (const auto& [at, size] : pieces) {
            ASSERT_LE(at + size, image.size());
            bytes.insert(bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                         image.begin() + static_cast<std::ptrdiff_t>(at + size));
        }
        found[{FileOf(id).substr(3), l.line}] = {pieces.front().first, bytes};
    }
    std::map<std::pair<std::string, int>, std::pair<std::uint64_t, std::vector<std::uint8_t>>> expected;
    for (const PlacedLine& p : kPlaced) expected[{p.file, p.line}] = {p.offset, p.bytes};
    EXPECT_EQ(found, expected);
    // Data apart from instructions: the list and the reservation, DW.
    for (const auto& [id, l] : info.lines) {
        if (l.spans.empty()) continue;
        const bool data = info.spans.at(l.spans.front()).data;
        const std::string text = Upper(SourceLine(id));
        const bool isData = text.find(" DB ") != std::string::npos || text.find(" DW ") != std::string::npos ||
                            text.find(" DSB ") != std::string::npos;
        EXPECT_EQ(data, isData) << text;
    }
}

TEST_F(DebugInfoRun, LabelsAgreeWithTheSymbolFileAndSitWhereTheirBytesAre) {
    const std::map<std::string, std::uint32_t> legacy = LegacyValues(dir.Read("main.sym"));
    // name -> image offset of the label's statement, or none for a constant.
    const std::map<std::string, std::int64_t> where = {{"COUNT", -1},   {"RAMVAR", -1},  {"START", 0},
                                                       {"INNER", 9},    {"TABLE", 12},   {"RAMCODE", 17},
                                                       {"RAMLOOP", 18}, {"BANK1", 32768}};
    std::set<std::string> seen;
    for (const DebugInfo::Symbol& s : info.symbols) {
        seen.insert(s.name);
        ASSERT_TRUE(legacy.count(s.name)) << s.name;
        EXPECT_EQ(s.value & 0xFFFFFF, legacy.at(s.name)) << s.name;
        ASSERT_EQ(s.def.size(), 1u) << s.name;
        EXPECT_NE(Upper(SourceLine(s.def[0])).find(s.name), std::string::npos) << s.name;
        const std::int64_t offset = where.at(s.name);
        if (offset < 0) {
            EXPECT_EQ(s.type, "equ") << s.name;
            EXPECT_EQ(s.segment, -1) << s.name;
            continue;
        }
        EXPECT_EQ(s.type, "lab") << s.name;
        ASSERT_GE(s.segment, 0) << s.name;
        const DebugInfo::Segment& seg = info.segments.at(static_cast<std::uint32_t>(s.segment));
        // Where a reader puts the label in the image.
        EXPECT_EQ(static_cast<std::int64_t>(s.value) - seg.start + static_cast<std::int64_t>(seg.ooffs), offset)
            << s.name;
    }
    EXPECT_EQ(seen.size(), legacy.size());
    EXPECT_EQ(seen.size(), where.size());
}

TEST_F(DebugInfoRun, EveryReferenceIsALineThatUsesTheSymbol) {
    const std::map<std::string, std::set<std::pair<std::string, int>>> uses = {{"COUNT", {{"main.asm", 4}}},
                                                                               {"RAMVAR", {{"main.asm", 5}}},
                                                                               {"START", {{"main.asm", 18}}},
                                                                               {"INNER", {{"part.asm", 2}}},
                                                                               {"TABLE", {{"main.asm", 17}}},
                                                                               {"RAMLOOP", {{"main.asm", 13}}},
                                                                               {"RAMCODE", {}},
                                                                               {"BANK1", {}}};
    for (const DebugInfo::Symbol& s : info.symbols) {
        std::set<std::pair<std::string, int>> refs;
        for (std::uint32_t id : s.ref) {
            refs.insert({FileOf(id).substr(3), info.lines.at(id).line});
            // The operand names it.
            const std::string text = Upper(SourceLine(id));
            EXPECT_NE(text.find(s.name, text.find_first_of(' ')), std::string::npos) << s.name << ": " << text;
        }
        EXPECT_EQ(refs, uses.at(s.name)) << s.name;
    }
}

// The same run with and without the option: every other output the same,
// byte for byte.
TEST(DebugInfoOption, ChangesNoOtherOutput) {
    TempDir plain, with;
    for (const TempDir* d : {&plain, &with}) {
        d->Write("main.asm", kMain);
        d->Write("part.asm", kPart);
    }
    RunResult a = RunKobleIn(plain, {"main.asm", "-$", "-l", "--sfc"});
    RunResult b = RunKobleIn(with, {"main.asm", "-$", "-l", "--sfc", "-g", "--map=main.map", "--map-picture=m.svg",
                                    "--debug-labels=main.mlb"});
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(koble_test::MaskedMemoryLine(a.console), koble_test::MaskedMemoryLine(b.console));
    EXPECT_EQ(a.errors, b.errors);
    for (const char* name : {"main.bin", "main.smc", "main.err", "main.lst", "main.sym", "main.sfc"})
        EXPECT_EQ(plain.ReadBytes(name), with.ReadBytes(name)) << name;
    EXPECT_TRUE(with.Exists("main.dbg"));
    for (const char* name : {"main.dbg", "main.map", "m.svg", "main.mlb"}) EXPECT_FALSE(plain.Exists(name)) << name;
}

TEST(DebugInfoOption, RefusedWhenItNamesAnotherOutput) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--debug-info=main.bin"}, "main.bin: the same file as the object file"},
        {{"-g", "--debug-symbols=main.dbg"}, "main.dbg: the same file as the file of --debug-symbols"},
        {{"--debug-labels=main.asm"}, "main.asm: that is the source file"},
        {{"--map=x.txt", "--map-picture=x.txt"}, "x.txt: the same file as the ROM map of --map"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("main.asm", "        NOP\n");
        std::vector<std::string> args = c.args;
        args.push_back("main.asm");
        RunResult r = RunKobleIn(dir, args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_EQ(r.errors, "koble: runtime error: create: " + c.reason + "\n");
        EXPECT_FALSE(dir.Exists("main.bin")) << c.reason;
        EXPECT_EQ(dir.Read("main.asm"), "        NOP\n");
    }
}

// Labels at shared addresses, end markers defined before the real labels.
const char* const kShared =
    "        ORG $8000\n"
    "INIDISP = $2100\n"
    "SPEED   = 3\n"
    "START   NOP             ; the entry\n"
    "PALEND\n"
    "TILES   DB 1,2\n"
    "ROWEND\n"
    "NMICODE\n"
    "        BASE $7E0100\n"
    "NMIDONE RTI\n"
    "        END\n";

// [labels] read by a reader that keeps the first name at an address and by
// one that keeps the last: both show the name defined first.
TEST(LabelFormats, BothKindsOfSymbolReaderShowTheFirstDefinedName) {
    TempDir dir;
    RunResult r = koble_test::Assemble(dir, kShared, {"--debug-symbols=test.wla", "--debug-symbols-all"});
    ASSERT_EQ(r.status, 0) << r.console;
    std::map<std::uint32_t, std::string> firstWins, lastWins;
    bool inLabels = false;
    for (const std::string& l : Lines(dir.Read("test.wla"))) {
        if (!l.empty() && l[0] == '[') {
            inLabels = l == "[labels]";
            continue;
        }
        if (!inLabels || l.empty() || l[0] == ';') continue;
        const std::uint32_t address =
            static_cast<std::uint32_t>(std::stoul(l.substr(0, 2) + l.substr(3, 4), nullptr, 16));
        firstWins.emplace(address, l.substr(8));
        lastWins[address] = l.substr(8);
    }
    const std::map<std::uint32_t, std::string> expected = {
        {0x008000, "START"}, {0x008001, "PALEND"}, {0x008003, "ROWEND"}, {0x7E0100, "NMIDONE"}};
    EXPECT_EQ(firstWins, expected);
    EXPECT_EQ(lastWins, expected);
    // The constants never as labels.
    for (const auto& [address, name] : lastWins) EXPECT_TRUE(name != "INIDISP" && name != "SPEED");
}

TEST(LabelFormats, TheLabelFileReadsBack) {
    TempDir dir;
    RunResult r = koble_test::Assemble(dir, kShared, {"--debug-labels=test.mlb", "--debug-symbols-registers"});
    ASSERT_EQ(r.status, 0) << r.console;
    // type:offset -> name and comment, as a reader that keeps the last line
    // for a place reads it.
    std::map<std::string, std::pair<std::string, std::string>> labels;
    const std::regex line(R"re(^([A-Za-z]+):([0-9A-Fa-f]+)(-[0-9A-Fa-f]+)?:([^:]+)(:(.*))?$)re");
    for (const std::string& l : Lines(dir.Read("test.mlb"))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        labels[m[1].str() + ":" + Upper(m[2])] = {m[4], m[6]};
    }
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"SnesPrgRom:0", {"START", "the entry"}},
        {"SnesPrgRom:1", {"PALEND", "alias TILES"}},
        {"SnesPrgRom:3", {"ROWEND", "alias NMICODE"}},
        {"SnesWorkRam:100", {"NMIDONE", ""}},
        {"SnesWorkRam:3", {"SPEED", ""}},
        {"SnesRegister:2100", {"INIDISP", ""}},
    };
    EXPECT_EQ(labels, expected);
}

// The map's bank totals agree with the image: used and free add up to 32 KB
// a bank, the image has as many banks.
TEST(RomMap, BankTotalsAgreeWithTheImage) {
    TempDir dir;
    dir.Write("main.asm", kMain);
    dir.Write("part.asm", kPart);
    ASSERT_EQ(RunKobleIn(dir, {"main.asm", "--sfc", "--map=main.map"}).status, 0);
    const std::vector<std::string> map = Lines(dir.Read("main.map"));
    EXPECT_EQ(dir.ReadBytes("main.sfc").size(), 2u * 32768u);
    // Bank 0: 9 bytes of main.asm, 3 of part.asm, 8 of main.asm again
    // (the list, the reservation, the BASE block), the 64 bytes of the
    // header; the PAD fill is free. Bank 1: 7 bytes.
    const std::vector<std::string> expected = {
        "ROM map of main.asm: 2 banks of 32768 bytes, 65536 bytes",
        "used 91 bytes, free 65445 bytes",
        "",
        "bank 0: $008000-$00FFFF, image offset $000000-$007FFF",
        "  used 84 bytes, free 32684 bytes, largest free run 32684 bytes at $008014",
        "  $008000-$008008     9  main.asm",
        "  $008009-$00800B     3  part.asm",
        "  $00800C-$008013     8  main.asm",
        "  $00FFC0-$00FFFF    64  (cartridge header and vectors)",
        "",
        "bank 1: $018000-$01FFFF, image offset $008000-$00FFFF",
        "  used 7 bytes, free 32761 bytes, largest free run 32761 bytes at $018007",
        "  $018000-$018006     7  main.asm",
    };
    EXPECT_EQ(map, expected);
}

}  // namespace
