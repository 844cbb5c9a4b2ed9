#include "assembly/statement_runner.h"

#include <memory>
#include <string>

#include "assembly/listing_sink.h"
#include "core/address_space.h"
#include "core/diagnostic_observer.h"
#include "core/messages.h"
#include "core/object_output.h"
#include "core/reuse_observer.h"
#include "core/text_helpers.h"
#include "directives/directives.h"
#include "dispatch/dispatch.h"
#include "reuse/run_reuse.h"
#include "symbols/label_definition.h"

namespace koble {

namespace {

int RunHandler(Context& ctx) {
    if (ctx.directives.InterruptTableMode) return InterruptTableLine(ctx, ctx.source.statement);
    if (ctx.directives.BaseDepth > 0 && BaseEndCheck(ctx, ctx.source.statement) == 1) return 0;
    return HandleOrdinaryStatement(ctx);
}

// Out of line: the trace's texts would weigh on the statement loop's frame.
[[gnu::noinline]] void TraceStatement(Context& ctx) {
    const SourceState& s = ctx.source;
    SourceText head("   Statement #");
    head += DecimalText(s.StatementInLine);
    WriteConsole(ctx, head);
    std::string fields = "      Fields: [";
    fields += s.statement.label.view();
    fields += "] [";
    fields += s.statement.mnemonic.view();
    fields += "] [";
    fields += s.statement.operand.view();
    fields += "] [";
    fields += s.statement.comment.view();
    fields += "]";
    WriteConsole(ctx, fields);
}

// The writing pass: the statement's object bytes and listing line.
void WriteStatement(Context& ctx, const PassTools& tools, const PreparedSource& file, const PreparedSource::Line& line,
                    const PreparedSource::SplitResult& split) {
    const StatementOutput& out = ctx.output;
    std::int32_t count = out.DirectOutput ? 0 : out.byteCount;
    if (count < 0) count = 0;
    if (count > static_cast<std::int32_t>(out.StatementBytes.size()))
        count = static_cast<std::int32_t>(out.StatementBytes.size());
    EmitObjectBytes(ctx, out.StatementBytes.data(), static_cast<std::size_t>(count));
    if (tools.listing)
        tools.listing->Statement(ctx, {file, line, split, ctx.source.RunningStatementNumber(),
                                       ctx.location.LocationCounter, out.StatementBytes.data(), count});
}

// After every statement the LocationCounter moves on by byteCount and,
// outside BASE blocks, back into the upper half of its bank.
void ApplyBankRule(Context& ctx) {
    std::uint32_t lc =
        static_cast<std::uint32_t>(ctx.location.LocationCounter) + static_cast<std::uint32_t>(ctx.output.byteCount);
    if ((lc & 0x8000u) == 0 && ctx.directives.BaseDepth == 0) lc |= 0x8000u;
    ctx.location.LocationCounter = static_cast<std::int32_t>(lc);
}

// The rest of a statement replayed whole: its fields only for the listing.
[[gnu::noinline]] int FinishReplayed(Context& ctx, const PassTools& tools, const PreparedSource& file,
                                     const PreparedSource::Line& line, const PreparedSource::SplitResult& split,
                                     bool withComment, std::uint32_t k) {
    SourceState& s = ctx.source;
    // An observer that sees every statement of the writing pass is told where
    // an error of this one would be.
    if (ctx.diagnostics && ctx.diagnostics->seesEveryStatement) ctx.diagnostics->StatementBegins(ctx, k);
    s.MnemonicIndex = split.MnemonicIndex();
    const bool writing = IsWritingPass(ctx.run.pass);
    if (writing && tools.listing) file.Fields(line, split, s.statement, withComment);
    const int code = KeepWithinAddressSpace(ctx, 0);
    if (code > 0) {
        if (ReportError(ctx, ErrorPrefix(ctx), code, HandlerClass) > 0) return ErrorCode::SymbolOverflow;
        ++s.ErrorCount;
    }
    if (writing) WriteStatement(ctx, tools, file, line, split);
    ApplyBankRule(ctx);
    ctx.output.DirectOutput = false;
    return 0;
}

}  // namespace

int HandleOrdinaryStatement(Context& ctx) {
    // Without a label the label step changes nothing: no copy is needed.
    if (ctx.source.statement.label.empty()) return DispatchStatement(ctx, ctx.source.statement, 0);
    Statement work = ctx.source.statement;
    bool endStatement = false;
    // The label's lookups go to a hint of their own, so that they do not
    // take the operand's.
    ReuseObserver* const observer = ctx.observer;
    std::int16_t* const operandHint = observer ? observer->lookupHint : nullptr;
    if (observer && observer->labelHint) observer->lookupHint = observer->labelHint;
    int labelCode = ProcessLabelField(ctx, work, endStatement);
    if (observer) observer->lookupHint = operandHint;
    if (endStatement) return labelCode;
    return DispatchStatement(ctx, work, labelCode);
}

int RunStatement(Context& ctx, const PassTools& tools, const PreparedSource& file, const PreparedSource::Line& line,
                 std::uint32_t k, bool withComment) {
    SourceState& s = ctx.source;
    const PreparedSource::SplitResult& split = file.StatementAt(line, k);
    ctx.output.byteCount = 0;
    ++s.StatementInLine;
    RememberedStatement* remembered = nullptr;
    // Under the checking mode: the early replay's result, compared with the
    // whole way's (made only then: it is the size of StatementBytes, which
    // even an empty std::optional would clear for every statement).
    std::unique_ptr<RunReuse::Replayed> replayed;
    const int splitCode = split.Code();
    if (tools.reuse && splitCode <= 0) {
        remembered =
            &tools.reuse->Statements().At(&file, line.part, line.firstStatement + k, file.StatementsInPart(line.part));
        // A statement without label whose encoding still holds: its bytes
        // again, without its fields or its handler. Whatever could make the
        // handler do more than the encoding (a label, the interrupt table,
        // the long options' checks, the trace) takes the whole way.
        if (split.fieldLength[0] == 0 && !ctx.directives.InterruptTableMode &&
            (!ctx.diagnostics || !(IsWritingPass(ctx.run.pass) ? ctx.diagnostics->seesEveryStatement
                                                               : ctx.diagnostics->seesEveryEarlierStatement)) &&
            !ctx.run.options.internalDebugging) {
            if (!tools.reuse->Checking()) {
                if (tools.reuse->ReplayStatement(ctx, *remembered))
                    return FinishReplayed(ctx, tools, file, line, split, withComment, k);
            } else {
                const RunReuse::Replayed before = RunReuse::Capture(ctx, 0);
                if (tools.reuse->ReplayStatement(ctx, *remembered)) {
                    replayed = std::make_unique<RunReuse::Replayed>(RunReuse::Capture(ctx, 0));
                    RunReuse::Restore(ctx, before);
                }
            }
        }
    }
    if (ctx.diagnostics) ctx.diagnostics->StatementBegins(ctx, k);
    file.Fields(line, split, s.statement, withComment);
    s.MnemonicIndex = split.MnemonicIndex();
    if (ctx.run.options.internalDebugging) TraceStatement(ctx);
    const Statement& st = s.statement;
    if (st.label.empty() && st.mnemonic.empty() && st.operand.empty() && split.fieldLength[3] == 0) {
        --s.StatementInLine;
        return 0;
    }
    int code = 0;
    int errorClass = SplitterClass;
    if (splitCode > 0) {
        code = splitCode;
    } else if (remembered) {
        ReuseScope scope(ctx, *tools.reuse, *remembered);
        const int handlerCode = RunHandler(ctx);
        if (replayed) tools.reuse->CheckAgainst(ctx, *replayed, handlerCode, "statement");
        code = KeepWithinAddressSpace(ctx, handlerCode);
        errorClass = HandlerClass;
    } else {
        code = KeepWithinAddressSpace(ctx, RunHandler(ctx));
        errorClass = HandlerClass;
    }
    if (code > 0) {
        if (ReportError(ctx, ErrorPrefix(ctx), code, errorClass) > 0) return ErrorCode::SymbolOverflow;
        ++s.ErrorCount;
    }
    if (ctx.diagnostics) ctx.diagnostics->StatementDone(ctx, code, errorClass == HandlerClass);
    if (IsWritingPass(ctx.run.pass)) WriteStatement(ctx, tools, file, line, split);
    ApplyBankRule(ctx);
    ctx.output.DirectOutput = false;
    return 0;
}

}  // namespace koble
