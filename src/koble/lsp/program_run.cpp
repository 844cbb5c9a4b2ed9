/*
 * Runs the assembler over one program with a Collector attached to its hooks, and gives back what
 * the Collector gathered as ProgramFacts. The hooks take what the facts need and pass the call on
 * to the reports, whose diagnostics come back through Record. Statements are gathered in the final
 * pass alone: LineBegins and StatementBegins note the place, StatementDone adds the fact, PassEnds
 * fills in the widths, and PassesEnded sets the field views and the symbols. Entries refer to each
 * other by position in their vectors, so that order matters. A set cancel flag ends the run by an
 * exception that AssembleProgram turns into an empty result.
 */
#include "lsp/program_run.h"

#include <streambuf>
#include <unordered_map>

#include "core/messages.h"
#include "core/output_sink.h"
#include "driver/analysis_run.h"
#include "lsp/overlay_file_system.h"
#include "platform/dos_files.h"
#include "source/include_lookup.h"
#include "symbols/symbol_table.h"
#include "toolchain/diagnostic_record.h"
#include "toolchain/toolchain_observer.h"

namespace koble {

namespace {

// Thrown from the hooks of Collector when cancel is set, and caught in AssembleProgram. It does
// not derive from std::exception, so a handler for that type on the way would let it through.
struct RunCancelled {};

// Text written to a stream, kept whole so that what one call added can be read.
class GrowingText : public std::streambuf {
public:
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) text += static_cast<char>(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        text.append(s, static_cast<std::size_t>(n));
        return n;
    }
};

class DiscardedText : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Counts the bytes of the object output without keeping them. WriteLine adds one for the line end,
// so a text of 10 characters counts as 11.
class CountingSink final : public OutputSink {
public:
    std::int64_t count = 0;
    void Write(const void*, std::size_t size) override { count += static_cast<std::int64_t>(size); }
    void WriteLine(std::string_view text) override { count += static_cast<std::int64_t>(text.size()) + 1; }
};

bool IsAnonymous(std::string_view label) { return !label.empty() && (label[0] == '-' || label[0] == '+'); }

std::string_view Cut(std::string_view name) { return name.substr(0, kSymbolNameLength); }

class Collector final : public DiagnosticObserver, public AnalysisHooks {
public:
    // watcher and objectBytes are inherited, and both point into this object, as the listener set
    // in Forward does. A Collector must therefore stay where it was built until the run is over.
    Collector(ProgramFacts& facts, const std::atomic<bool>& cancel, LastRun* last)
        : facts_(facts), cancel_(cancel), last_(last) {
        watcher = this;
        objectBytes = &object_;
    }

    void PassBegins(Context& ctx) override {
        final_ = IsWritingPass(ctx.run.pass);
        // Before the final pass nothing is kept but what the reports keep.
        seesEveryEarlierStatement = reports && reports->seesEveryEarlierStatement;
        if (reports && last_) reports->state.widthMemo = &last_->widths;
        if (final_) {
            facts_.statements.clear();
            fields_.clear();
            fieldsAt_.clear();
            lineFileKnown_ = false;
            if (last_) {
                facts_.statements.reserve(last_->statements);
                fieldsAt_.reserve(last_->statements);
                fields_.reserve(last_->fieldBytes);
            }
            // These are emptied together with the statements: bytesAt, the statement indices of
            // labels and includes, and the pairs in instructionOf_ are positions that begin again
            // at 0.
            facts_.bytes.clear();
            facts_.anonymous.clear();
            facts_.includes.clear();
            firstDefinition_.clear();
            instructionOf_.clear();
            FileOf(ctx, ctx.source.SourcePath);
        }
        Forward(ctx, [&] { reports->PassBegins(ctx); });
    }
    void SourceIncluded(Context& ctx, std::string_view path) override {
        if (final_) {
            const std::uint32_t file = FileOf(ctx, path);
            // The INCSRC statement is not in the list yet, so the size is the index it will get:
            // with 41 statements done, numbered 0 to 40, it becomes 41.
            facts_.includes.push_back(
                {static_cast<std::uint32_t>(facts_.statements.size()), false, facts_.files[file]});
        }
        Forward(ctx, [&] { reports->SourceIncluded(ctx, path); });
    }
    void BinaryIncluded(Context& ctx, std::string_view path) override {
        if (final_) {
            const std::string whole = PathOf(ctx, path);
            facts_.includes.push_back({static_cast<std::uint32_t>(facts_.statements.size()), true, whole});
            facts_.binaries.push_back(whole);
        }
        Forward(ctx, [&] { reports->BinaryIncluded(ctx, path); });
    }
    void LineBegins(Context& ctx) override {
        // Asked once a line, so a cancelled run stops soon. Relaxed order is enough, since no
        // other data is handed over through the flag.
        if (cancel_.load(std::memory_order_relaxed)) throw RunCancelled{};
        if (final_) {
            // Most lines are in the file of the line before.
            const std::string_view opened = SourcePathAt(ctx, ctx.source.LineDepth);
            // The name alone would not do: at the start of the pass it is empty or left over, and
            // could equal opened before lineFile_ was set for this pass.
            if (!lineFileKnown_ || opened != lineFileName_) {
                lineFile_ = FileOf(ctx, opened);
                lineFileName_.assign(opened);
                lineFileKnown_ = true;
            }
        }
        // Kept: an INCSRC on the line starts the count of the included file before the line is done.
        lineNumber_ = ctx.source.LineNumber;
        if (reports) reports->LineBegins(ctx);
    }
    void StatementBegins(Context& ctx, std::uint32_t index) override {
        statementInLine_ = index;
        // Taken before the statement writes anything, which makes it the place of its first byte
        // in the object output.
        offsetBefore_ = object_.count;
        if (reports) reports->StatementBegins(ctx, index);
    }
    void ErrorReported(Context& ctx, int code, int errorClass, std::string_view text) override {
        Forward(ctx, [&] { reports->ErrorReported(ctx, code, errorClass, text); });
    }
    void DivisionByZero(Context& ctx) override {
        Forward(ctx, [&] { reports->DivisionByZero(ctx); });
    }
    // In the earlier passes the call only goes to the reports. In the final one the fact is built
    // from the Context as it stands now, and it joins the vector last, so that index is its
    // position throughout.
    void StatementDone(Context& ctx, int code, bool handled) override {
        if (!final_) {
            if (reports) reports->StatementDone(ctx, code, handled);
            return;
        }
        StatementFact fact;
        fact.file = lineFile_;
        fact.line = lineNumber_;
        fact.statement = statementInLine_;
        fact.address = ctx.location.LocationCounter;
        fact.size = ctx.output.byteCount;
        fact.directOutput = ctx.output.DirectOutput;
        fact.objectOffset = offsetBefore_;
        fact.mnemonicIndex = ctx.source.MnemonicIndex;
        fact.code = code;
        const Statement& st = ctx.source.statement;
        const std::string_view label = st.label.view();
        // Only offsets and lengths are noted here. Views into fields_ would dangle as soon as the
        // string grew into a new buffer, so TakeFields makes them once it is complete.
        fieldsAt_.push_back({fields_.size(), static_cast<std::uint16_t>(label.size()),
                             static_cast<std::uint16_t>(st.mnemonic.view().size()),
                             static_cast<std::uint16_t>(st.operand.view().size())});
        fields_ += label;
        fields_ += st.mnemonic.view();
        fields_ += st.operand.view();
        if (!fact.directOutput && fact.size > 0) {
            // At most the first 16 bytes are kept: a statement of 40 bytes has size 40 and
            // bytesKept 16. Direct output keeps none.
            const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(fact.size), 16);
            fact.bytesAt = static_cast<std::uint32_t>(facts_.bytes.size());
            fact.bytesKept = static_cast<std::uint8_t>(kept);
            facts_.bytes.insert(facts_.bytes.end(), ctx.output.StatementBytes.begin(),
                                ctx.output.StatementBytes.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        const std::uint32_t index = static_cast<std::uint32_t>(facts_.statements.size());
        // The widths are known once the final pass has ended: which of the
        // tracker's instructions this statement is.
        const std::size_t before = reports ? reports->state.program.size() : 0;
        // Must stand between the two looks at the program's size: growth by exactly one shows that
        // the tracker took this statement as its instruction number before.
        Forward(ctx, [&] { reports->StatementDone(ctx, code, handled); });
        if (reports && reports->state.program.size() == before + 1) instructionOf_.emplace_back(index, before);
        if (IsAnonymous(label)) {
            int level = 0;
            // The level is the run of equal signs at the start: "+++" gives 3 and "--x" gives 2,
            // while 20 signs are held to 16.
            while (level < static_cast<int>(label.size()) && label[static_cast<std::size_t>(level)] == label[0])
                ++level;
            facts_.anonymous.push_back({index, label[0] == '+', level > 16 ? 16 : level});
        } else if (!label.empty()) {
            // try_emplace leaves an existing entry alone, so a label defined again keeps the index
            // of its first statement.
            firstDefinition_.try_emplace(std::string(Cut(label)), index);
        }
        facts_.statements.push_back(fact);
    }

    void PassEnds(Context& ctx) override {
        // The checks of the whole program come next: not for texts that are gone.
        if (cancel_.load(std::memory_order_relaxed)) throw RunCancelled{};
        // Comes first because the widths below are looked for in the reports' state only after
        // they have ended the pass.
        Forward(ctx, [&] { reports->PassEnds(ctx); });
        if (!final_ || !reports || !reports->state.widths) return;
        const WidthResults& widths = *reports->state.widths;
        for (const auto& [statement, instruction] : instructionOf_) {
            // An instruction beyond the results leaves the fact's widths at 0, which means
            // unknown.
            if (instruction >= widths.accumulator.size()) continue;
            StatementFact& fact = facts_.statements[statement];
            fact.accumulatorBits = static_cast<std::int8_t>(BitsOf(widths.accumulator[instruction].width));
            fact.indexBits = static_cast<std::int8_t>(BitsOf(widths.index[instruction].width));
            fact.accumulatorBitsAfter = static_cast<std::int8_t>(BitsOf(widths.accumulatorAfter[instruction]));
            fact.indexBitsAfter = static_cast<std::int8_t>(BitsOf(widths.indexAfter[instruction]));
        }
    }

    void PassesEnded(Context& ctx) override {
        if (cancel_.load(std::memory_order_relaxed)) throw RunCancelled{};
        TakeFields();
        facts_.symbols.clear();
        facts_.symbolIndex.clear();
        for (std::int32_t i = 0; i < ctx.symbols.SymbolCount; ++i) {
            const SymbolRecord& r = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
            const std::string name(SymbolName(r));
            // Several records may bear one name; the first one met makes the only entry.
            if (facts_.symbolIndex.count(name)) continue;
            std::int32_t record = 0;
            SymbolFact symbol;
            symbol.name = name;
            // The value is that of the record a lookup by name finds, which need not be the record
            // at i.
            symbol.value = FindSymbol(ctx, name, record)
                               ? ctx.symbols.SymbolPool[static_cast<std::size_t>(record)].value
                               : r.value;
            const std::size_t at = static_cast<std::size_t>(record);
            symbol.label = at < ctx.symbols.definedByLabel.size() && ctx.symbols.definedByLabel[at];
            const auto def = firstDefinition_.find(name);
            if (def != firstDefinition_.end()) symbol.definition = def->second;
            facts_.symbolIndex.emplace(name, static_cast<std::uint32_t>(facts_.symbols.size()));
            facts_.symbols.push_back(std::move(symbol));
        }
    }

private:
    // Makes a name the source used into an absolute path, and remembers it in resolved_ so that
    // each name is looked up on the file system once. A name that cannot be resolved is taken as
    // written.
    std::string PathOf(const Context& ctx, std::string_view opened) {
        const auto it = resolved_.find(std::string(opened));
        if (it != resolved_.end()) return it->second;
        std::string onDisk = ResolveDosPath(opened, FileSystemOf(ctx));
        if (onDisk.empty()) onDisk = std::string(opened);
        std::string whole = OverlayFileSystem::Absolute(onDisk);
        resolved_.emplace(std::string(opened), whole);
        return whole;
    }
    // Gives the index of a file, adding it when it is new. The search compares absolute paths, so
    // two spellings that resolve to the same path share one entry.
    std::uint32_t FileOf(const Context& ctx, std::string_view opened) {
        const std::string whole = PathOf(ctx, opened);
        const int known = facts_.FileIndex(whole);
        if (known >= 0) return static_cast<std::uint32_t>(known);
        facts_.files.push_back(whole);
        return static_cast<std::uint32_t>(facts_.files.size() - 1);
    }

    // Calls the reports (which give their diagnostics to Record).
    template <typename Call>
    void Forward(Context& ctx, Call call) {
        if (!reports) return;
        // Done on the first call with reports at hand, and before call(), so that a diagnostic of
        // that very call already reaches Record.
        if (!listening_) {
            listening_ = true;
            reports->state.listener = [this, &ctx](const Diagnostic& d) { Record(ctx, d); };
            // Every diagnostic comes to Record: the lines on standard error would go unread.
            reports->state.gnuLines = false;
        }
        call();
    }

    // The absolute name of a file as diagnostics name it (each file of a run has thousands).
    const std::string& AbsoluteOf(const std::string& shown) {
        auto it = absolute_.find(shown);
        if (it == absolute_.end()) it = absolute_.emplace(shown, OverlayFileSystem::Absolute(shown)).first;
        return it->second;
    }

    RelatedPlace PlaceOf(const SourceLocus& locus, std::string message) {
        RelatedPlace r;
        r.path = locus.file.empty() ? facts_.mainPath : AbsoluteOf(locus.file);
        r.line = locus.line;
        r.column = locus.column > 0 ? locus.column : 1;
        r.message = std::move(message);
        return r;
    }

    void Record(Context&, const Diagnostic& d) {
        DiagnosticFact f;
        f.path = d.locus.file.empty() ? facts_.mainPath : AbsoluteOf(d.locus.file);
        f.line = d.locus.file.empty() ? 0 : d.locus.line;
        f.column = d.locus.column > 0 ? d.locus.column : 1;
        // An end is kept only with a known start that it does not precede: columns 5 to 5 mark one
        // byte, while 5 to 4 give 0.
        f.endColumn = d.locus.column > 0 && d.locus.endColumn >= d.locus.column ? d.locus.endColumn : 0;
        f.error = d.kind == DiagnosticKind::Error;
        f.message = d.message;
        f.code = d.rule;
        for (const SourceLocus& including : d.includedFrom)
            f.related.push_back(PlaceOf(including, "included from here"));
        for (const Diagnostic& note : d.children) f.related.push_back(PlaceOf(note.locus, note.message));
        facts_.diagnostics.push_back(std::move(f));
    }

    // The fields of the final pass's statements, once it has ended.
    void TakeFields() {
        // A cancelled run throws before it gets here, so the counts of the last complete run stay.
        if (last_) {
            last_->statements = facts_.statements.size();
            last_->fieldBytes = fields_.size();
        }
        // The string goes to the heap and stays at one address, so the views made below still hold
        // when the ProgramFacts is moved.
        auto text = std::make_shared<const std::string>(std::move(fields_));
        fields_.clear();
        const std::string_view all(*text);
        for (std::size_t i = 0; i < fieldsAt_.size() && i < facts_.statements.size(); ++i) {
            // The three fields lie end to end: at 100 with lengths 5 and 3, the mnemonic begins at
            // 105 and the operand at 108.
            const FieldsAt& at = fieldsAt_[i];
            StatementFact& fact = facts_.statements[i];
            fact.label = all.substr(at.at, at.label);
            fact.mnemonic = all.substr(at.at + at.label, at.mnemonic);
            fact.operand = all.substr(at.at + at.label + at.mnemonic, at.operand);
        }
        fieldsAt_.clear();
        facts_.fieldText = std::move(text);
    }

    struct FieldsAt {
        std::size_t at;
        std::uint16_t label, mnemonic, operand;
    };

    ProgramFacts& facts_;
    std::string fields_;
    std::vector<FieldsAt> fieldsAt_;
    std::string lineFileName_;
    bool lineFileKnown_ = false;
    const std::atomic<bool>& cancel_;
    LastRun* last_;
    CountingSink object_;
    bool final_ = false;
    std::uint32_t lineFile_ = 0;
    std::int32_t lineNumber_ = 0;
    std::uint32_t statementInLine_ = 0;
    std::int64_t offsetBefore_ = 0;
    std::unordered_map<std::string, std::uint32_t> firstDefinition_;
    std::vector<std::pair<std::uint32_t, std::size_t>> instructionOf_;  // statement fact, tracker's instruction
    std::unordered_map<std::string, std::string> resolved_;
    std::unordered_map<std::string, std::string> absolute_;
    bool listening_ = false;
};

}  // namespace

// The Collector writes into facts by reference while the run lasts, and they are handed out only
// when it was not cancelled. Any exception but RunCancelled goes on to the caller.
std::optional<ProgramFacts> AssembleProgram(const std::vector<std::string>& args, const std::string& mainPath,
                                            FileSystem& files, const std::atomic<bool>& cancel, LastRun* last) {
    ProgramFacts facts;
    facts.mainPath = mainPath;
    GrowingText errorText;
    DiscardedText consoleText;
    std::ostream errors(&errorText);
    std::ostream console(&consoleText);
    Collector collector(facts, cancel, last);
    try {
        facts.status = AnalyseProgram(args, console, errors, files, collector);
    } catch (const RunCancelled&) {
        return std::nullopt;
    }
    if (facts.status != 0 && facts.diagnostics.empty()) {
        // What stopped the run before its passes (or a run-time error): on the main source.
        DiagnosticFact d;
        d.path = mainPath;
        d.line = 0;
        d.code = facts.status == 2 ? "runtime-error" : "run-stopped";
        // The last line of the text is kept: "a\nb\n" loses its final line end and then gives "b".
        std::string text = errorText.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t last = text.rfind('\n');
        if (last != std::string::npos) text = text.substr(last + 1);
        if (text.rfind("koble: ", 0) == 0) text = text.substr(7);
        // "Invalid source filename." is the console's only word on a source that cannot be opened.
        d.message = text.empty() ? "Invalid source filename: " + mainPath : text;
        facts.diagnostics.push_back(std::move(d));
    }
    return facts;
}

}  // namespace koble
