#include "source/prepared_source.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>

#include "core/directive_words.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"
#include "platform/run_signals.h"
#include "platform/system_memory.h"
#include "platform/usable_cores.h"
#include "source/source_prefetch.h"
#include "source/splitter.h"

namespace koble {

namespace {

using PreparedPart = PreparedSource::Part;

// Spare bytes behind a part's fields: a field of up to 255 characters may be
// copied in whole 32-byte blocks.
constexpr std::size_t kFieldPadding = 32;

// Every statement takes at least one character of its prepared line.
static_assert(SourceText::kCapacity <= 255, "a LineRecord counts a line's statements in a byte");
static_assert(PreparedSource::kBlockLines * 255 <= 0xFFFF,
              "a block's statements counted in LineRecord::blockStatement");
// The splitter's codes fit SplitResult::code, the rows SplitResult::row.
static_assert(kMnemonicRowCount <= static_cast<int>(PreparedSource::SplitResult::kRowNone), "a row in a byte");

// The rows of SRC and INCSRC, whose files may be prepared ahead: a table
// made once, since every statement with an operand asks.
bool IsIncludeSourceRow(std::int16_t row) {
    static const std::array<bool, kMnemonicRowCount> kIncludeRows = [] {
        std::array<bool, kMnemonicRowCount> rows{};
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = DirectiveKindOf(MnemonicTable[i].word) == DirectiveKind::IncludeSource;
        return rows;
    }();
    if (row < 0 || row >= kMnemonicRowCount) return false;
    return kIncludeRows[static_cast<std::size_t>(row)];
}

// The file name an INCSRC operand gives (its quotes removed), as far as a
// guess needs: the file is opened by its own name when it is included.
std::string_view IncludedName(std::string_view operand) {
    operand = operand.substr(0, SourceText::kCapacity);
    if (operand.empty() || !QuoteState::IsQuoteCharacter(operand.front())) return operand;
    if (operand.size() < 2) return {};
    return operand.substr(1, operand.size() - 2);
}

// Reads, prepares and splits the lines of data[begin, end), where end is the
// end of the data or follows an LF; the data is a DOS text (no Ctrl-Z). The
// lines go to lines[0..), which has room for every one of them, and where
// they start to rawOffsets[0..) unless that is null.
void PrepareLines(std::string_view data, std::size_t begin, std::size_t end, std::uint16_t partIndex, bool keepComments,
                  OperandAnalysis analyzeOperand, PreparedPart& part, PreparedSource::LineRecord* lines,
                  PreparedSource::Block* blocks, std::uint32_t* rawOffsets, std::size_t lineCount,
                  SourcePrefetch* prefetch) {
    part.statements.reserve(lineCount + lineCount / 8);
    part.fields.reserve(end - begin);
    std::size_t pos = begin;
    std::size_t n = 0;
    std::uint32_t blockFirst = 0;  // the first statement of line n's block
    while (pos < end) {
        const DosLine raw = ReadDosLine(data, pos, end);
        if (n % PreparedSource::kBlockLines == 0) {
            blockFirst = static_cast<std::uint32_t>(part.statements.size());
            if (n < lineCount) blocks[n >> PreparedSource::kBlockShift] = {blockFirst, partIndex};
        }
        PreparedSource::LineRecord line{static_cast<std::uint16_t>(part.statements.size() - blockFirst), 0,
                                        static_cast<std::uint8_t>(raw.text.size())};
        const SourceText prepared = PrepareLine(raw.text);
        std::string_view rest = prepared.view();
        while (!rest.empty()) {
            PreparedSource::SplitResult split{};
            StatementFields fields;
            std::int16_t row = MnemonicNotFound;
            const int code = SplitStatementFields(rest, fields, row);
            split.Set(static_cast<std::uint32_t>(part.fields.size()), row, code);
            // Worked out here, by the workers, for the instructions to come;
            // only the instruction encoders read it (directives and data lists
            // never do, and a missing form is worked out where it is needed).
            if (analyzeOperand && !fields.operand.empty() && row >= 0 && row < kMnemonicRowCount &&
                MnemonicTable[static_cast<std::size_t>(row)].opcodeClass != kDirectiveClass)
                split.operandForm = analyzeOperand(fields.operand.substr(0, SourceText::kCapacity));
            if (prefetch && !fields.operand.empty() && IsIncludeSourceRow(row))
                prefetch->Request(IncludedName(fields.operand));
            const std::string_view parts[4] = {fields.label, fields.mnemonic, fields.operand, fields.comment};
            // The kept fields back to back, the room made once.
            const int kept = keepComments ? 4 : 3;
            std::size_t length = 0;
            for (int f = 0; f < 4; ++f) {
                split.fieldLength[f] = static_cast<std::uint8_t>(parts[f].size());
                if (f < kept) length += parts[f].size();
            }
            const std::size_t at = part.fields.size();
            part.fields.resize(at + length);
            char* out = part.fields.data() + at;
            for (int f = 0; f < kept; ++f) {
                if (parts[f].empty()) continue;
                std::memcpy(out, parts[f].data(), parts[f].size());
                out += parts[f].size();
            }
            part.statements.push_back(split);
            ++line.statementCount;
        }
        if (n < lineCount) {
            if (rawOffsets) rawOffsets[n] = static_cast<std::uint32_t>(pos);
            lines[n++] = line;
        }
        pos = raw.next;
    }
    part.fields.insert(part.fields.end(), kFieldPadding, '\0');
}

// The number of LF bytes in p[0, n). The whole source is counted before the
// workers start, so this runs 16 bytes at a time where the processor can.
std::size_t CountLineFeeds(const char* p, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Up to 255 blocks add their matches (0 or -1 a byte) before they are summed.
        __m128i matches = _mm_setzero_si128();
        std::size_t blocks = 0;
        for (; blocks < 255 && i + 16 <= n; ++blocks, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            matches = _mm_sub_epi8(matches, _mm_cmpeq_epi8(bytes, feed));
        }
        const __m128i sums = _mm_sad_epu8(matches, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < n; ++i) count += p[i] == '\n';
    return count;
}

// The number of lines ReadDosLine finds in data[begin, end).
std::size_t CountLines(std::string_view data, std::size_t begin, std::size_t end) {
    if (begin >= end) return 0;
    return CountLineFeeds(data.data() + begin, end - begin) + (data[end - 1] != '\n');
}

// Large sources are cut into parts of about this size, prepared by up to
// kMaxWorkers threads in order; small ones are prepared at once. Four keep
// ahead of pass 1; more only crowd the reader on a busy machine.
constexpr std::size_t kPartBytes = 512u << 10;
// A smaller source that the statement loop waits for is cut into four
// parts of at least this size, so that pass 1 starts on the first while the
// others are prepared. One made ahead by the prefetch is made whole.
constexpr std::size_t kSmallPartBytes = 64u << 10;
// The first parts of a source the statement loop waits for are smaller,
// each half as large again as the one before, from this size: pass 1 waits
// only for the first (a few hundred lines), and each later part is mostly
// ready by the time pass 1 reaches it, since preparing a line takes a
// worker about as long as assembling it takes pass 1.
constexpr std::size_t kFirstPartBytes = 16u << 10;
constexpr std::size_t kMaxParts = 1u << 16;  // Block::part
constexpr unsigned kMaxWorkers = 4;
// Every source is cut into parts of at most kPartBytes and up to a block of
// lines more, whose fields take at most 8 bytes for each byte read (a tab becomes
// up to 8 spaces) and 255 for a line: within SplitResult's field offsets.
static_assert((kMaxParts - 8) * kPartBytes > PreparedSource::kMaxSize, "parts of kPartBytes, after a few smaller ones");
static_assert(8 * kPartBytes + 255 * PreparedSource::kBlockLines + kFieldPadding <=
                  PreparedSource::SplitResult::kOffsetMask,
              "field offsets in 23 bits");

}  // namespace

PreparedSource::PreparedSource(FileContents contents, const FileIdentity& identity, bool keepRaw, bool keepComments,
                               OperandAnalysis analyzeOperand, SourcePrefetch* prefetch, bool awaited)
    : raw_(std::move(contents)),
      keepRaw_(keepRaw),
      keepComments_(keepComments),
      analyzeOperand_(analyzeOperand),
      prefetch_(prefetch),
      data_(DosText(raw_.bytes)),
      identity_(identity) {
    const std::string_view data = data_;
    std::size_t partBytes = kPartBytes;
    if (awaited && data.size() < 4 * kPartBytes) partBytes = std::max(kSmallPartBytes, data.size() / 4 + 1);
    // Parts end after a line and hold whole blocks of lines, but the last.
    bounds_.push_back(0);
    firstLine_.push_back(0);
    std::size_t nextPart = awaited && data.size() > partBytes ? std::min(kFirstPartBytes, partBytes) : partBytes;
    for (std::size_t at = nextPart; at < data.size(); at = bounds_.back() + nextPart) {
        const void* nl = std::memchr(data.data() + at, '\n', data.size() - at);
        if (!nl) break;
        std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(nl) - data.data()) + 1;
        std::size_t lines = CountLines(data, bounds_.back(), cut);
        while (lines % kBlockLines != 0 && cut < data.size()) {
            nl = std::memchr(data.data() + cut, '\n', data.size() - cut);
            if (!nl) break;
            cut = static_cast<std::size_t>(static_cast<const char*>(nl) - data.data()) + 1;
            ++lines;
        }
        if (cut >= data.size() || lines % kBlockLines != 0) break;
        bounds_.push_back(cut);
        firstLine_.push_back(firstLine_.back() + lines);
        nextPart = std::min(nextPart + nextPart / 2, partBytes);
    }
    bounds_.push_back(data.size());
    firstLine_.push_back(firstLine_.back() + CountLines(data, bounds_[bounds_.size() - 2], data.size()));
    const std::size_t partCount = bounds_.size() - 1;

    // Every part's lines go straight to their place in the whole table.
    lines_.resize(firstLine_.back());
    blocks_.resize((lines_.size() + kBlockLines - 1) >> kBlockShift);
    if (keepRaw_) rawOffsets_.resize(lines_.size());
    parts_.resize(partCount);
    partState_.assign(partCount, PartWaiting);
    failures_.resize(partCount);

    if (partCount < 2) {
        // Not worth a thread: prepared here and now.
        for (std::size_t i = 0; i < partCount; ++i) {
            PreparePart(i);
            partState_[i] = PartReady;
        }
        readyParts_ = partCount;
        readyLines_ = lines_.size();
        if (!keepRaw_) raw_ = FileContents();
        return;
    }
    // On a single processor the reader prepares every part itself, as it needs it.
    unsigned workers = UsableCores() - 1;
    if (workers > kMaxWorkers) workers = kMaxWorkers;
    if (workers > partCount) workers = static_cast<unsigned>(partCount);
    workers_.reserve(workers);
    const SignalsBlocked blocked;  // the workers inherit it: the run's signals go to the main thread
    for (unsigned w = 0; w < workers; ++w) {
        try {
            workers_.emplace_back([this] { WorkerLoop(); });
        } catch (const std::exception&) {
            break;  // no thread to be had: the reader prepares what is left
        }
    }
}

PreparedSource::~PreparedSource() {
    {
        // Parts nobody has taken are not needed any more.
        std::lock_guard<std::mutex> lock(mutex_);
        nextWaiting_ = partState_.size();
    }
    JoinWorkers();
}

void PreparedSource::PreparePart(std::size_t i) const {
    PrepareLines(data_, bounds_[i], bounds_[i + 1], static_cast<std::uint16_t>(i), keepComments_, analyzeOperand_,
                 parts_[i], lines_.data() + firstLine_[i], blocks_.data() + (firstLine_[i] >> kBlockShift),
                 keepRaw_ ? rawOffsets_.data() + firstLine_[i] : nullptr, firstLine_[i + 1] - firstLine_[i], prefetch_);
    // Nothing reads a prepared part's text again unless it is kept for the
    // trace: the memory of the pages that lie wholly inside the part goes
    // back to the system now, not when the last part is done.
    if (!keepRaw_) ReturnWholePages(data_.data() + bounds_[i], data_.data() + bounds_[i + 1]);
}

bool PreparedSource::Claim(std::size_t i) const {
    if (partState_[i] != PartWaiting) return false;
    partState_[i] = PartInWork;
    while (nextWaiting_ < partState_.size() && partState_[nextWaiting_] != PartWaiting) ++nextWaiting_;
    return true;
}

void PreparedSource::PrepareClaimed(std::size_t i, std::unique_lock<std::mutex>& lock) const {
    lock.unlock();
    std::exception_ptr failure;
    try {
        PreparePart(i);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    failures_[i] = failure;
    partState_[i] = PartReady;
    partReady_.notify_all();
}

void PreparedSource::WorkerLoop() const {
    std::unique_lock<std::mutex> lock(mutex_);
    while (nextWaiting_ < partState_.size()) {
        const std::size_t i = nextWaiting_;
        Claim(i);
        PrepareClaimed(i, lock);
    }
}

void PreparedSource::AwaitLine(std::size_t i) const {
    if (i >= lines_.size()) return;  // past the end: the caller's index check fails, as for any vector
    // The part that holds line i.
    std::size_t part = readyParts_;
    while (firstLine_[part + 1] <= i) ++part;
    std::unique_lock<std::mutex> lock(mutex_);
    while (partState_[part] != PartReady) {
        if (Claim(part))
            PrepareClaimed(part, lock);
        else
            partReady_.wait(lock);
    }
    if (failures_[part]) std::rethrow_exception(failures_[part]);
    while (readyParts_ < partState_.size() && partState_[readyParts_] == PartReady && !failures_[readyParts_])
        ++readyParts_;
    readyLines_ = firstLine_[readyParts_];
    if (readyParts_ == partState_.size()) {
        lock.unlock();
        JoinWorkers();
        if (!keepRaw_) raw_ = FileContents();
    }
}

void PreparedSource::JoinWorkers() const {
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

void PreparedSource::Fields(const Line& line, const SplitResult& split, Statement& stmt, bool withComment) const {
    // Every part's fields end in kFieldPadding spare bytes, so whole blocks
    // may be copied.
    const char* p = parts_[line.part].fields.data() + split.FieldOffset();
    stmt.label.assignPadded(p, split.fieldLength[0]);
    p += split.fieldLength[0];
    stmt.mnemonic.assignPadded(p, split.fieldLength[1]);
    p += split.fieldLength[1];
    stmt.operand.assignPadded(p, split.fieldLength[2]);
    stmt.operandForm = split.operandForm;
    p += split.fieldLength[2];
    if (withComment && keepComments_)
        stmt.comment.assignPadded(p, split.fieldLength[3]);
    else
        stmt.comment.clear();
}

namespace {

// The run's files made ahead, when they are made with the settings in force.
// None when the run reads another file system than the kernel's: that one
// need not bear being read from several threads.
SourcePrefetch* UsablePrefetch(Context& ctx, bool keepRaw, bool keepComments) {
    FileSystem& fs = FileSystemOf(ctx);
    if (!fs.IsTheKernels()) return nullptr;
    auto& prefetch = SourceFilesOf(ctx).prefetch;
    if (!prefetch) prefetch = std::make_shared<SourcePrefetch>(keepRaw, keepComments, ctx.source.analyzeOperand, fs);
    return prefetch->SameSettings(keepRaw, keepComments, ctx.source.analyzeOperand) ? prefetch.get() : nullptr;
}

}  // namespace

SourceFiles& SourceFilesOf(Context& ctx) {
    if (!ctx.source.openFiles) ctx.source.openFiles = std::make_unique<SourceFiles>();
    return static_cast<SourceFiles&>(*ctx.source.openFiles);
}

void ReleasePreparedSources(Context& ctx) {
    SourceFiles& s = SourceFilesOf(ctx);
    s.SourceFile.reset();
    s.preparedSources.clear();
    // Last: the forms above may still have workers that ask it for files.
    s.prefetch.reset();
}

std::shared_ptr<const PreparedSource> OpenPreparedSource(Context& ctx, std::string_view name) {
    std::string path;
    FileIdentity identity;
    FileSystem& fs = FileSystemOf(ctx);
    auto& cache = SourceFilesOf(ctx).preparedSources;
    // A file is read once a run, and every pass assembles that reading, even
    // when the file has changed since: passes of two versions of it would give
    // bytes of neither. (The form also stays for the run, so that nothing
    // keyed by its address can meet another form there.)
    if (const auto known = cache.find(ResolveDosPath(name, fs)); known != cache.end()) return known->second;
    int fd = OpenTextForReading(name, &path, &identity, fs);
    if (fd < 0) return nullptr;
    if (const auto known = cache.find(path); known != cache.end()) {
        fs.Close(fd);
        return known->second;
    }
    if (identity.size >= 0 && static_cast<std::uint64_t>(identity.size) > PreparedSource::kMaxSize) {
        fs.Close(fd);
        FailIo("read", name, EFBIG);
    }
    const RunOptions& opt = ctx.run.options;
    const bool keepComments = opt.internalDebugging || opt.displayAssembly || opt.generateSourceListing;
    SourcePrefetch* prefetch = UsablePrefetch(ctx, opt.internalDebugging, keepComments);
    std::shared_ptr<const PreparedSource> prepared = prefetch ? prefetch->Take(name, path, identity) : nullptr;
    if (prepared)
        fs.Close(fd);
    else
        prepared = std::make_shared<const PreparedSource>(ReadAndClose(fd, name, fs), identity, opt.internalDebugging,
                                                          keepComments, ctx.source.analyzeOperand, prefetch, true);
    cache.emplace(path, prepared);
    return prepared;
}

}  // namespace koble
