/*
 * Checks statements after they are assembled and gathers what the checks of the whole program
 * need. Odd number readings and names that fall together are warned about at once, while
 * instructions, the widths declared in comments and the object ranges touching the header are
 * stored in the toolchain state. BeginStatementChecks opens a pass; then StatementBeginsChecks
 * goes before a statement and CheckStatement after it, because the object size noted by the first
 * is the start of an INCBIN's range. Outside the writing pass only the checkStatements flag is
 * set. The program, programInfo and declarationsUsed lists grow together, so one index means the
 * same instruction in all three.
 */
#include "toolchain/statement_checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/directive_words.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "source/include_lookup.h"
#include "symbols/number_reading.h"
#include "symbols/symbol_table.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/message_detail.h"
#include "toolchain/source_lines.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

// The index is tested against both ends of the table; nullptr means the statement has no row, and
// callers must test for it.
const MnemonicRow* RowOf(const Context& ctx) {
    const std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= kMnemonicRowCount) return nullptr;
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
    // Instructions always have their operand read as numbers; a directive only if it is a data
    // list, which has its own reader, or takes numbers. The operands of other directives may be
    // names or texts and are left alone.
    if (row.opcodeClass != kDirectiveClass) {
        problems = NumberReadingProblems(stmt.operand.view());
    } else if (IsDataList(DirectiveKindOf(word))) {
        problems = DataListReadingProblems(stmt.operand.view());
    } else if (TakesNumbers(DirectiveKindOf(word)) || DirectiveKindOf(word) == DirectiveKind::Version ||
               DirectiveKindOf(word) == DirectiveKind::Country) {
        problems = NumberReadingProblems(stmt.operand.view());
    }
    for (const std::string& p : problems) WarnAtStatement(ctx, tc, Warning::Number, p);
}

// The words of a declaration, and what each declares.
struct DeclarationWord {
    std::string_view word;
    // True sets the accumulator width, false the index width; the A and M spellings mean the same.
    bool accumulator;
    RegisterWidth width;
};
constexpr std::array<DeclarationWord, 8> DeclarationWords{{
    {"A8", true, RegisterWidth::Eight},
    {"A16", true, RegisterWidth::Sixteen},
    {"M8", true, RegisterWidth::Eight},
    {"M16", true, RegisterWidth::Sixteen},
    {"I8", false, RegisterWidth::Eight},
    {"I16", false, RegisterWidth::Sixteen},
    {"X8", false, RegisterWidth::Eight},
    {"X16", false, RegisterWidth::Sixteen},
}};

std::string Upper(std::string_view text) {
    std::string up(text);
    for (char& c : up)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return up;
}

// The comment of a line as read: behind the first ";" outside quotes.
std::string_view CommentOf(std::string_view line) {
    // Most lines hold no quote before their first ";", or no ";" at all.
    const std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) return {};
    const std::string_view before = line.substr(0, semicolon);
    if (before.find('"') == std::string_view::npos && before.find('\'') == std::string_view::npos)
        return line.substr(semicolon + 1);
    // A quote stands before the first semicolon, so the line is walked with the open quote in
    // hand. In DB ';' ; x the first semicolon is inside quotes and the second starts the comment.
    // The other kind of quote inside a text is plain text, and a quote left open hides every
    // semicolon after it.
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return line.substr(i + 1);
        }
    }
    return {};
}

// "; koble: a16 i8": the widths up to the first word that declares none.
// found: the comment begins with "koble:".
Declaration ReadDeclaration(std::string_view line, bool& found, std::string& firstWord) {
    Declaration d;
    found = false;
    const std::string_view asRead = CommentOf(line);
    // Most comments are no declaration: looked at without a copy first.
    constexpr std::string_view kTag = "KOBLE:";
    const std::size_t start = asRead.find_first_not_of(" \t");
    if (start == std::string_view::npos || asRead.size() - start < kTag.size()) return d;
    for (std::size_t k = 0; k < kTag.size(); ++k) {
        char c = asRead[start + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kTag[k]) return d;
    }
    const std::string comment = Upper(asRead);
    std::size_t i = comment.find_first_not_of(" \t");
    if (i == std::string::npos || comment.compare(i, kTag.size(), kTag) != 0) return d;
    found = true;
    i += kTag.size();
    bool first = true;
    // With "koble: a16 i8 main" the widths are 16 for the accumulator and 8 for the index, and
    // MAIN ends the reading. A later word for the same register replaces the earlier one.
    while (true) {
        i = comment.find_first_not_of(" \t,", i);
        if (i == std::string::npos) break;
        std::size_t end = comment.find_first_of(" \t,", i);
        if (end == std::string::npos) end = comment.size();
        const std::string_view word(comment.data() + i, end - i);
        const auto row = std::find_if(DeclarationWords.begin(), DeclarationWords.end(),
                                      [&](const DeclarationWord& w) { return w.word == word; });
        if (row == DeclarationWords.end()) {
            // Only an unknown word in first place is handed back, in upper case, for the warning;
            // after a valid width it is taken as ordinary comment text.
            if (first) firstWord = std::string(word);
            break;
        }
        (row->accumulator ? d.accumulator : d.index) = row->width;
        first = false;
        i = end;
    }
    return d;
}

// A new line in the final pass: its declaration, if it has one, waits for
// the next instruction.
void ReadLineDeclaration(Context& ctx, ToolchainState& tc) {
    const std::string_view opened = SourcePathAt(ctx, tc.place.depth);
    // Several statements can share a line, and its comment is to be read and warned about once.
    // The file is compared too, since an included file can reach the same line number.
    if (tc.place.line == tc.declarationLine && opened == tc.declarationFile) return;
    tc.declarationLine = tc.place.line;
    tc.declarationFile.assign(opened);
    const ToolchainState::CachedLines* lines = SourceLines(ctx, tc, opened);
    if (lines == nullptr) return;
    bool found = false;
    std::string badWord;
    const Declaration d = ReadDeclaration(FullLine(*lines, tc.place.line), found, badWord);
    // A line without a declaration leaves the waiting one in place, so blank and comment lines may
    // stand between it and its instruction.
    if (!found) return;
    if (!d.Any()) {
        std::string text = "the declaration names no width";
        if (!badWord.empty()) text += " ('" + badWord + "')";
        text += ": write '; koble:' followed by a8, a16, i8 or i16";
        WarnAtStatement(ctx, tc, Warning::RegisterWidth, text);
        return;
    }
    // The waiting declaration is replaced as a whole, not merged register by register.
    tc.pendingDeclaration = d;
    tc.pendingDeclaration.place = CurrentPlace(ctx, tc);
}

// Capitals suffice here because the prepared statement is in upper case outside quotes.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The symbol names of an operand, as the modern messages find them (numbers,
// quoted texts, keyword operators and index registers left out).
std::vector<std::string_view> NamesIn(std::string_view operand) {
    std::vector<std::string_view> names;
    // The names are views into operand and must not outlive it.
    for (const NameInOperand& n : SymbolNamesIn(operand)) names.push_back(operand.substr(n.offset, n.length));
    return names;
}

void CheckName(Context& ctx, ToolchainState& tc, std::string_view name) {
    // A shorter name cannot share its first 18 characters with another. One of exactly 18 still
    // counts, because a longer name may be cut down to it.
    if (name.size() < kSymbolNameLength) return;
    const std::string symbol(name.substr(0, kSymbolNameLength));
    const SourceLocus locus = StatementLocus(ctx, tc);
    // The first spelling seen stays as the reference with its place; later spellings are compared
    // with that one only.
    const auto [it, fresh] = tc.longNames.try_emplace(symbol, std::string(name), locus);
    if (fresh || it->second.first == name) return;
    const std::string& other = it->second.first;
    // The smaller name goes first, so the two orders of a pair give one key and the pair is
    // reported once. The line feed cannot occur in a name and keeps the halves apart.
    const std::string pair = std::min(other, std::string(name)) + '\n' + std::max(other, std::string(name));
    if (!tc.clashingPairs.insert(pair).second) return;
    if (!WarningOn(tc, Warning::NameClash)) return;
    const std::string text = "'" + std::string(name) + "' and '" + other + "' are one symbol, " + symbol +
                             ": only the first 18 characters of a name count";
    Warn(ctx, tc, Warning::NameClash, locus, text, {NoteAt(it->second.second, "'" + other + "' is here")});
}

// Whether text holds a run of name characters as long as a name that counts
// only in part: without one, no name of it needs a look.
bool HoldsLongName(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        // Digits count as well, so a long number may pass; this is only a cheap filter before the
        // real search for names.
        run = IsNameCharacter(c) ? run + 1 : 0;
        if (run >= kSymbolNameLength) return true;
    }
    return false;
}

void CheckNames(Context& ctx, ToolchainState& tc) {
    const Statement& stmt = ctx.source.statement;
    const std::string_view label = stmt.label.view();
    if (!label.empty() && IsNameStart(label.front()) && !ctx.directives.InterruptTableMode) CheckName(ctx, tc, label);
    if (stmt.operand.size() < kSymbolNameLength || !HoldsLongName(stmt.operand.view())) return;
    const MnemonicRow* row = RowOf(ctx);
    // INCSRC, INCBIN, NAME and the like take a file name or a text.
    if (row != nullptr && row->opcodeClass == kDirectiveClass && !IsDataList(DirectiveKindOf(stmt.mnemonic.view())) &&
        !TakesNumbers(DirectiveKindOf(stmt.mnemonic.view())))
        return;
    for (std::string_view name : NamesIn(stmt.operand.view())) CheckName(ctx, tc, name);
}

// The 64 bytes of the header and the vectors, as offsets in the ObjectFile.
constexpr std::int64_t kHeaderStart = 0x7FC0;
constexpr std::int64_t kHeaderEnd = 0x8000;

// Works out the half-open range of object bytes the statement fills and stores the part inside the
// header area; no warning is given here.
void CheckHeaderArea(Context& ctx, ToolchainState& tc, const MnemonicRow& row, int code) {
    const StatementOutput& out = ctx.output;
    const Statement& stmt = ctx.source.statement;
    std::int64_t from = 0, to = 0;
    if (out.DirectOutput) {
        // Zero fills only move the address; only INCBIN brings bytes.
        if (stmt.mnemonic.view() != "INCBIN" || code != 0) return;
        // These bytes are already in the object, so the range runs from the size noted before the
        // statement to the size now.
        from = tc.objectAtStatement;
        to = ctx.files.objectBytesWritten;
    } else {
        if (out.byteCount <= 0) return;
        if (row.opcodeClass == kDirectiveClass && !IsDataList(DirectiveKindOf(stmt.mnemonic.view()))) return;
        // These bytes are not yet counted as written, so the range starts at the current size and
        // its end is added up.
        from = ctx.files.objectBytesWritten;
        to = from + out.byteCount;
    }
    if (to <= kHeaderStart || from >= kHeaderEnd) return;
    const SourceLocus locus = StatementLocus(ctx, tc);
    std::string text(stmt.mnemonic.view());
    if (!stmt.operand.empty()) text += " " + std::string(stmt.operand.view());
    // The range is clipped to the header: 16 bytes from 0x7FB8 end at 0x7FC8, and 0x7FC0 to 0x7FC8
    // is stored.
    tc.headerOverlaps.push_back(
        HeaderOverlap{locus, tc.statementOrdinal, text, std::max(from, kHeaderStart), std::min(to, kHeaderEnd)});
}

// An instruction of the final pass joins the program.
void RecordInstruction(Context& ctx, ToolchainState& tc, const MnemonicRow& row, int code) {
    const StatementOutput& out = ctx.output;
    const Statement& stmt = ctx.source.statement;
    if (row.opcodeClass == kDirectiveClass || out.DirectOutput) return;
    // A label's code beside a good encoding: the bytes are the instruction's.
    if (code != 0 && code != ErrorCode::SymbolExists && code != ErrorCode::InvalidSymbolName) return;
    // The copy below relies on this range for its count.
    if (out.byteCount < 1 || out.byteCount > 4) return;
    TrackedInstruction ins;
    // Keeps the low 24 bits, the bank and the offset in it.
    ins.address = ctx.location.LocationCounter & 0xFFFFFF;
    ins.size = static_cast<std::uint8_t>(out.byteCount);
    std::copy_n(out.StatementBytes.begin(), out.byteCount, ins.bytes.begin());
    ins.word = row.word;
    if (tc.pendingDeclaration.Any()) {
        ins.declaredAccumulator = tc.pendingDeclaration.accumulator;
        ins.declaredIndex = tc.pendingDeclaration.index;
    }
    ProgramStatement info;
    info.ordinal = tc.statementOrdinal;
    info.place = CurrentPlace(ctx, tc);
    const std::string_view mnemonic = stmt.mnemonic.view();
    const std::string_view operand = stmt.operand.view();
    // All statement texts share one string and are found by offset, which stays valid as the
    // string grows. "LDA #$10" has a mnemonicSize of 3 and a textSize of 8, blank included.
    info.textAt = tc.programText.size();
    info.mnemonicSize = static_cast<std::uint16_t>(mnemonic.size());
    tc.programText += mnemonic;
    if (!operand.empty()) {
        tc.programText += ' ';
        tc.programText += operand;
    }
    info.textSize = static_cast<std::uint16_t>(tc.programText.size() - info.textAt);
    std::int32_t symbol = 0;
    // A target is noted only when the whole operand is one known name; TABLE+1 or TABLE,X leaves
    // the target fields at their defaults. The test for empty must come first, as front() needs a
    // character.
    if (!operand.empty() && IsNameStart(operand.front()) &&
        std::all_of(operand.begin(), operand.end(), IsNameCharacter) && FindSymbol(ctx, operand, symbol)) {
        const auto at = static_cast<std::size_t>(symbol);
        info.targetSize = static_cast<std::uint16_t>(operand.size());
        // The index is checked first because definedByLabel may be shorter than the symbol pool.
        info.targetIsLabel = at < ctx.symbols.definedByLabel.size() && ctx.symbols.definedByLabel[at];
        info.targetValue = ctx.symbols.SymbolPool[at].value;
    }
    // Pushed even when nothing was declared, to keep the lists in step. The reset that follows
    // makes a declaration count for one instruction only.
    tc.declarationsUsed.push_back(tc.pendingDeclaration);
    tc.pendingDeclaration = Declaration{};
    tc.program.push_back(ins);
    tc.programInfo.push_back(info);
}

bool TracksProgram(const ToolchainState& tc) {
    return WarningOn(tc, Warning::RegisterWidth) || WarningOn(tc, Warning::FarCall);
}

}  // namespace

void BeginStatementChecks(Context& ctx, ToolchainState& tc) {
    // Set in every pass, before the return below, so the flag is current whichever pass runs.
    tc.checkStatements = WarningOn(tc, Warning::Number) || WarningOn(tc, Warning::RegisterWidth) ||
                         WarningOn(tc, Warning::FarCall) || WarningOn(tc, Warning::NameClash) ||
                         WarningOn(tc, Warning::HeaderOverlap);
    if (!IsWritingPass(ctx.run.pass)) return;
    tc.program.clear();
    tc.programInfo.clear();
    tc.programText.clear();
    tc.declarationsUsed.clear();
    if (TracksProgram(tc)) {
        // The line count of the earlier pass only sizes the storage; the lists may still grow
        // beyond it.
        tc.program.reserve(tc.earlierPassLines);
        tc.programInfo.reserve(tc.earlierPassLines);
        tc.declarationsUsed.reserve(tc.earlierPassLines);
    }
    tc.pendingDeclaration = Declaration{};
    tc.declarationFile.clear();
    tc.declarationLine = 0;
    tc.headerOverlaps.clear();
    tc.statementOrdinal = 0;
}

void StatementBeginsChecks(Context& ctx, ToolchainState& tc) {
    // Must run before the statement writes anything, or the start of an INCBIN's range would be
    // lost.
    if (tc.checkStatements && IsWritingPass(ctx.run.pass)) tc.objectAtStatement = ctx.files.objectBytesWritten;
}

void CheckStatement(Context& ctx, ToolchainState& tc, int code, bool handled) {
    if (!IsWritingPass(ctx.run.pass)) return;
    // Counts unhandled statements too, so an ordinal is a position among all statements of the
    // pass and not among the recorded instructions.
    ++tc.statementOrdinal;
    const bool program = TracksProgram(tc);
    // Comes before the test of handled, so that a line whose statement was not handled can still
    // bring a declaration.
    if (program) ReadLineDeclaration(ctx, tc);
    if (!handled) return;
    // Comes before the row is looked up, so a label is checked even where the mnemonic has no row.
    if (WarningOn(tc, Warning::NameClash)) CheckNames(ctx, tc);
    const MnemonicRow* row = RowOf(ctx);
    if (row == nullptr) return;
    // In interrupt table mode only "=" statements go on to the checks below.
    if (ctx.directives.InterruptTableMode && !WordIs(ctx.source.statement.mnemonic.view(), {"="})) return;
    if (WarningOn(tc, Warning::HeaderOverlap)) CheckHeaderArea(ctx, tc, *row, code);
    if (program) RecordInstruction(ctx, tc, *row, code);
    if (WarningOn(tc, Warning::Number)) CheckNumbers(ctx, tc, *row);
}

}  // namespace koble
