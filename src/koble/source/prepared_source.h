// A source file read, prepared and split once per run. Reading, preparing and
// splitting a line give the same result in every pass, so the statement loop
// and the start-address pre-scan take the statements from here; the handlers
// still run for every statement in every pass.
//
// A large source is prepared in parts by worker threads while the first
// lines are already being assembled: a line is handed out once its part is
// ready, and a part no worker has taken yet is prepared by the reader
// itself, so the result never depends on the threads the system grants.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "platform/big_buffer.h"
#include "platform/dos_files.h"

namespace koble {

class SourcePrefetch;

// The row byte of a split statement: a mnemonic row, MnemonicNone, or no row
// and the splitter's code. A table, so that reading a statement stays a few
// instructions.
namespace split_rows {
inline constexpr std::uint32_t kNone = 252;  // MnemonicNone; the rows lie below
// No row, and the splitter's code: MissingQuotationMark, TooManyFields, NotValidOperator.
inline constexpr std::uint32_t kMissingQuote = 253;
inline constexpr std::uint32_t kTooManyFields = 254;
inline constexpr std::uint32_t kNotValid = 255;
struct Meaning {
    std::int16_t index[256];
    std::int8_t code[256];
};
constexpr Meaning MeaningOfRows() {
    Meaning m{};
    for (std::uint32_t row = 0; row < 256; ++row) {
        m.index[row] = row < kNone ? static_cast<std::int16_t>(row) : MnemonicNotFound;
        m.code[row] = 0;
    }
    m.index[kNone] = MnemonicNone;
    m.code[kMissingQuote] = SplitterCode::MissingQuotationMark;
    m.code[kTooManyFields] = SplitterCode::TooManyFields;
    m.code[kNotValid] = SplitterCode::NotValidOperator;
    return m;
}
}  // namespace split_rows
inline constexpr split_rows::Meaning kSplitRows = split_rows::MeaningOfRows();

class PreparedSource {
public:
    // A line as handed out.
    struct Line {
        std::uint32_t firstStatement;  // within its part
        std::uint16_t statementCount;
        std::uint8_t rawLength;
        std::uint16_t part;   // the part that holds its statements
        std::uint32_t index;  // within the file
    };
    // A line as kept, in 4 bytes, not 8: its part and where its block's
    // statements begin are kept once for each block of kBlockLines lines
    // (parts hold whole blocks), its first statement as the distance from there.
    struct LineRecord {
        std::uint16_t blockStatement;  // the first statement, after its block's first
        std::uint8_t statementCount;   // a line has at most 255 characters
        std::uint8_t rawLength;
    };
    struct Block {
        std::uint32_t firstStatement;  // within its part
        std::uint16_t part;
    };
    static constexpr std::size_t kBlockShift = 8;
    static constexpr std::size_t kBlockLines = std::size_t{1} << kBlockShift;
    struct SplitResult {
        // Where its fields start within its part's fields (bits 0-22: label,
        // mnemonic, operand and comment back to back; a part holds less than
        // 8 MB of them), its mnemonic row (bits 23-30), which also tells the
        // splitter's codes but IllegalForcedType (those leave no row), and
        // IllegalForcedType (bit 31): a statement without a code lies below
        // kCoded. 12 bytes a statement, not 16.
        std::uint32_t place;
        std::uint8_t fieldLength[4];
        OperandForm operandForm;  // of the operand field

        static constexpr std::uint32_t kOffsetMask = 0x7FFFFFu;
        static constexpr std::uint32_t kForcedType = 1u << 31;
        static constexpr std::uint32_t kRowNone = split_rows::kNone;
        static constexpr std::uint32_t kRowMissingQuote = split_rows::kMissingQuote;
        static constexpr std::uint32_t kRowTooManyFields = split_rows::kTooManyFields;
        static constexpr std::uint32_t kRowNotValid = split_rows::kNotValid;
        static constexpr std::uint32_t kCoded = kRowMissingQuote << 23;  // the first place with a code
        // The splitter's code and row as SplitStatementFields gives them: a
        // code but IllegalForcedType leaves the row MnemonicNotFound, and
        // MnemonicNotFound comes with one of those codes (so with 0 and
        // IllegalForcedType, there is a row or MnemonicNone).
        void Set(std::uint32_t fieldOffset, std::int16_t mnemonicIndex, int code) {
            std::uint32_t row;
            if (code == 0 || code == SplitterCode::IllegalForcedType)
                row = mnemonicIndex >= 0 && mnemonicIndex < kMnemonicRowCount
                          ? static_cast<std::uint32_t>(mnemonicIndex)
                          : kRowNone;
            else
                row = code == SplitterCode::MissingQuotationMark ? kRowMissingQuote
                      : code == SplitterCode::TooManyFields      ? kRowTooManyFields
                                                                 : kRowNotValid;
            place =
                (fieldOffset & kOffsetMask) | (code == SplitterCode::IllegalForcedType ? kForcedType : 0u) | row << 23;
        }
        std::uint32_t FieldOffset() const { return place & kOffsetMask; }
        int Code() const {
            if (place < kCoded) return 0;
            return (place & kForcedType) != 0 ? SplitterCode::IllegalForcedType
                                              : kSplitRows.code[(place >> 23) & 0xFFu];
        }
        std::int16_t MnemonicIndex() const { return kSplitRows.index[(place >> 23) & 0xFFu]; }
    };
    static_assert(sizeof(SplitResult) == 12, "one record a statement");

    // Largest source the offsets can address.
    static constexpr std::size_t kMaxSize = 0xFFFFFFFFu;

    // Reads the lines of contents with the DOS rules and splits them. The
    // text as read is kept only when keepRaw is set (for the trace lines),
    // the comments only when keepComments is (for listings and traces).
    // analyzeOperand (optional) works out the operand forms of the
    // instructions ahead of the encoders.
    // prefetch (optional) is asked for the files of the INCSRC statements.
    // awaited: the statement loop waits for it now, so even a small source
    // is cut into parts for the workers.
    PreparedSource(FileContents contents, const FileIdentity& identity, bool keepRaw, bool keepComments = true,
                   OperandAnalysis analyzeOperand = nullptr, SourcePrefetch* prefetch = nullptr, bool awaited = false);
    ~PreparedSource();
    PreparedSource(const PreparedSource&) = delete;
    PreparedSource& operator=(const PreparedSource&) = delete;

    const FileIdentity& Identity() const { return identity_; }
    std::size_t LineCount() const { return lines_.size(); }
    // Line i, once its part is ready. The lines are meant to be read by one
    // thread; a failure to prepare the part is thrown here.
    Line LineAt(std::size_t i) const {
        if (i >= readyLines_) AwaitLine(i);
        const LineRecord r = lines_[i];
        const Block& b = blocks_[i >> kBlockShift];
        return Line{b.firstStatement + r.blockStatement, r.statementCount, r.rawLength, b.part,
                    static_cast<std::uint32_t>(i)};
    }
    // The line as read (at most 255 characters), when the text is kept.
    std::string_view RawLine(const Line& line) const {
        if (!raw_.keeper || rawOffsets_.empty()) return {};
        return std::string_view(raw_.bytes.data() + rawOffsets_[line.index], line.rawLength);
    }
    // Statement k of a line.
    const SplitResult& StatementAt(const Line& line, std::uint32_t k) const {
        return parts_[line.part].statements[line.firstStatement + k];
    }
    // The number of statements of part i (a Line's part), once it is ready.
    std::size_t StatementsInPart(std::uint16_t i) const { return parts_[i].statements.size(); }
    bool CommentsKept() const { return keepComments_; }
    // The fields of a split statement: label, mnemonic, operand and (when
    // kept) comment back to back, in place for the run.
    const char* FieldText(const Line& line, const SplitResult& split) const {
        return parts_[line.part].fields.data() + split.FieldOffset();
    }
    // Fills stmt with the fields of a split statement of line; the comment,
    // which only listings and traces show, is left empty unless withComment
    // (and the comments are kept).
    void Fields(const Line& line, const SplitResult& split, Statement& stmt, bool withComment = true) const;

    // What one worker makes of a range of whole lines.
    template <typename T>
    using BigVector = std::vector<T, BigBufferAllocator<T>>;
    struct Part {
        BigVector<SplitResult> statements;
        BigVector<char> fields;
    };

private:
    enum PartState : std::uint8_t { PartWaiting, PartInWork, PartReady };

    void PreparePart(std::size_t i) const;
    // Prepares a claimed part with the lock given up meanwhile, and marks it ready.
    void PrepareClaimed(std::size_t i, std::unique_lock<std::mutex>& lock) const;
    void WorkerLoop() const;
    // Claims part i when nobody has (lock held): true when the caller is to prepare it.
    bool Claim(std::size_t i) const;
    void AwaitLine(std::size_t i) const;
    void JoinWorkers() const;

    // The text is needed while parts are prepared, and afterwards for the
    // trace lines only.
    mutable FileContents raw_;
    bool keepRaw_;
    bool keepComments_;
    OperandAnalysis analyzeOperand_;
    SourcePrefetch* prefetch_;
    std::string_view data_;  // the DOS text of raw_
    FileIdentity identity_;
    mutable BigVector<LineRecord> lines_;          // every line, filled part by part
    mutable std::vector<Block> blocks_;            // and every block of them
    mutable BigVector<std::uint32_t> rawOffsets_;  // where each line starts, when the text is kept
    mutable std::vector<Part> parts_;              // statements and fields, part by part
    std::vector<std::size_t> bounds_;              // part i holds data_[bounds_[i], bounds_[i + 1])
    std::vector<std::size_t> firstLine_;           // and the lines from firstLine_[i], whole blocks but in the last

    mutable std::mutex mutex_;
    mutable std::condition_variable partReady_;
    mutable std::vector<std::uint8_t> partState_;
    mutable std::vector<std::exception_ptr> failures_;
    mutable std::size_t nextWaiting_ = 0;  // no waiting part comes before it
    mutable std::vector<std::thread> workers_;
    // The reader's own: every line before readyLines_ (every part before
    // readyParts_) is ready.
    mutable std::size_t readyLines_ = 0;
    mutable std::size_t readyParts_ = 0;
};

// The source floor's part of the run, kept in its Context.
struct SourceFiles final : FloorState {
    // INCSRC files prepared ahead (first, so destroyed last: the forms below
    // may still have workers that ask it for more).
    std::shared_ptr<SourcePrefetch> prefetch;
    std::shared_ptr<const PreparedSource> SourceFile;  // open while it is read
    // Every source file of the run, read and split once (keyed by path) and
    // kept, as read, until the run is done.
    std::unordered_map<std::string, std::shared_ptr<const PreparedSource>> preparedSources;
};
SourceFiles& SourceFilesOf(Context& ctx);

// The prepared form of the named file: from the run's cache while the file
// is unchanged, else read anew. nullptr when it cannot be opened.
std::shared_ptr<const PreparedSource> OpenPreparedSource(Context& ctx, std::string_view name);
// After the last pass: the run's prepared sources (and the files made ahead) are given back.
void ReleasePreparedSources(Context& ctx);

}  // namespace koble
