/*
 * Runs the opt-in checks on a handled statement and turns what they find into warnings placed at
 * that statement. BeginStatementChecks comes first in a pass: it sets the switch the observer
 * consults and restarts the width tracker. CheckStatement then looks up the mnemonic row and hands
 * it to the width check and, in the writing pass alone, to the number check. The width check also
 * runs in passes that do not write, because the jump targets it gathers there mark the routine
 * entries of the next pass.
 */
#include "toolchain/statement_checks.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "symbols/number_reading.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

// An index outside the table gives nullptr, and CheckStatement then leaves the statement alone.
const MnemonicRow* RowOf(const Context& ctx) {
    const std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= MnemonicRowCount) return nullptr;
    return &MnemonicTable[static_cast<std::size_t>(index)];
}

bool WordIs(std::string_view word, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (word == w) return true;
    return false;
}

void CheckNumbers(Context& ctx, ToolchainState& tc, const MnemonicRow& row) {
    const Statement& stmt = ctx.source.statement;
    if (stmt.operand.empty()) return;
    std::vector<std::string> problems;
    const std::string_view word = stmt.mnemonic.view();
    // An instruction's operand goes whole to NumberReadingProblems, while the data directives hold
    // a list and need the list reader. A directive in neither group leaves problems empty, so
    // nothing is warned about.
    if (row.opcodeClass != DirectiveClass) {
        problems = NumberReadingProblems(stmt.operand.view());
    } else if (WordIs(word, {"DCB", "DC.B", "DB", "DCW", "DC.W", "DW", "DCD", "DC.D", "DD"})) {
        problems = DataListReadingProblems(stmt.operand.view());
    } else if (WordIs(word, {"DSB", "DS.B", "DSW", "DS.W", "DSD", "DS.D", "ORG", "PAD", "BAS", "BASE", "=", "EQU",
                             "VER", "VERSION", "COU", "COUNTRY"})) {
        problems = NumberReadingProblems(stmt.operand.view());
    }
    for (const std::string& p : problems) WarnAtStatement(ctx, tc, Warning::Number, p);
}

std::string Where(Context& ctx, ToolchainState& tc) {
    const SourceLocus locus = StatementLocus(ctx, tc);
    return locus.file + ":" + std::to_string(locus.line);
}

void CheckWidths(Context& ctx, ToolchainState& tc, const MnemonicRow& row, int code) {
    const StatementOutput& out = ctx.output;
    const Statement& stmt = ctx.source.statement;
    const std::int32_t location = ctx.location.LocationCounter;
    const bool final = IsWritingPass(ctx.run.pass);
    const bool assignment = WordIs(stmt.mnemonic.view(), {"=", "EQU"});
    // This comes before the early returns below, so a routine entry whose label stands on a
    // directive line resets the widths too. A label given its value by = or EQU marks no place in
    // the code and must not reset them.
    if (final && !stmt.label.empty() && !assignment &&
        tc.widths.IsRoutineEntry(location, ctx.directives.romHeader.InterruptVectors))
        tc.widths.ForgetWidths();
    // Data is not code: the bytes of DCB $C2,$20 would otherwise pass for a REP and change the
    // tracked widths.
    if (row.opcodeClass == DirectiveClass || out.DirectOutput) return;
    // A label's code beside a good encoding: the bytes are the instruction's.
    if (code != 0 && code != ErrorCode::SymbolExists && code != ErrorCode::InvalidSymbolName) return;
    const std::uint8_t* bytes = out.StatementBytes.data();
    const std::int32_t count = out.byteCount;
    if (const auto target = WidthTracker::JumpTarget(bytes, count, location)) tc.widths.CollectTarget(*target);
    if (!final) return;
    if (const auto change = WidthTracker::AsFlagChange(bytes, count)) {
        tc.widths.Apply(*change, std::string(stmt.mnemonic.view()) + " " + std::string(stmt.operand.view()) + " at " +
                                     Where(ctx, tc));
        return;
    }
    const auto mismatch = tc.widths.Check(bytes, count);
    if (!mismatch) return;
    // The bytes A9 12 under a 16-bit accumulator give "one-byte immediate while the accumulator is
    // 16 bits wide" and "one byte more", since the processor takes the next opcode as the high
    // byte. Only this direction gets the .W advice.
    const bool accumulator = mismatch->reg == WidthTracker::Register::Accumulator;
    std::string text = mismatch->immediateBytes == 1 ? "one-byte immediate" : "two-byte immediate";
    text += accumulator ? " while the accumulator is " : " while the index registers are ";
    text += mismatch->registerIsSixteenBit ? "16 bits wide" : "8 bits wide";
    text += " (" + mismatch->setBy + "): the processor reads one byte ";
    text += mismatch->registerIsSixteenBit ? "more" : "less";
    if (mismatch->registerIsSixteenBit) text += "; write " + std::string(row.word) + ".W";
    WarnAtStatement(ctx, tc, Warning::RegisterWidth, text);
}

}  // namespace

void BeginStatementChecks(ToolchainState& tc) {
    tc.checkStatements = WarningOn(tc, Warning::Number) || WarningOn(tc, Warning::RegisterWidth);
    tc.widths.BeginPass();
}

void CheckStatement(Context& ctx, ToolchainState& tc, int code, bool handled) {
    const MnemonicRow* row = RowOf(ctx);
    if (!handled || row == nullptr) return;
    if (ctx.directives.InterruptTableMode && !WordIs(ctx.source.statement.mnemonic.view(), {"="})) return;
    if (WarningOn(tc, Warning::RegisterWidth)) CheckWidths(ctx, tc, *row, code);
    if (IsWritingPass(ctx.run.pass) && WarningOn(tc, Warning::Number)) CheckNumbers(ctx, tc, *row);
}

}  // namespace koble
