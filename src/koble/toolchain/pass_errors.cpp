/*
 * Keeps errors met before the writing pass, keyed by place, until it is known whether that pass
 * meets them again. NotePassError files an error, or in the writing pass marks the held one of the
 * same place and code as settled and echoes the new one. PassErrorsAtStatementDone then gives what
 * stayed unsettled at that place, and PassErrorsAtFinalPassEnd what is left. NotePassError has to
 * run before PassErrorsAtStatementDone, while tc.place still stands at the statement.
 */
#include "toolchain/pass_errors.h"

#include <string>

#include "core/messages.h"
#include "source/include_lookup.h"
#include "symbols/symbol_table.h"
#include "toolchain/diagnostic_writer.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/message_detail.h"

namespace koble {

namespace {

bool Modern(const ToolchainState& tc) { return tc.options.ModernDiagnostics(); }

std::string PlaceKey(const Context& ctx, const ToolchainState& tc) {
    std::string key(SourcePathAt(ctx, tc.place.depth));
    key += '\n';
    key += std::to_string(tc.place.line);
    key += ':';
    key += std::to_string(tc.place.statement);
    return key;
}

// In pass 1 a symbol defined further down is not known yet: the messages it
// causes (its own, a branch to it, a group or placement that names it) are
// gone by the final pass when it is defined at all.
bool ForwardReference(const Context& ctx, int code, int errorClass) {
    // From the second pass on nothing is excused as a forward reference.
    if (ctx.run.pass != Pass::One || errorClass == SplitterClass) return false;
    if (code == ErrorCode::SymbolMissing || code == ErrorCode::BranchOutOfRange) return true;
    const std::string_view operand = ctx.source.statement.operand.view();
    // An operand that starts with + counts as a forward reference without a lookup of its names.
    if (!operand.empty() && operand.front() == '+') return true;
    return !UndefinedSymbolIn(ctx, operand).empty();
}

// The label that the statement defines, as the symbol table keeps it.
std::string DefinedName(const Context& ctx) {
    const std::string_view label = ctx.source.statement.label.view();
    // Labels that start with - or + give no name, so using one again is not taken for a second
    // definition.
    if (label.empty() || label.front() == '-' || label.front() == '+' || !IsValidSymbolName(label)) return {};
    if (ctx.directives.InterruptTableMode) return {};
    return std::string(label.substr(0, kSymbolNameLength));
}

// The note of a redefinition: where this pass first defined the symbol.
std::vector<Diagnostic> FirstDefinitionNote(const Context& ctx, ToolchainState& tc, int code) {
    if (code != ErrorCode::SymbolExists) return {};
    const std::string name = DefinedName(ctx);
    // The current statement is entered only when it is done, so an entry found here comes from an
    // earlier one.
    const auto it = tc.firstDefinitions.find(name);
    if (name.empty() || it == tc.firstDefinitions.end()) return {};
    return {NoteAt(LocusOf(ctx, tc, it->second), "the first definition of " + name + " is here")};
}

// Marking the error settled keeps PassErrorsAtFinalPassEnd from giving it again; the count rises
// even when no modern record was made.
void Give(Context& ctx, ToolchainState& tc, HeldError& held) {
    held.settled = true;
    ++tc.earlierPassErrors;
    if (Modern(tc)) EmitDiagnostic(ctx, tc, held.record);
}

}  // namespace

void NotePassError(Context& ctx, ToolchainState& tc, int code, int errorClass, std::string_view text) {
    if (text.empty()) return;
    if (IsWritingPass(ctx.run.pass)) {
        const auto it = tc.heldErrors.find(PlaceKey(ctx, tc));
        if (it != tc.heldErrors.end())
            for (HeldError& held : it->second)
                if (held.code == code) held.settled = true;
        EchoReportedError(ctx, tc, code, errorClass, text, FirstDefinitionNote(ctx, tc, code));
        return;
    }
    // Reported at once in an earlier pass too, and not held.
    if (code == ErrorCode::SymbolOverflow) {
        EchoReportedError(ctx, tc, code, errorClass, text);
        return;
    }
    if (ForwardReference(ctx, code, errorClass)) return;
    const std::string key = PlaceKey(ctx, tc);
    auto [it, fresh] = tc.heldErrors.try_emplace(key);
    // One error per code is held for a place, however many passes meet it.
    for (const HeldError& held : it->second)
        if (held.code == code) return;
    if (fresh) {
        tc.heldOrder.push_back(key);
        tc.heldLines.insert(tc.place.line);
    }
    HeldError held;
    held.code = code;
    if (Modern(tc)) {
        // The record is built now, while ctx still describes the statement at fault.
        held.record = ReportedError(ctx, tc, code, errorClass, text);
        for (Diagnostic& note : FirstDefinitionNote(ctx, tc, code)) held.record.children.push_back(std::move(note));
    }
    it->second.push_back(std::move(held));
}

void PassErrorsAtStatementDone(Context& ctx, ToolchainState& tc) {
    if (Modern(tc)) {
        const std::string name = DefinedName(ctx);
        if (!name.empty()) {
            // try_emplace leaves an existing entry alone, so the first place wins.
            const auto [it, fresh] = tc.firstDefinitions.try_emplace(name);
            if (fresh) it->second = CurrentPlace(ctx, tc);
        }
    }
    if (!IsWritingPass(ctx.run.pass)) return;
    // Most lines hold no error of an earlier pass: their key is not made.
    if (!tc.heldErrors.empty() && tc.heldLines.count(tc.place.line) != 0) {
        const auto it = tc.heldErrors.find(PlaceKey(ctx, tc));
        if (it != tc.heldErrors.end())
            for (HeldError& held : it->second)
                if (!held.settled) Give(ctx, tc, held);
    }
}

void PassErrorsAtPassBegins(ToolchainState& tc) { tc.firstDefinitions.clear(); }

// heldOrder gives the errors by the order in which their places were first met. Each key in it has
// its entry in heldErrors, as NotePassError adds both together.
void PassErrorsAtFinalPassEnd(Context& ctx, ToolchainState& tc) {
    for (const std::string& key : tc.heldOrder)
        for (HeldError& held : tc.heldErrors[key])
            if (!held.settled) Give(ctx, tc, held);
}

}  // namespace koble
