/*
 * Turns the statement and symbol facts of the writing pass into numbered records in memory, then
 * writes them as text. SegmentMap first gives each code or data statement with bytes a segment;
 * spans are cut from those placements and collected per source line, and symbols are tied to line
 * ids and segments. An id is an index into the vector that holds the record or, for a line, a
 * running number over the files, so these orders must not change once ids are taken.
 */
#include "output/debug_info_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_system.h"
#include "output/image_layout.h"
#include "platform/dos_files.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

// The image banks come first, so a bank's number is its index; the runs follow. A bank has its
// full size from the start, whereas a run grows as statements join it.
struct Segment {
    std::uint32_t start;  // CPU address of its first byte
    std::uint64_t size;
    std::uint64_t ooffs;  // offset of its first byte in the image
};

struct Span {
    std::uint32_t segment;
    // Left at 0 in the first list and set when the written list is made.
    std::uint64_t start;  // within the segment
    std::uint64_t size;
    bool data;
};

// digits is a minimum, filled with zeros: Hex(0x12, 6) gives 0x000012, and a longer value is not
// cut.
std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// A name as a quoted string of the format.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Ids 3 and 4 give 3+4. An empty list gives an empty text, so callers test for it and leave the
// attribute out.
std::string JoinIds(const std::vector<std::uint32_t>& ids) {
    std::string text;
    for (std::uint32_t id : ids) {
        if (!text.empty()) text += '+';
        text += std::to_string(id);
    }
    return text;
}

// Absolute, with "." and ".." worked out.
std::filesystem::path AbsolutePath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal();
}

// path as seen from folder; the absolute path when there is no relative one.
std::string RelativeTo(const std::string& path, const std::filesystem::path& folder) {
    const std::filesystem::path absolute = AbsolutePath(path);
    // Works on the path elements alone, so folder has to be absolute and normalized too. From
    // /a/out, /a/src/x.asm becomes ../src/x.asm; paths with different roots, such as two drives,
    // give an empty result.
    std::filesystem::path relative = absolute.lexically_relative(folder);
    return relative.empty() ? absolute.string() : relative.string();
}

// Which image bank a statement's bytes lie in, when they lie where the bank
// is seen by the CPU; otherwise (a BASE block, an odd start address) the
// run of such bytes they belong to, a segment after the banks.
class SegmentMap {
public:
    SegmentMap(const Context& ctx, std::uint64_t banks) : banks_(banks) {
        for (std::uint64_t b = 0; b < banks; ++b)
            segments_.push_back({BankCpuStart(ctx, b), kImageBankBytes, b * kImageBankBytes});
    }

    // The segment for bytes at address, image offset offset, size bytes.
    std::uint32_t Place(std::uint32_t address, std::uint64_t offset, std::uint64_t size) {
        if (const auto bank = InBank(address, offset)) return *bank;
        if (open_ != 0) {
            Segment& last = segments_[open_];
            // Both the image offset and the CPU address must continue the last run. After 3 bytes
            // for $7E0000 at offset 0x100, only a statement for $7E0003 at offset 0x103 extends
            // it; otherwise a new run starts.
            if (offset == last.ooffs + last.size && address == ((last.start + last.size) & 0xFFFFFF)) {
                last.size += size;
                return open_;
            }
        }
        open_ = static_cast<std::uint32_t>(segments_.size());
        segments_.push_back({address, size, offset});
        return open_;
    }

    // The segment a label with value address, defined at image offset
    // offset, sits in; none when no segment holds that pair.
    std::optional<std::uint32_t> Find(std::uint32_t address, std::uint64_t offset) const {
        if (const auto bank = InBank(address, offset)) return bank;
        for (std::size_t i = banks_; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            // The end is included, so a label just behind a run's last byte still finds it: with 3
            // bytes from offset 0x100, offset 0x103 passes. The address test below then decides.
            if (offset < s.ooffs || offset > s.ooffs + s.size) continue;
            if (((s.start + (offset - s.ooffs)) & 0xFFFFFF) == address) return static_cast<std::uint32_t>(i);
        }
        return std::nullopt;
    }

    const std::vector<Segment>& Segments() const { return segments_; }

private:
    // The offset picks the bank, and the address must then be the one that byte is seen at. With
    // bank 1 starting at $018000, offset 0x8010 has to go with $018010; code assembled for $7E0010
    // there is refused and goes to a run.
    std::optional<std::uint32_t> InBank(std::uint32_t address, std::uint64_t offset) const {
        const std::uint64_t bank = offset / kImageBankBytes;
        if (bank >= banks_) return std::nullopt;
        const Segment& s = segments_[bank];
        if (((s.start + (offset - s.ooffs)) & 0xFFFFFF) != address) return std::nullopt;
        return static_cast<std::uint32_t>(bank);
    }

    std::uint64_t banks_;
    std::vector<Segment> segments_;
    // Using 0 for none relies on there being at least one bank, so that index 0 is never a run.
    std::uint32_t open_ = 0;  // the last segment after the banks, 0: none yet
};

// The name of a segment after the banks: what it was assembled for.
std::string SegmentName(const Context& ctx, const std::vector<Segment>& segments, std::size_t i, std::uint64_t banks) {
    char text[32];
    // Banks are named by CPU bank, not by position: from start bank $80, image bank 1 is BANK81.
    // The running number keeps two runs for the same address apart, as in AT7E0000_0 and
    // AT7E0000_1.
    if (i < banks)
        std::snprintf(text, sizeof text, "BANK%02X", static_cast<unsigned>(BankCpuStart(ctx, i) >> 16));
    else
        std::snprintf(text, sizeof text, "AT%06X_%zu", static_cast<unsigned>(segments[i].start), i - banks);
    return text;
}

std::string_view AddressSize(std::uint32_t value) { return value > 0xFFFF ? "far" : "absolute"; }

}  // namespace

// Everything is gathered before anything is written, because the info line near the top states how
// many records of each kind follow.
void WriteDebugInfoFile(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs) {
    const RunOptions& options = ctx.run.options;
    if (options.debugInfoFileName.empty()) return;
    const std::filesystem::path folder = AbsolutePath(OutputPath(options.debugInfoFileName)).parent_path();

    // The segments and spans, statement by statement.
    const std::uint64_t banks = ImageBankCount(facts.objectBytes);
    SegmentMap map(ctx, banks);
    std::vector<Span> spans;
    std::vector<std::int64_t> spanOf(facts.statements.size(), -1);
    // Place can extend only the last run, so the statements have to be taken in sequence.
    for (std::size_t i = 0; i < facts.statements.size(); ++i) {
        const PlacedStatement& st = facts.statements[i];
        if (st.size == 0 || (st.kind != PlacedKind::Code && st.kind != PlacedKind::Data)) continue;
        const auto address = static_cast<std::uint32_t>(st.address) & 0xFFFFFF;
        const std::uint32_t segment = map.Place(address, st.offset, st.size);
        spanOf[i] = static_cast<std::int64_t>(spans.size());
        spans.push_back({segment, 0, st.size, st.kind == PlacedKind::Data});
    }
    const std::vector<Segment>& segments = map.Segments();
    // A span as large as its segment is taken for the segment's own and not
    // read: such a statement is given as two spans.
    std::vector<std::vector<std::uint32_t>> spanIds(spans.size());
    std::vector<Span> written;
    // A second walk, since a run's size is final only after the last statement is placed. s counts
    // just the statements that own a span and so stays equal to spanOf[i].
    for (std::size_t i = 0, s = 0; i < facts.statements.size(); ++i) {
        if (spanOf[i] < 0) continue;
        Span span = spans[s];
        const PlacedStatement& st = facts.statements[i];
        span.start = st.offset - segments[span.segment].ooffs;
        // A run made of one 3-byte statement gets a span of 2 bytes at 0 and one of 1 byte at 2. A
        // 1-byte segment cannot be divided and keeps its single span.
        if (span.size == segments[span.segment].size && span.size > 1) {
            spanIds[s].push_back(static_cast<std::uint32_t>(written.size()));
            written.push_back({span.segment, span.start, span.size - 1, span.data});
            span.start += span.size - 1;
            span.size = 1;
        }
        spanIds[s].push_back(static_cast<std::uint32_t>(written.size()));
        written.push_back(span);
        ++s;
    }

    // The lines: every line of every file up to the last one read, with the
    // spans of its statements.
    std::vector<std::int32_t> lastLine(facts.files.size(), 0);
    // Files without an entry in lastLines start at 0; the statements below can still raise the
    // count.
    for (std::size_t f = 0; f < facts.files.size() && f < facts.lastLines.size(); ++f) lastLine[f] = facts.lastLines[f];
    for (const PlacedStatement& st : facts.statements)
        if (st.file < lastLine.size()) lastLine[st.file] = std::max(lastLine[st.file], st.line);
    std::vector<std::uint32_t> firstLineId(facts.files.size() + 1, 0);
    for (std::size_t f = 0; f < facts.files.size(); ++f)
        firstLineId[f + 1] = firstLineId[f] + static_cast<std::uint32_t>(lastLine[f]);
    // Lines count from 1 and ids from 0, so callers first make sure that the line is at least 1.
    const auto lineIdOf = [&](const PlacedStatement& st) {
        return firstLineId[st.file] + static_cast<std::uint32_t>(st.line - 1);
    };
    std::vector<std::vector<std::uint32_t>> lineSpans(firstLineId.back());
    for (std::size_t i = 0; i < facts.statements.size(); ++i) {
        if (spanOf[i] < 0 || facts.statements[i].line < 1) continue;
        std::vector<std::uint32_t>& ids = lineSpans[lineIdOf(facts.statements[i])];
        for (std::uint32_t id : spanIds[static_cast<std::size_t>(spanOf[i])]) ids.push_back(id);
    }

    // The symbols that were defined in the writing pass.
    struct Symbol {
        std::int32_t record;
        std::uint32_t def;
    };
    std::vector<Symbol> symbols;
    const std::int32_t listed = ListedSymbols(ctx);
    for (std::int32_t r = 0; r < listed && static_cast<std::size_t>(r) < facts.symbols.size(); ++r) {
        const std::int64_t at = facts.symbols[static_cast<std::size_t>(r)].definedAt;
        if (at < 0 || facts.statements[static_cast<std::size_t>(at)].line < 1) continue;
        symbols.push_back({r, lineIdOf(facts.statements[static_cast<std::size_t>(at)])});
    }
    // Keeps the type count in the info line in step with the type record at the end.
    const bool anyData = std::any_of(written.begin(), written.end(), [](const Span& s) { return s.data; });

    std::string base(ctx.run.objectFileName.view());
    base.resize(base.size() - 4);  // ".bin"
    const std::string image = options.sfcFileName.empty() ? base + ".sfc" : options.sfcFileName;
    std::string moduleName = std::filesystem::path(base).filename().string();

    OutputFile file;
    file.Create(options.debugInfoFileName, false, outputs);
    file.WriteLine("version\tmajor=2,minor=0");
    file.WriteLine("info\tcsym=0,file=" + std::to_string(facts.files.size()) +
                   ",lib=0,line=" + std::to_string(firstLineId.back()) +
                   ",mod=1,scope=1,seg=" + std::to_string(segments.size()) + ",span=" + std::to_string(written.size()) +
                   ",sym=" + std::to_string(symbols.size()) + ",type=" + (anyData ? "1" : "0"));
    FileSystem& fs = FileSystemOf(ctx);
    for (std::size_t f = 0; f < facts.files.size(); ++f) {
        const std::string resolved = ResolveDosPath(facts.files[f], fs);
        FileStatus status;
        // A failed lookup drops whatever status holds. The file record is still written, since
        // line records refer to the file by id.
        if (fs.PathStatus(resolved, status) != 0) status = FileStatus{};
        file.WriteLine("file\tid=" + std::to_string(f) + ",name=" + Quoted(RelativeTo(resolved, folder)) +
                       ",size=" + std::to_string(status.size) +
                       ",mtime=" + Hex(static_cast<std::uint64_t>(status.modifiedSeconds), 8) + ",mod=0");
    }
    for (std::size_t f = 0; f < facts.files.size(); ++f) {
        // Lines without spans get a record too, because every line up to lastLine was counted and
        // has an id.
        for (std::int32_t l = 1; l <= lastLine[f]; ++l) {
            const std::uint32_t id = firstLineId[f] + static_cast<std::uint32_t>(l - 1);
            std::string line =
                "line\tid=" + std::to_string(id) + ",file=" + std::to_string(f) + ",line=" + std::to_string(l);
            if (!lineSpans[id].empty()) line += ",span=" + JoinIds(lineSpans[id]);
            file.WriteLine(line);
        }
    }
    file.WriteLine("mod\tid=0,name=" + Quoted(moduleName) + ",file=0");
    file.WriteLine("scope\tid=0,name=\"\",mod=0");
    const std::string imageName = Quoted(RelativeTo(OutputPath(image), folder));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The address size comes from the segment's last byte: 32 KB at $008000 end at $00FFFF and
        // are absolute, at $018000 they are far.
        const Segment& s = segments[i];
        file.WriteLine("seg\tid=" + std::to_string(i) + ",name=" + Quoted(SegmentName(ctx, segments, i, banks)) +
                       ",start=" + Hex(s.start, 6) + ",size=" + Hex(s.size, 4) +
                       ",addrsize=" + std::string(AddressSize(s.start + static_cast<std::uint32_t>(s.size) - 1)) +
                       ",type=ro,oname=" + imageName + ",ooffs=" + std::to_string(s.ooffs));
    }
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Span& s = written[i];
        std::string line = "span\tid=" + std::to_string(i) + ",seg=" + std::to_string(s.segment) +
                           ",start=" + std::to_string(s.start) + ",size=" + std::to_string(s.size);
        if (s.data) line += ",type=0";
        file.WriteLine(line);
    }
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& sym = symbols[i];
        const SymbolRecord& record = ctx.symbols.SymbolPool[static_cast<std::size_t>(sym.record)];
        const SymbolFacts& known = facts.symbols[static_cast<std::size_t>(sym.record)];
        const bool label = IsLabelRecord(ctx, sym.record);
        std::vector<std::uint32_t> refs;
        for (std::uint32_t at : known.usedAt)
            if (facts.statements[at].line >= 1) refs.push_back(lineIdOf(facts.statements[at]));
        // Several uses on one line make one reference; unique drops only neighbours, so sorting
        // comes first.
        std::sort(refs.begin(), refs.end());
        refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
        // Labels are 24-bit addresses, while a constant keeps all 32 bits: -1 is written as
        // 0xFFFFFFFF.
        const std::uint32_t value = static_cast<std::uint32_t>(record.value) & (label ? 0xFFFFFFu : 0xFFFFFFFFu);
        std::string line = "sym\tid=" + std::to_string(i) + ",name=" + Quoted(SymbolName(record)) + ",addrsize=";
        // Only a constant can be zeropage; a label at $12 is still absolute.
        line += label ? AddressSize(value) : (value <= 0xFF ? "zeropage" : AddressSize(value));
        line += ",scope=0,def=" + std::to_string(sym.def);
        if (!refs.empty()) line += ",ref=" + JoinIds(refs);
        line += ",val=" + Hex(value, 0);
        if (label) {
            const PlacedStatement& at = facts.statements[static_cast<std::size_t>(known.definedAt)];
            if (const auto segment = map.Find(value, at.offset)) line += ",seg=" + std::to_string(*segment);
            line += ",type=lab";
        } else {
            line += ",type=equ";
        }
        file.WriteLine(line);
    }
    // The one type the data spans refer to.
    if (anyData) file.WriteLine("type\tid=0,val=\"800120\"");
    file.Close();
}

}  // namespace koble
