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
#include "toolchain/toolchain_observer.h"

namespace koble {

namespace {

struct RunCancelled {};

struct MessageNameRow {
    int code;
    int errorClass;
    std::string_view name;
};

constexpr MessageNameRow kMessageNames[] = {
#define KOBLE_NAME_SPLITTER(name, code, text) {code, SplitterClass, #name},
    KOBLE_SPLITTER_MESSAGES(KOBLE_NAME_SPLITTER)
#undef KOBLE_NAME_SPLITTER
#define KOBLE_NAME_HANDLER(name, code, text) {code, HandlerClass, #name},
    KOBLE_HANDLER_MESSAGES(KOBLE_NAME_HANDLER)
#undef KOBLE_NAME_HANDLER
};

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

class CountingSink final : public OutputSink {
public:
    std::int64_t count = 0;
    void Write(const void*, std::size_t size) override { count += static_cast<std::int64_t>(size); }
    void WriteLine(std::string_view text) override { count += static_cast<std::int64_t>(text.size()) + 1; }
};

bool IsAnonymous(std::string_view label) { return !label.empty() && (label[0] == '-' || label[0] == '+'); }

std::string_view Cut(std::string_view name) { return name.substr(0, SymbolNameLength); }

class Collector final : public DiagnosticObserver, public AnalysisHooks {
public:
    Collector(ProgramFacts& facts, GrowingText& errors, const std::atomic<bool>& cancel)
        : facts_(facts), errors_(errors), cancel_(cancel) {
        watcher = this;
        objectBytes = &object_;
    }

    void PassBegins(Context& ctx) override {
        final_ = IsWritingPass(ctx.run.pass);
        if (final_) {
            facts_.statements.clear();
            facts_.bytes.clear();
            facts_.anonymous.clear();
            facts_.includes.clear();
            firstDefinition_.clear();
            FileOf(ctx, ctx.source.SourcePath);
        }
        Forward(ctx, {}, [&] { reports->PassBegins(ctx); });
    }
    void SourceIncluded(Context& ctx, std::string_view path) override {
        if (final_) {
            const std::uint32_t file = FileOf(ctx, path);
            facts_.includes.push_back({static_cast<std::uint32_t>(facts_.statements.size()), false,
                                       facts_.files[file]});
        }
        Forward(ctx, {}, [&] { reports->SourceIncluded(ctx, path); });
    }
    void BinaryIncluded(Context& ctx, std::string_view path) override {
        if (final_) {
            const std::string whole = PathOf(ctx, path);
            facts_.includes.push_back({static_cast<std::uint32_t>(facts_.statements.size()), true, whole});
            facts_.binaries.push_back(whole);
        }
        Forward(ctx, {}, [&] { reports->BinaryIncluded(ctx, path); });
    }
    void LineBegins(Context& ctx) override {
        if (cancel_.load(std::memory_order_relaxed)) throw RunCancelled{};
        if (final_) lineFile_ = FileOf(ctx, SourcePathAt(ctx, ctx.source.LineDepth));
        // Kept: an INCSRC on the line starts the count of the included file before the line is done.
        lineNumber_ = ctx.source.LineNumber;
        if (reports) reports->LineBegins(ctx);
    }
    void StatementBegins(Context& ctx, std::uint32_t index) override {
        statementInLine_ = index;
        offsetBefore_ = object_.count;
        if (reports) reports->StatementBegins(ctx, index);
    }
    void ErrorReported(Context& ctx, int code, int errorClass, std::string_view text) override {
        Forward(ctx, MessageName(code, errorClass), [&] { reports->ErrorReported(ctx, code, errorClass, text); },
                code, true);
    }
    void DivisionByZero(Context& ctx) override {
        Forward(ctx, "DivisionByZero", [&] { reports->DivisionByZero(ctx); }, 0, true);
    }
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
        fact.label = std::string(st.label.view());
        fact.mnemonic = std::string(st.mnemonic.view());
        fact.operand = std::string(st.operand.view());
        if (!fact.directOutput && fact.size > 0) {
            const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(fact.size), 16);
            fact.bytesAt = static_cast<std::uint32_t>(facts_.bytes.size());
            fact.bytesKept = static_cast<std::uint8_t>(kept);
            facts_.bytes.insert(facts_.bytes.end(), ctx.output.StatementBytes.begin(),
                                ctx.output.StatementBytes.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        if (reports) {
            fact.accumulatorBits = static_cast<std::int8_t>(reports->state.widths.BitsOf(WidthTracker::Register::Accumulator));
            fact.indexBits = static_cast<std::int8_t>(reports->state.widths.BitsOf(WidthTracker::Register::Index));
        }
        const std::uint32_t index = static_cast<std::uint32_t>(facts_.statements.size());
        Forward(ctx, {}, [&] { reports->StatementDone(ctx, code, handled); });
        if (reports) {
            fact.accumulatorBitsAfter =
                static_cast<std::int8_t>(reports->state.widths.BitsOf(WidthTracker::Register::Accumulator));
            fact.indexBitsAfter = static_cast<std::int8_t>(reports->state.widths.BitsOf(WidthTracker::Register::Index));
        }
        if (IsAnonymous(fact.label)) {
            int level = 0;
            while (level < static_cast<int>(fact.label.size()) && fact.label[static_cast<std::size_t>(level)] == fact.label[0])
                ++level;
            facts_.anonymous.push_back({index, fact.label[0] == '+', level > 16 ? 16 : level});
        } else if (!fact.label.empty()) {
            firstDefinition_.emplace(std::string(Cut(fact.label)), index);
        }
        facts_.statements.push_back(std::move(fact));
    }

    void PassesEnded(Context& ctx) override {
        facts_.symbols.clear();
        facts_.symbolIndex.clear();
        for (std::int32_t i = 0; i < ctx.symbols.SymbolCount; ++i) {
            const SymbolRecord& r = ctx.symbols.SymbolPool[static_cast<std::size_t>(i)];
            const std::string name(SymbolName(r));
            if (facts_.symbolIndex.count(name)) continue;
            std::int32_t record = 0;
            SymbolFact symbol;
            symbol.name = name;
            symbol.value = FindSymbol(ctx, name, record) ? ctx.symbols.SymbolPool[static_cast<std::size_t>(record)].value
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
    std::string PathOf(const Context& ctx, std::string_view opened) {
        const auto it = resolved_.find(std::string(opened));
        if (it != resolved_.end()) return it->second;
        std::string onDisk = ResolveDosPath(opened, FileSystemOf(ctx));
        if (onDisk.empty()) onDisk = std::string(opened);
        std::string whole = OverlayFileSystem::Absolute(onDisk);
        resolved_.emplace(std::string(opened), whole);
        return whole;
    }
    std::uint32_t FileOf(const Context& ctx, std::string_view opened) {
        const std::string whole = PathOf(ctx, opened);
        const int known = facts_.FileIndex(whole);
        if (known >= 0) return static_cast<std::uint32_t>(known);
        facts_.files.push_back(whole);
        return static_cast<std::uint32_t>(facts_.files.size() - 1);
    }

    // Calls the reports, then reads the GNU lines they wrote.
    template <typename Call>
    void Forward(Context& ctx, std::string_view code, Call call, int errorCode = 0, bool atStatement = false) {
        if (!reports) return;
        const std::size_t before = errors_.text.size();
        call();
        if (errors_.text.size() == before) return;
        std::string_view added(errors_.text);
        added.remove_prefix(before);
        while (!added.empty()) {
            const std::size_t end = added.find('\n');
            ReadDiagnostic(ctx, added.substr(0, end), code, errorCode, atStatement);
            if (end == std::string_view::npos) break;
            added.remove_prefix(end + 1);
        }
    }

    void ReadDiagnostic(Context& ctx, std::string_view line, std::string_view code, int errorCode, bool atStatement) {
        DiagnosticFact d;
        std::size_t kind = line.find(": error: ");
        std::size_t kindLength = 9;
        d.error = true;
        const std::size_t warning = line.find(": warning: ");
        if (warning != std::string_view::npos && (kind == std::string_view::npos || warning < kind)) {
            kind = warning;
            kindLength = 11;
            d.error = false;
        }
        if (kind == std::string_view::npos) return;
        const std::string_view place = line.substr(0, kind);
        d.message = std::string(line.substr(kind + kindLength));
        d.code = std::string(code);
        if (d.message.size() > 4 && d.message.back() == ']') {
            const std::size_t open = d.message.rfind(" [-W");
            if (open != std::string::npos) {
                d.code = d.message.substr(open + 4, d.message.size() - open - 5);
                d.message.resize(open);
            }
        }
        const std::size_t lastColon = place.rfind(':');
        const std::size_t lineColon = lastColon == std::string_view::npos ? lastColon : place.rfind(':', lastColon - 1);
        if (place == "koble" || lineColon == std::string_view::npos) {
            d.path = facts_.mainPath;
            d.line = 0;
        } else {
            d.path = OverlayFileSystem::Absolute(std::string(place.substr(0, lineColon)));
            d.line = std::atoi(std::string(place.substr(lineColon + 1, lastColon - lineColon - 1)).c_str());
            d.column = std::atoi(std::string(place.substr(lastColon + 1)).c_str());
            if (d.column < 1) d.column = 1;
        }
        if (atStatement) Describe(ctx, d, errorCode);
        if (d.code == "register-width") {
            // "(REP #$20 at FILE:LINE)": where the width in force was set.
            const std::size_t at = d.message.rfind(" at ");
            const std::size_t close = d.message.find(')', at == std::string::npos ? 0 : at);
            const std::size_t colon = at == std::string::npos ? at : d.message.rfind(':', close);
            if (at != std::string::npos && close != std::string::npos && colon != std::string::npos && colon > at) {
                RelatedPlace r;
                r.path = OverlayFileSystem::Absolute(d.message.substr(at + 4, colon - at - 4));
                r.line = std::atoi(d.message.substr(colon + 1, close - colon - 1).c_str());
                r.column = 1;
                r.message = "the width in force was set here";
                if (r.line > 0) d.related.push_back(r);
            }
            d.field = 3;
        }
        if (d.line > 0) {
            // The lines that included the file, innermost first.
            for (int depth = ctx.source.LineDepth - 1; depth >= 0 && d.path != facts_.mainPath; --depth) {
                const IncludeEntry& entry = ctx.source.IncludeStack[static_cast<std::size_t>(depth)];
                RelatedPlace r;
                r.path = PathOf(ctx, entry.sourcePath);
                r.line = entry.lineNumber;
                r.column = 1;
                r.message = "included from here";
                d.related.push_back(r);
            }
        }
        facts_.diagnostics.push_back(std::move(d));
    }

    // The range and related places that the message's code calls for.
    void Describe(Context& ctx, DiagnosticFact& d, int code) {
        const Statement& st = ctx.source.statement;
        const std::size_t colon = d.message.find(": ");
        const std::string detail = colon == std::string::npos ? std::string() : d.message.substr(colon + 2);
        switch (code) {
            case ErrorCode::SymbolMissing:
                d.field = detail.empty() ? 3 : 4;
                d.token = detail;
                break;
            case ErrorCode::SymbolExists:
            case ErrorCode::InvalidSymbolName: {
                d.field = 1;
                const auto first = firstDefinition_.find(std::string(Cut(st.label.view())));
                if (code == ErrorCode::SymbolExists && first != firstDefinition_.end()) {
                    const StatementFact& f = facts_.statements[first->second];
                    d.related.push_back({facts_.files[f.file], f.line, 1, "first defined here"});
                }
                break;
            }
            case SplitterCode::NotValidOperator:
            case SplitterCode::IllegalForcedType:
            case ErrorCode::NoOperandNeeded: d.field = 2; break;
            case ErrorCode::BadOperand:
            case ErrorCode::NoOperand:
            case ErrorCode::BranchOutOfRange:
            case ErrorCode::OperandOutOfRange:
            case ErrorCode::IllegalAddressingMode:
            case ErrorCode::UnableToAppendBinary:
            case ErrorCode::UnableToAppendSource: d.field = 3; break;
            default: break;
        }
        if (code == 0 && d.code == "DivisionByZero") d.field = 3;
    }

    ProgramFacts& facts_;
    GrowingText& errors_;
    const std::atomic<bool>& cancel_;
    CountingSink object_;
    bool final_ = false;
    std::uint32_t lineFile_ = 0;
    std::int32_t lineNumber_ = 0;
    std::uint32_t statementInLine_ = 0;
    std::int64_t offsetBefore_ = 0;
    std::unordered_map<std::string, std::uint32_t> firstDefinition_;
    std::unordered_map<std::string, std::string> resolved_;
};

}  // namespace

std::string_view MessageName(int code, int errorClass) {
    for (const MessageNameRow& row : kMessageNames)
        if (row.code == code && row.errorClass == errorClass) return row.name;
    return {};
}

std::optional<ProgramFacts> AssembleProgram(const std::vector<std::string>& args, const std::string& mainPath,
                                            FileSystem& files, const std::atomic<bool>& cancel) {
    ProgramFacts facts;
    facts.mainPath = mainPath;
    GrowingText errorText;
    DiscardedText consoleText;
    std::ostream errors(&errorText);
    std::ostream console(&consoleText);
    Collector collector(facts, errorText, cancel);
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
        std::string text = errorText.text;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        const std::size_t last = text.rfind('\n');
        if (last != std::string::npos) text = text.substr(last + 1);
        if (text.rfind("koble: ", 0) == 0) text = text.substr(7);
        d.message = text.empty() ? "the source could not be assembled" : text;
        facts.diagnostics.push_back(std::move(d));
    }
    return facts;
}

}  // namespace koble
