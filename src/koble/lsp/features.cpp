/*
 * Answers the editor's requests from the facts an analysis holds: programs, statements, symbols,
 * anonymous labels, includes and diagnostics. Requests about a position turn it into a Place
 * (file, line, byte) and, except for completion, that into a Target, the thing written there,
 * before they look up facts. Facts count lines from 1 and the protocol from 0, so the two are
 * converted at the border. Field spans come from laying the line's text out again, and bytes
 * become characters of the agreed encoding as the JSON is written. A request with nothing to tell
 * gives null or an empty list.
 */
#include "lsp/features.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/directive_words.h"
#include "core/mnemonic_table.h"
#include "encoder/operand.h"
#include "lsp/language_words.h"
#include "lsp/line_layout.h"
#include "symbols/symbol_table.h"
#include "toolchain/message_detail.h"

namespace koble {

namespace {

// Changes ASCII letters alone and keeps the length, so an offset found in the upper-case copy is
// also an offset in the text it came from. TargetAt, OccurrencesOf and SemanticTokens rely on this
// when they add such offsets to a field's begin.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return u;
}

// Brings a name to the length at which symbols are told apart. Both sides of a comparison need the
// cut, or a long name would not match its own symbol.
std::string Cut(std::string_view name) { return std::string(name.substr(0, kSymbolNameLength)); }

// digits is the least width and not a limit: Hex(0x5, 2) gives "05", while Hex(0x1234, 2) gives
// "1234". The buffer holds 15 digits and the closing zero, so digits must stay below 16.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Pads to whole bytes: 5 gives 8 digits, 0x1FF gives 16, 0x12345 gives 24. A negative value
// arrives here as a large unsigned one and takes the 32-digit width.
std::string Binary(std::uint32_t value) {
    std::string bits;
    int width = value > 0xFFFF ? 24 : value > 0xFF ? 16 : 8;
    if (value > 0xFFFFFF) width = 32;
    for (int b = width - 1; b >= 0; --b) bits += (value >> b) & 1 ? '1' : '0';
    return bits;
}

bool IsAssignment(std::string_view mnemonic) { return DirectiveKindOf(mnemonic) == DirectiveKind::Assignment; }

// INCSRC and INCBIN in any of their spellings: their operand names a file.
bool NamesAFile(const MnemonicRow* row) {
    // Null is a normal argument: RowAt gives it for a statement without a known mnemonic.
    if (row == nullptr) return false;
    const DirectiveKind kind = DirectiveKindOf(row->word);
    return kind == DirectiveKind::IncludeSource || kind == DirectiveKind::IncludeBinary;
}
// Judges by the first character, so what follows the sign does not matter here.
bool IsAnonymous(std::string_view label) { return !label.empty() && (label[0] == '-' || label[0] == '+'); }

// An operand that refers to an anonymous label: all signs, or two or more then anything.
bool IsAnonymousReference(std::string_view operand, bool& plus, int& level) {
    // The outputs are written just before the true return; on false the caller's plus and level
    // keep their values. With "--" the level is 2 and plus is false.
    if (operand.empty() || (operand[0] != '-' && operand[0] != '+')) return false;
    std::size_t n = 0;
    while (n < operand.size() && operand[n] == operand[0]) ++n;
    // A single sign with something after it is an ordinary expression, as in "-5" or "+TABLE", and
    // not a reference.
    if (n == 1 && operand.size() > 1) return false;
    plus = operand[0] == '+';
    // TargetAt caps the level of a label at 16 in the same way. The two caps must agree, since
    // AnonymousTarget compares levels for equality.
    level = n > 16 ? 16 : static_cast<int>(n);
    return true;
}

// Turns the index a layout or fact carries into a table row, with null for an index outside the
// table. Callers must test the result before they read it.
const MnemonicRow* RowAt(std::int16_t index) {
    if (index < 0 || index >= kMnemonicRowCount) return nullptr;
    return &MnemonicTable[static_cast<std::size_t>(index)];
}

// A checked position of a request. lines and text borrow from the analysis, so a Place must not
// outlive the query it was made for.
struct Place {
    std::string path;
    const FileLines* lines = nullptr;
    std::size_t line = 0;  // 0-based
    std::size_t byte = 0;
    std::string_view text;
};

// The contains and type tests come before the indexing because operator[] on a const JSON object
// requires the key to be there. The path is made absolute so that lookups in the analysis and
// comparisons with its paths use one form.
std::string PathOfDocument(const Json& params) {
    if (!params.contains("textDocument") || !params["textDocument"].is_object() ||
        !params["textDocument"].contains("uri") || !params["textDocument"]["uri"].is_string())
        throw RequestError{RpcError::InvalidParams, "textDocument.uri is missing"};
    const std::string path = PathOfUri(params["textDocument"]["uri"].get<std::string>());
    if (path.empty()) throw RequestError{RpcError::InvalidParams, "not a file URI"};
    return OverlayFileSystem::Absolute(path);
}

// For requests that cannot go on without the document's text. Code that can do without it calls
// Lines itself and handles null.
const FileLines& LinesOf(const Query& q, const std::string& path) {
    const FileLines* lines = q.analysis.Lines(path);
    if (!lines) throw RequestError{RpcError::InvalidParams, "no such document: " + path};
    return *lines;
}

// Checks a position step by step: the document must be known, the line must be in it, and the
// character must fall on a character boundary of that line. Past this point, p.line and p.byte can
// be used without further tests.
Place PlaceOf(const Query& q, const Json& params) {
    Place p;
    p.path = PathOfDocument(params);
    p.lines = &LinesOf(q, p.path);
    const Json& position = params.at("position");
    const auto line = position.at("line").get<std::int64_t>();
    const auto character = position.at("character").get<std::int64_t>();
    // The signs are tested before the casts to unsigned types, and the character is held to 32
    // bits because BytesOfUnits takes that width; a larger number would wrap round to a column
    // that looks valid.
    if (line < 0 || character < 0 || character > 0xFFFFFFFF || static_cast<std::size_t>(line) >= p.lines->Count())
        throw RequestError{RpcError::InvalidParams, "the position lies outside the document"};
    p.line = static_cast<std::size_t>(line);
    p.text = p.lines->Line(p.line);
    // The end of the line is accepted, so a cursor behind the last character still has a place. A
    // position in the middle of a character is refused.
    const auto byte = BytesOfUnits(p.text, static_cast<std::uint32_t>(character), q.encoding);
    if (!byte) throw RequestError{RpcError::InvalidParams, "the position lies outside its line"};
    p.byte = *byte;
    return p;
}

// line is the text that byte counts in and lineNumber its 0-based number. The text is needed
// because the character depends on what stands before the byte: in UTF-16, two bytes of "é" count
// as one unit.
Json PositionJson(const Query& q, std::string_view line, std::size_t lineNumber, std::size_t byte) {
    return Json{{"line", lineNumber}, {"character", UnitsOfBytes(line, byte, q.encoding)}};
}

// Both ends lie on one line, as a statement does. end is exclusive, and the caller makes sure that
// the line exists.
Json RangeJson(const Query& q, const FileLines& lines, std::size_t line, std::size_t begin, std::size_t end) {
    const std::string_view text = lines.Line(line);
    return Json{{"start", PositionJson(q, text, line, begin)}, {"end", PositionJson(q, text, line, end)}};
}

// Without the file's text, or with a line past its end, the result is an empty range at the start
// of the line rather than a failure. That lets Definition point at an included file whose lines
// the analysis cannot give.
Json LocationJson(const Query& q, const std::string& path, std::size_t line, std::size_t begin, std::size_t end) {
    const FileLines* lines = q.analysis.Lines(path);
    Json range = Json{{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}};
    if (lines && line < lines->Count()) range = RangeJson(q, *lines, line, begin, end);
    return Json{{"uri", UriOfPath(path)}, {"range", range}};
}

// The layout of statement k of a file's line; null when there is none.
std::optional<StatementLayout> LayoutOf(const Query& q, const std::string& path, std::int32_t line, std::uint32_t k) {
    const FileLines* lines = q.analysis.Lines(path);
    // line is 1-based as in the facts, so 0 is refused before the subtraction below can go under
    // zero.
    if (!lines || line < 1 || static_cast<std::size_t>(line) > lines->Count()) return std::nullopt;
    // k counts the statements of one line from 0. The line is laid out anew at each call, so a
    // loop over many statements pays for it each time; cheap tests on the fact belong before this
    // call.
    const auto layouts = LayOutLine(lines->Line(static_cast<std::size_t>(line - 1)));
    if (k >= layouts.size()) return std::nullopt;
    return layouts[k];
}

// What a position stands on.
struct Target {
    // The kind tells which fields count: name goes with Symbol and Word, plus and level with the
    // two anonymous kinds, while FileName has just its span. None can still carry a statement, as
    // when the cursor is in a comment.
    enum Kind { None, Symbol, AnonymousReference, AnonymousLabel, Word, FileName } kind = None;
    std::string name;  // the symbol's name, cut to 18 characters
    FieldSpan span;    // where it is written
    // Null when the file belongs to no program. Kind, span and name are still filled then, because
    // they come from the text alone.
    const ProgramFacts* program = nullptr;
    std::size_t programIndex = 0;
    // An index into program->statements, or -1 when no fact matches the line and statement; test
    // it before it is used as an index.
    std::int64_t statement = -1;  // the fact of the statement it is in
    StatementLayout layout;
    bool plus = false;
    int level = 0;
};

// Finds the statement under the cursor first, then the field in it, in the order label, mnemonic,
// operand. Text decides what is written there, and the facts just add which statement of the
// program it is.
Target TargetAt(const Query& q, const Place& p) {
    Target t;
    std::uint32_t file = 0;
    t.program = q.analysis.ProgramOf(p.path, &t.programIndex, &file);
    const auto layouts = LayOutLine(p.text);
    std::size_t k = 0;
    for (; k < layouts.size(); ++k) {
        const StatementLayout& l = layouts[k];
        // The statement is stretched over its comment, so a cursor there still finds the statement
        // and Hover can describe it. Where two statements touch, the earlier one wins because the
        // loop stops at the first match.
        const std::size_t end = std::max(l.end, l.comment.Empty() ? l.end : l.comment.end);
        if (p.byte >= l.begin && p.byte <= end) break;
    }
    // Between or outside statements the target stays at None, with the program already set.
    if (k == layouts.size()) return t;
    t.layout = layouts[k];
    if (t.program) {
        // A line can have several facts, since a line may hold several statements and a file may
        // be read more than once. The first fact with the same place in the line is taken, so a
        // file read twice is described as it was at the first match.
        for (std::uint32_t index : q.analysis.StatementsAt(t.programIndex, file, static_cast<std::int32_t>(p.line + 1)))
            if (t.program->statements[index].statement == k) {
                t.statement = index;
                break;
            }
    }
    // The end counts as inside, so a cursor right behind the last letter of a word still means
    // that word.
    auto inside = [&](const FieldSpan& s) { return !s.Empty() && p.byte >= s.begin && p.byte <= s.end; };
    const StatementLayout& l = t.layout;
    if (inside(l.label)) {
        const std::string label = Upper(p.text.substr(l.label.begin, l.label.end - l.label.begin));
        t.span = l.label;
        if (IsAnonymous(label)) {
            t.kind = Target::AnonymousLabel;
            t.plus = label[0] == '+';
            // The level is the length of the run of equal signs at the start: "--" gives 2, and
            // twenty signs give 16.
            std::size_t n = 0;
            while (n < label.size() && label[n] == label[0]) ++n;
            t.level = n > 16 ? 16 : static_cast<int>(n);
        } else {
            t.kind = Target::Symbol;
            t.name = Cut(label);
        }
        return t;
    }
    if (inside(l.mnemonic)) {
        t.kind = Target::Word;
        t.span = l.mnemonic;
        // Unlike a symbol's name this one is not cut: Hover hands it to MnemonicLookup as written,
        // in upper case.
        t.name = Upper(p.text.substr(l.mnemonic.begin, l.mnemonic.end - l.mnemonic.begin));
        return t;
    }
    if (inside(l.operand)) {
        const std::string operand = Upper(p.text.substr(l.operand.begin, l.operand.end - l.operand.begin));
        const MnemonicRow* row = RowAt(l.mnemonicIndex);
        // This test must come before the others on the operand, because a file name could
        // otherwise be taken for symbol names or signs.
        if (NamesAFile(row)) {
            t.kind = Target::FileName;
            t.span = l.operand;
            return t;
        }
        if (IsAnonymousReference(operand, t.plus, t.level)) {
            t.kind = Target::AnonymousReference;
            t.span = l.operand;
            return t;
        }
        // SymbolNamesIn counts from the start of the operand, so the cursor is moved to the same
        // origin. For an operand at byte 10 and a name at offset 2 of length 4, cursor bytes 12 to
        // 16 match and the span becomes 12 to 16.
        const std::size_t at = p.byte - l.operand.begin;
        for (const NameInOperand& n : SymbolNamesIn(operand)) {
            if (at < n.offset || at > n.offset + n.length) continue;
            t.kind = Target::Symbol;
            // The name is cut for lookup while the span keeps its full written length, so an edit
            // of the span replaces a long name whole.
            t.name = Cut(std::string_view(operand).substr(n.offset, n.length));
            t.span = {l.operand.begin + n.offset, l.operand.begin + n.offset + n.length};
            return t;
        }
    }
    return t;
}

// An occurrence of a symbol's name.
struct Occurrence {
    std::string path;
    std::size_t line;  // 0-based
    std::size_t begin, end;
    bool definition;
    // definition and end take no part in the order, so a set keeps one entry per place, the first
    // one inserted. A file read twice thus gives its occurrences once.
    bool operator<(const Occurrence& o) const {
        return std::tie(path, line, begin) < std::tie(o.path, o.line, o.begin);
    }
};

// Walks the statements of one program and gives the places of name sorted by path, line and
// column, without duplicates. name must be upper-case and cut, as TargetAt leaves it, because it
// is compared as it stands.
std::vector<Occurrence> OccurrencesOf(const Query& q, const ProgramFacts& program, const std::string& name) {
    std::set<Occurrence> found;
    for (const StatementFact& s : program.statements) {
        const bool defines = !s.label.empty() && Cut(s.label) == name;
        // A quick filter that saves laying out lines that cannot match. It may say yes too often,
        // as "TAB" is found in "TABLE"; the comparison of whole names further down decides.
        const bool maybeUses =
            s.operand.find(name.substr(0, std::min<std::size_t>(name.size(), 18))) != std::string::npos;
        if (!defines && !maybeUses) continue;
        const std::string& path = program.files[s.file];
        const auto layout = LayoutOf(q, path, s.line, s.statement);
        if (!layout) continue;
        const std::size_t line = static_cast<std::size_t>(s.line - 1);
        if (defines && !layout->label.Empty()) found.insert({path, line, layout->label.begin, layout->label.end, true});
        if (!maybeUses || layout->operand.Empty()) continue;
        // No null test is needed: LayoutOf has just found a layout through the lines of this same
        // path.
        const FileLines* lines = q.analysis.Lines(path);
        // The operand is read from the line and not from the fact, because the offsets found in it
        // are added to the layout's byte positions in that line.
        const std::string operand =
            Upper(lines->Line(line).substr(layout->operand.begin, layout->operand.end - layout->operand.begin));
        // One operand can name the symbol more than once, as in "END-END", and each place becomes
        // an occurrence of its own.
        for (const NameInOperand& n : SymbolNamesIn(operand))
            if (Cut(std::string_view(operand).substr(n.offset, n.length)) == name)
                found.insert(
                    {path, line, layout->operand.begin + n.offset, layout->operand.begin + n.offset + n.length, false});
    }
    return {found.begin(), found.end()};
}

// The anonymous label a reference in statement index reaches: the latest of
// its sign and level so far, else the last of the pass before.
const AnonymousLabel* AnonymousTarget(const ProgramFacts& program, std::int64_t index, bool plus, int level) {
    // With labels of the same sign and level at statements 3 and 9, a reference at 5 reaches 3,
    // one at 12 reaches 9, and one at 1 finds none so far and gets 9. This needs program.anonymous
    // in statement order. Equality counts as reached, so asking from the label's own statement
    // gives that label. The result points into the program's list, which lets callers compare
    // labels by address.
    const AnonymousLabel* latest = nullptr;
    const AnonymousLabel* last = nullptr;
    for (const AnonymousLabel& a : program.anonymous) {
        if (a.plus != plus || a.level != level) continue;
        last = &a;
        if (static_cast<std::int64_t>(a.statementIndex) <= index) latest = &a;
    }
    return latest ? latest : last;
}

// Gives the place of a statement, or just of its label when labelOnly is set and a label is
// written there. Without a layout both bytes stay 0 and the range is empty at the start of the
// line. index must be valid.
Json StatementLocation(const Query& q, const ProgramFacts& program, std::uint32_t index, bool labelOnly) {
    const StatementFact& s = program.statements[index];
    const std::string& path = program.files[s.file];
    const auto layout = LayoutOf(q, path, s.line, s.statement);
    std::size_t begin = 0, end = 0;
    if (layout) {
        begin = labelOnly && !layout->label.Empty() ? layout->label.begin : layout->begin;
        end = labelOnly && !layout->label.Empty() ? layout->label.end : layout->end;
    }
    return LocationJson(q, path, static_cast<std::size_t>(s.line - 1), begin, end);
}

// Writes bank and offset of a 24-bit address: 0x018234 becomes "$01:8234". The mask drops the
// upper byte, which would otherwise widen the bank for a negative value.
std::string AddressText(std::int32_t address) {
    const std::uint32_t a = static_cast<std::uint32_t>(address) & 0xFFFFFF;
    return "$" + Hex(a >> 16, 2) + ":" + Hex(a & 0xFFFF, 4);
}

// Pads to two, four or six digits by size: 300 gives "$012C = 300 = %0000000100101100". InlayHints
// cuts this text at " = %", so the binary part must stay last and keep that separator.
std::string ValueText(std::int32_t value) {
    const std::uint32_t u = static_cast<std::uint32_t>(value);
    return "$" + Hex(u, u > 0xFFFF ? 6 : u > 0xFF ? 4 : 2) + " = " + std::to_string(value) + " = %" + Binary(u);
}

// Zero bits means that the width is not known and shows as a question mark: 8 and 0 give "a8 i?".
std::string WidthsText(int a, int x) {
    auto one = [](char r, int bits) { return std::string(1, r) + (bits ? std::to_string(bits) : std::string("?")); };
    return one('a', a) + " " + one('i', x);
}

// Names the addressing form of an instruction and, where it can, says what decided its size. s
// must be an element of program.statements and not a copy, because its index is worked out from
// its address below.
std::string AddressingText(const StatementFact& s, const ProgramFacts& program) {
    const MnemonicRow* row = RowAt(s.mnemonicIndex);
    // Directives, unknown words and statements that produced no bytes have no addressing form; the
    // caller leaves the line out on an empty text.
    if (!row || row->opcodeClass == kDirectiveClass || s.size <= 0) return {};
    if (row->opcodeClass == 0) return "implied";
    // These classes are settled before the operand is looked at, since a branch target or a pair
    // of banks would otherwise be named as a plain address.
    if (row->opcodeClass == 12 || row->opcodeClass == 13) return "relative (branch)";
    if (row->opcodeClass == 14) return "block move";
    // The first byte is the opcode and the rest is the operand.
    const int operandBytes = s.size - 1;
    const AddressingMode mode = ClassifyOperand(s.operand);
    std::string text;
    // The operand's form does not tell direct page from absolute, so the assembled size does: two
    // bytes in all make it "direct page", three "absolute" and four "absolute long".
    const std::string_view sized = operandBytes == 1 ? "direct page" : operandBytes == 2 ? "absolute" : "absolute long";
    switch (mode) {
        case ModeImmediate:
            text = "immediate, " + std::to_string(operandBytes) + (operandBytes == 1 ? " byte" : " bytes");
            break;
        case ModeAddress:
            text = std::string(sized);
            break;
        case ModeAddressX:
            text = std::string(sized) + ",X";
            break;
        case ModeAddressY:
            text = std::string(sized) + ",Y";
            break;
        case ModeStackRelative:
            text = "stack relative";
            break;
        case ModeIndirect:
            text = "indirect";
            break;
        case ModeIndirectX:
            text = "indexed indirect (e,X)";
            break;
        case ModeIndirectY:
            text = "indirect indexed (e),Y";
            break;
        case ModeStackIndirectY:
            text = "stack relative indirect indexed";
            break;
        case ModeIndirectLong:
            text = "indirect long";
            break;
        case ModeIndirectLongY:
            text = "indirect long indexed";
            break;
        default:
            text = "operand form " + std::to_string(static_cast<int>(mode));
            break;
    }
    // Why this size: the suffix, else the value; a symbol defined further
    // down was sized from the value an earlier pass gave it.
    const SizeSuffix suffix = ReadSizeSuffix(s.mnemonic);
    // A written suffix is named before any value is considered. It is taken from the fourth
    // character on, behind a three-letter mnemonic, so "LDA.W" shows ".W".
    if (suffix != SizeSuffix::SuffixNone) {
        text += " (from the suffix " + std::string(s.mnemonic.substr(3)) + ")";
    } else if (mode == ModeImmediate || mode == ModeAddress || mode == ModeAddressX || mode == ModeAddressY) {
        // The value is rebuilt from the assembled bytes, which lie low byte first behind the
        // opcode, so the loop runs from the last one down: operand bytes 34 12 give 0x12, then
        // 0x1234. Bytes that were not kept count as 0.
        std::uint32_t value = 0;
        for (int i = operandBytes; i >= 1; --i) {
            const std::size_t at = static_cast<std::size_t>(i);
            value = (value << 8) | (at < s.bytesKept ? program.bytes[s.bytesAt + at] : 0u);
        }
        text += " (from the value $" + Hex(value, operandBytes * 2) + ")";
        // The distance from the start of the vector is this statement's index, which can be
        // compared with the index of a symbol's definition.
        const std::int64_t self = &s - program.statements.data();
        for (const NameInOperand& n : SymbolNamesIn(s.operand)) {
            const SymbolFact* symbol =
                program.Symbol(std::string(std::string_view(s.operand).substr(n.offset, n.length)));
            // A definition at a higher index stands further down in the order of assembly. A
            // symbol without a definition has a negative index and so is not called a forward
            // reference. One such name is enough for the note.
            if (symbol && symbol->definition > self) {
                text += "; " + symbol->name + " is a forward reference, sized by the value of the pass before";
                break;
            }
        }
    }
    return text;
}

// Builds the Markdown for one statement: address, bytes, place in the image, addressing form and
// register widths. Parts that do not apply are left out, but address and widths are present even
// for a statement that produces nothing.
std::string StatementHover(const ProgramFacts& program, const StatementFact& s) {
    std::string text;
    text += "`" + AddressText(s.address) + "`";
    if (s.size > 0) {
        text += " · " + std::to_string(s.size) + (s.size == 1 ? " byte" : " bytes");
        // Of a long statement just the first bytes are kept; the size above still tells the full
        // count, and the dots show that bytes follow.
        if (s.bytesKept > 0) {
            text += ": `";
            for (std::size_t i = 0; i < s.bytesKept; ++i) text += (i ? " " : "") + Hex(program.bytes[s.bytesAt + i], 2);
            if (s.size > s.bytesKept) text += " …";
            text += "`";
        }
        // A negative offset means that the statement has no place in the image. The .smc figure is
        // 512 bytes further on, so image offset 0 shows as $000200 there.
        if (s.objectOffset >= 0)
            text += "\n\nimage offset $" + Hex(static_cast<std::uint32_t>(s.objectOffset), 6) + " in the .bin, $" +
                    Hex(static_cast<std::uint32_t>(s.objectOffset + 512), 6) + " in the .smc";
    }
    const std::string mode = AddressingText(s, program);
    if (!mode.empty()) text += "\n\naddressing: " + mode;
    text += "\n\nwidths here: " + WidthsText(s.accumulatorBits, s.indexBits);
    // The second pair of widths is shown just when the statement changes one of them.
    if (s.accumulatorBitsAfter != s.accumulatorBits || s.indexBitsAfter != s.indexBits)
        text += ", after it: " + WidthsText(s.accumulatorBitsAfter, s.indexBitsAfter);
    return text;
}

// Builds the Markdown for a symbol. A label also gets its address, bank and image offset, while a
// constant has a value alone, even if that number would do as an address.
std::string SymbolHover(const ProgramFacts& program, const SymbolFact& symbol) {
    std::string text = "**" + symbol.name + "**";
    text += symbol.label ? " (label)" : " (constant)";
    text += "\n\n`" + ValueText(symbol.value) + "`";
    if (symbol.label) {
        const std::uint32_t a = static_cast<std::uint32_t>(symbol.value) & 0xFFFFFF;
        text += "\n\naddress `" + AddressText(symbol.value) + "`, bank $" + Hex(a >> 16, 2);
    }
    // A symbol with no defining statement has a negative index and ends with its value. The test
    // must stay ahead of the indexing.
    if (symbol.definition >= 0) {
        const StatementFact& s = program.statements[static_cast<std::size_t>(symbol.definition)];
        if (symbol.label && s.objectOffset >= 0)
            text += "\n\nimage offset $" + Hex(static_cast<std::uint32_t>(s.objectOffset), 6) + " in the .bin, $" +
                    Hex(static_cast<std::uint32_t>(s.objectOffset + 512), 6) + " in the .smc";
        const std::string& path = program.files[s.file];
        // The folder is dropped to keep the line short, so two files of the same name in different
        // folders look alike here.
        text += "\n\ndefined in " + std::filesystem::path(path).filename().string() + ":" + std::to_string(s.line);
    }
    return text;
}

Json Markdown(const std::string& text) { return Json{{"contents", {{"kind", "markdown"}, {"value", text}}}}; }

// Which field of a statement a rule's message is about.
struct RuleField {
    std::string_view rule;
    int field;  // 1 label, 2 mnemonic, 3 operand, 4 the name after ": " in the operand
};
// Ties a rule's code to the field to underline. The codes are compared as text with
// DiagnosticFact::code, so a rule renamed elsewhere must be renamed here too.
constexpr RuleField kRuleFields[] = {
    {"undefined-symbol", 4}, {"symbol-redefined", 1},     {"invalid-symbol-name", 1}, {"unknown-mnemonic", 2},
    {"size-suffix", 2},      {"unexpected-operand", 3},   {"bad-operand", 3},         {"branch-out-of-range", 3},
    {"missing-operand", 2},  {"value-out-of-range", 3},   {"addressing-mode", 3},     {"incbin-open", 3},
    {"incsrc-open", 3},      {"malformed-expression", 3}, {"register-width", 3},      {"number", 3},
    {"self-include", 3},
};

// Picks the span to underline when the diagnostic carries no end column. An empty span tells
// DiagnosticsText to keep the whole statement.
FieldSpan FieldOfRule(const StatementLayout& l, std::string_view text, const DiagnosticFact& d) {
    int field = 0;
    for (const RuleField& r : kRuleFields)
        if (r.rule == d.code) field = r.field;
    if (field == 1) return l.label;
    if (field == 2) return l.mnemonic;
    if (field == 3 || l.operand.Empty()) return field == 0 ? FieldSpan{} : l.operand;
    // The last ": " is taken because the message may hold another one earlier. For a message that
    // ends in ": TABLE", the span covers TABLE in the operand and not the rest of the expression.
    const std::size_t colon = d.message.rfind(": ");
    // The name gets the same upper-casing and cut as the names in the operand. Without a ": " it
    // is empty, and if nothing matches the whole operand is marked.
    const std::string name = Cut(Upper(colon == std::string::npos ? std::string() : d.message.substr(colon + 2)));
    const std::string operand = Upper(text.substr(l.operand.begin, l.operand.end - l.operand.begin));
    for (const NameInOperand& n : SymbolNamesIn(operand))
        if (Cut(std::string_view(operand).substr(n.offset, n.length)) == name)
            return {l.operand.begin + n.offset, l.operand.begin + n.offset + n.length};
    return l.operand;
}

}  // namespace

// Files without a message are listed too, and DiagnosticsText gives "[]" for them, which takes
// away messages shown earlier. The diagnostics' own paths are added because one may name a file
// that is not among the program's files. The set makes the result sorted and free of duplicates.
std::vector<std::string> DiagnosedFiles(const Analysis& analysis) {
    std::set<std::string> files;
    for (const ProgramFacts& program : analysis.programs) {
        files.insert(program.files.begin(), program.files.end());
        files.insert(program.mainPath);
        for (const DiagnosticFact& d : program.diagnostics) files.insert(d.path);
    }
    return {files.begin(), files.end()};
}

namespace {

// text as a JSON string, as the server's messages write it.
void AppendJsonString(std::string& out, std::string_view text) {
    // Printable ASCII without quote or backslash needs no escaping and can be copied as it is,
    // which spares building a JSON value for the common message.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
    if (!plain) {
        // The replace handler turns invalid UTF-8 into the replacement character. The library's
        // default would throw, and one odd byte in a source line would then cost the whole list.
        out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// character is a count in the agreed encoding; AppendRange has converted it from bytes already.
void AppendPosition(std::string& out, std::uint64_t line, std::uint64_t character) {
    out += "{\"character\":";
    out += std::to_string(character);
    out += ",\"line\":";
    out += std::to_string(line);
    out += '}';
}

// A range on one line, begin and end bytes of it (text: the line, empty when none is known).
void AppendRange(std::string& out, const Query& q, std::string_view text, std::size_t line, std::size_t begin,
                 std::size_t end, bool known) {
    // With known false both characters are 0 and the text is not looked at, which leaves an empty
    // range at the start of the line.
    out += "{\"end\":";
    AppendPosition(out, line, known ? UnitsOfBytes(text, end, q.encoding) : 0);
    out += ",\"start\":";
    AppendPosition(out, line, known ? UnitsOfBytes(text, begin, q.encoding) : 0);
    out += '}';
}

}  // namespace

// Gives the diagnostics of one file as the text of a JSON array and sets count to the number
// written. It gathers from the programs in turn, works out a byte range for each message, drops
// repeats and appends the object. Everything put into the text must go through AppendJsonString or
// be known to need no escaping.
std::string DiagnosticsText(const Query& q, const std::string& path, std::size_t& count) {
    // Written as text rather than built as JSON values: a large program has
    // thousands, after every change.
    std::string list = "[";
    count = 0;
    std::unordered_set<std::string> seen;
    const FileLines* lines = q.analysis.Lines(path);
    // Remembers the URI of each related path, since many messages tend to point at the same few
    // files.
    std::unordered_map<std::string, std::string> uris;
    std::string diagnostic;
    for (const ProgramFacts& program : q.analysis.programs) {
        for (const DiagnosticFact& d : program.diagnostics) {
            if (d.path != path) continue;
            std::size_t line = 0, begin = 0, end = 0;
            std::string_view text;
            bool known = false;
            // A message without a line, or with one past the end of the present text, keeps the
            // zeros set above and lands at the very start of the file instead of being lost.
            if (d.line > 0 && lines && static_cast<std::size_t>(d.line) <= lines->Count()) {
                line = static_cast<std::size_t>(d.line - 1);
                text = lines->Line(line);
                // Columns count bytes from 1. Until something better is known the range runs to
                // the end of the line.
                begin = static_cast<std::size_t>(d.column - 1);
                end = text.size();
                if (d.endColumn > 0) {
                    // endColumn names the last byte at fault, counted from 1, which is the same
                    // number as the exclusive end counted from 0: columns 5 to 7 become begin 4
                    // and end 7, three bytes.
                    end = static_cast<std::size_t>(d.endColumn);
                } else {
                    // No bytes at fault known: the field of the statement that begins there the rule is about.
                    for (const StatementLayout& l : LayOutLine(text))
                        if (l.begin == begin) {
                            // The whole statement is the fallback, narrowed to a field if
                            // FieldOfRule names one. begin is moved by this, but the later
                            // statements of the line are still compared with it.
                            end = l.end;
                            const FieldSpan span = FieldOfRule(l, text, d);
                            if (!span.Empty()) begin = span.begin, end = span.end;
                        }
                }
                // Keeps the end inside the line and not before the start, as the facts' columns
                // need not fit the text.
                if (end > text.size()) end = text.size();
                if (end < begin) end = begin;
                known = true;
            }
            // A file read twice (or by two programs) gives its message once.
            std::string key = std::to_string(d.line) + ":" + std::to_string(d.column) + ":" + d.code + ":" + d.message;
            // The related places belong to the key, so the same message reached through different
            // places stays as separate entries.
            for (const RelatedPlace& r : d.related) key += "|" + r.path + ":" + std::to_string(r.line);
            if (!seen.insert(std::move(key)).second) continue;
            // The keys in the order JSON objects of the library are written in.
            diagnostic.clear();
            diagnostic += '{';
            if (!d.code.empty()) {
                diagnostic += "\"code\":";
                AppendJsonString(diagnostic, d.code);
                diagnostic += ',';
            }
            diagnostic += "\"message\":";
            AppendJsonString(diagnostic, d.message);
            diagnostic += ",\"range\":";
            AppendRange(diagnostic, q, text, line, begin, end, known);
            if (!d.related.empty()) {
                diagnostic += ",\"relatedInformation\":[";
                bool first = true;
                for (const RelatedPlace& r : d.related) {
                    const FileLines* rl = q.analysis.Lines(r.path);
                    const std::size_t at = static_cast<std::size_t>(std::max(r.line - 1, 0));
                    const bool onLine = rl && at < rl->Count();
                    const std::string_view lineText = onLine ? rl->Line(at) : std::string_view();
                    // The whole line the note is about.
                    const std::size_t lineEnd =
                        rl && r.line >= 1 && static_cast<std::size_t>(r.line) <= rl->Count() ? lineText.size() : 0;
                    if (!first) diagnostic += ',';
                    first = false;
                    diagnostic += "{\"location\":{\"range\":";
                    AppendRange(diagnostic, q, lineText, at, 0, lineEnd, onLine);
                    diagnostic += ",\"uri\":";
                    auto uri = uris.find(r.path);
                    if (uri == uris.end()) uri = uris.emplace(r.path, UriOfPath(r.path)).first;
                    AppendJsonString(diagnostic, uri->second);
                    diagnostic += "},\"message\":";
                    AppendJsonString(diagnostic, r.message);
                    diagnostic += '}';
                }
                diagnostic += ']';
            }
            diagnostic += ",\"severity\":";
            // The protocol's severities: 1 is an error, 2 a warning. They are appended as
            // characters, not as numbers.
            diagnostic += d.error ? '1' : '2';
            diagnostic += ",\"source\":\"koble\"}";
            // The comma goes before each entry but the first, and count moves on just for entries
            // really written, so repeats leave neither a gap nor a stray comma.
            if (count++ > 0) list += ',';
            list += diagnostic;
        }
    }
    list += ']';
    return list;
}

// Goes from the target to the statement that defines it, or to the start of the file that it
// names. Null is the protocol's way to say that nothing was found.
Json Definition(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    if (!t.program) return nullptr;
    switch (t.kind) {
        case Target::Symbol: {
            const SymbolFact* symbol = t.program->Symbol(t.name);
            // A symbol can be known and yet have no defining statement to jump to.
            if (!symbol || symbol->definition < 0) return nullptr;
            return StatementLocation(q, *t.program, static_cast<std::uint32_t>(symbol->definition), true);
        }
        case Target::AnonymousReference: {
            // Without a statement index there is no telling which of several equal anonymous
            // labels is meant.
            if (t.statement < 0) return nullptr;
            const AnonymousLabel* a = AnonymousTarget(*t.program, t.statement, t.plus, t.level);
            if (!a) return nullptr;
            return StatementLocation(q, *t.program, a->statementIndex, true);
        }
        case Target::FileName: {
            // The include is found by its statement and not by the written name, so the path is
            // the one that was resolved when the file was read.
            for (const IncludeFact& inc : t.program->includes)
                if (static_cast<std::int64_t>(inc.statementIndex) == t.statement)
                    return LocationJson(q, inc.path, 0, 0, 0);
            return nullptr;
        }
        default:
            return nullptr;
    }
}

// For a named symbol the occurrences are listed, while for an anonymous label the program is
// searched for references that resolve to the same label, because equal signs elsewhere can mean
// another one.
Json References(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    Json list = Json::array();
    // The client must ask for the declaration; when context or the flag is missing it is left out.
    const bool withDeclaration = params.contains("context") && params["context"].is_object() &&
                                 params["context"].value("includeDeclaration", false);
    if (!t.program) return list;
    if (t.kind == Target::Symbol) {
        for (const Occurrence& o : OccurrencesOf(q, *t.program, t.name))
            if (!o.definition || withDeclaration) list.push_back(LocationJson(q, o.path, o.line, o.begin, o.end));
    } else if (t.kind == Target::AnonymousLabel || t.kind == Target::AnonymousReference) {
        // Every reference that reaches the same label.
        const AnonymousLabel* target = AnonymousTarget(*t.program, t.statement, t.plus, t.level);
        if (!target) return list;
        if (withDeclaration) list.push_back(StatementLocation(q, *t.program, target->statementIndex, true));
        for (std::uint32_t i = 0; i < t.program->statements.size(); ++i) {
            const StatementFact& s = t.program->statements[i];
            bool plus = false;
            int level = 0;
            if (!IsAnonymousReference(s.operand, plus, level) || plus != t.plus || level != t.level) continue;
            // Addresses into the same list are compared, so this holds exactly when both reach one
            // label. The cheap test of sign and level stands first because this call scans the
            // list again for each candidate.
            if (AnonymousTarget(*t.program, i, plus, level) != target) continue;
            const auto layout = LayoutOf(q, t.program->files[s.file], s.line, s.statement);
            if (layout)
                list.push_back(LocationJson(q, t.program->files[s.file], static_cast<std::size_t>(s.line - 1),
                                            layout->operand.begin, layout->operand.end));
        }
    }
    return list;
}

// The occurrences of a symbol limited to the asked file. The kinds are the protocol's 3 for a
// write, used for the definition, and 2 for a read.
Json DocumentHighlight(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    Json list = Json::array();
    if (!t.program || t.kind != Target::Symbol) return list;
    for (const Occurrence& o : OccurrencesOf(q, *t.program, t.name))
        if (o.path == p.path)
            list.push_back({{"range", RangeJson(q, *p.lines, o.line, o.begin, o.end)}, {"kind", o.definition ? 3 : 2}});
    return list;
}

// Lists the named labels and constants of one file in the order of its statements. Anonymous
// labels are left out because they have no name to show.
Json DocumentSymbols(const Query& q, const Json& params) {
    const std::string path = PathOfDocument(params);
    const FileLines& lines = LinesOf(q, path);
    Json list = Json::array();
    std::size_t programIndex = 0;
    std::uint32_t file = 0;
    const ProgramFacts* program = q.analysis.ProgramOf(path, &programIndex, &file);
    if (!program) return list;
    std::set<std::pair<std::int32_t, std::uint32_t>> seen;
    for (const StatementFact& s : program->statements) {
        if (s.file != file || s.label.empty() || IsAnonymous(s.label)) continue;
        // A file that is read twice has two facts per statement; line and place in the line
        // identify the written one, and the first fact gives the details.
        if (!seen.insert({s.line, s.statement}).second) continue;
        const auto layout = LayoutOf(q, path, s.line, s.statement);
        if (!layout || layout->label.Empty()) continue;
        const std::size_t line = static_cast<std::size_t>(s.line - 1);
        const SymbolFact* symbol = program->Symbol(s.label);
        const bool constant = IsAssignment(s.mnemonic);
        // A constant shows the symbol's value, but a label shows the address of this very
        // statement. Without a symbol fact the detail is empty.
        std::string detail = symbol ? (constant ? ValueText(symbol->value) : AddressText(s.address)) : std::string();
        // Kinds 14 and 12 are the protocol's symbol kinds constant and function. The selection
        // range is the label, which lies within the statement's range as the protocol demands.
        list.push_back({{"name", Cut(s.label)},
                        {"detail", detail},
                        {"kind", constant ? 14 : 12},
                        {"range", RangeJson(q, lines, line, layout->begin, layout->end)},
                        {"selectionRange", RangeJson(q, lines, line, layout->label.begin, layout->label.end)}});
    }
    return list;
}

// Matches the query anywhere in a name without regard to case, so an empty query matches every
// defined symbol. Names are reported once over the programs, from the first that defines them.
Json WorkspaceSymbols(const Query& q, const Json& params) {
    const std::string query = Upper(params.value("query", std::string()));
    Json list = Json::array();
    std::set<std::string> seen;
    for (const ProgramFacts& program : q.analysis.programs) {
        for (const SymbolFact& symbol : program.symbols) {
            // The test for a definition also protects the index into the statements below.
            if (symbol.definition < 0 || symbol.name.find(query) == std::string::npos) continue;
            if (!seen.insert(symbol.name).second) continue;
            const StatementFact& s = program.statements[static_cast<std::size_t>(symbol.definition)];
            list.push_back(
                {{"name", symbol.name},
                 {"kind", IsAssignment(s.mnemonic) ? 14 : 12},
                 {"location", StatementLocation(q, program, static_cast<std::uint32_t>(symbol.definition), true)},
                 {"containerName", std::filesystem::path(program.files[s.file]).filename().string()}});
            // Ends the search at 500 entries to bound the answer; a narrower query reaches the
            // rest.
            if (list.size() >= 500) return list;
        }
    }
    return list;
}

// Makes the file operands of INCSRC and INCBIN statements clickable. The range comes from the text
// and the target from the path that was resolved at assembly.
Json DocumentLinks(const Query& q, const Json& params) {
    const std::string path = PathOfDocument(params);
    const FileLines& lines = LinesOf(q, path);
    Json list = Json::array();
    std::size_t programIndex = 0;
    std::uint32_t file = 0;
    const ProgramFacts* program = q.analysis.ProgramOf(path, &programIndex, &file);
    if (!program) return list;
    std::set<std::pair<std::int32_t, std::uint32_t>> seen;
    for (const IncludeFact& inc : program->includes) {
        if (inc.statementIndex >= program->statements.size()) continue;
        const StatementFact& s = program->statements[inc.statementIndex];
        // The file is compared first, so statements of other files do not enter the set, where an
        // equal line number would hide one of this file.
        if (s.file != file || !seen.insert({s.line, s.statement}).second) continue;
        const auto layout = LayoutOf(q, path, s.line, s.statement);
        if (!layout || layout->operand.Empty()) continue;
        list.push_back({{"range", RangeJson(q, lines, static_cast<std::size_t>(s.line - 1), layout->operand.begin,
                                            layout->operand.end)},
                        {"target", UriOfPath(inc.path)}});
    }
    return list;
}

// Null tells the editor that nothing here can be renamed. The conditions are the same as in Rename
// and should change together. The placeholder is the upper-case, cut name and may differ from what
// is written.
Json PrepareRename(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    if (!t.program || t.kind != Target::Symbol || !t.program->Symbol(t.name)) return nullptr;
    return Json{{"range", RangeJson(q, *p.lines, p.line, t.span.begin, t.span.end)}, {"placeholder", t.name}};
}

// Checks the new name, then replaces each occurrence that OccurrencesOf finds in the target's
// program, over the files it reads. Nothing is written here; the editor gets the edits and applies
// them.
Json Rename(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    if (!t.program || t.kind != Target::Symbol || !t.program->Symbol(t.name))
        throw RequestError{RpcError::RequestFailed, "there is no label or constant here to rename"};
    const std::string newName = params.at("newName").get<std::string>();
    const std::string upper = Upper(newName);
    // Besides the symbol rules, the name must not begin with a digit, be a mnemonic or directive,
    // or be one of the single letters A, X, Y and S, since the assembler would read those as
    // something else. Longer names are refused rather than cut.
    const bool valid = !upper.empty() && upper.size() <= kSymbolNameLength && IsValidSymbolName(upper) &&
                       !(upper[0] >= '0' && upper[0] <= '9') && MnemonicLookup(upper).row == MnemonicNotFound &&
                       !(upper.size() == 1 && (upper == "A" || upper == "X" || upper == "Y" || upper == "S"));
    if (!valid) throw RequestError{RpcError::InvalidParams, "'" + newName + "' is not a name a symbol can have"};
    // A name equal to the old one after upper-casing passes, so LOOP can be respelled "Loop";
    // otherwise the clash would be with the symbol itself.
    if (Cut(upper) != t.name && t.program->Symbol(Cut(upper)))
        throw RequestError{RpcError::RequestFailed, "a symbol " + Cut(upper) + " exists already"};
    Json changes = Json::object();
    for (const Occurrence& o : OccurrencesOf(q, *t.program, t.name)) {
        const FileLines* lines = q.analysis.Lines(o.path);
        if (!lines) continue;
        // Indexing a new URI creates a null value that push_back turns into an array. The edit
        // carries the name as the user typed it, not the upper-case form used for the checks.
        changes[UriOfPath(o.path)].push_back(
            {{"range", RangeJson(q, *lines, o.line, o.begin, o.end)}, {"newText", newName}});
    }
    return Json{{"changes", changes}};
}

// Describes the target by its kind, and falls back to the statement when that yields nothing, as
// for a comment, a file name or an unknown symbol. Null is the answer when there is no statement
// fact either.
Json Hover(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const Target t = TargetAt(q, p);
    const StatementFact* s =
        t.program && t.statement >= 0 ? &t.program->statements[static_cast<std::size_t>(t.statement)] : nullptr;
    std::string text;
    Json range;
    if (t.kind == Target::Symbol && t.program) {
        if (const SymbolFact* symbol = t.program->Symbol(t.name)) text = SymbolHover(*t.program, *symbol);
    } else if (t.kind == Target::Word) {
        // The lookup takes the word as written and help is sought by the table's own spelling, so
        // a word in another accepted form still finds its text.
        const LookupResult r = MnemonicLookup(t.name);
        if (r.row != MnemonicNotFound) {
            const MnemonicRow& row = MnemonicTable[static_cast<std::size_t>(r.row)];
            if (const WordHelp* help = HelpOfWord(row.word))
                text = "**" + t.name + "**: " + std::string(help->summary) + "\n\nforms: " + std::string(help->forms);
        }
        // For a mnemonic, the assembled statement follows below a rule; without help text it
        // stands alone.
        if (s) text += (text.empty() ? "" : "\n\n---\n\n") + StatementHover(*t.program, *s);
    } else if ((t.kind == Target::AnonymousReference || t.kind == Target::AnonymousLabel) && t.program &&
               t.statement >= 0) {
        if (const AnonymousLabel* a = AnonymousTarget(*t.program, t.statement, t.plus, t.level)) {
            const StatementFact& target = t.program->statements[a->statementIndex];
            // The signs are rebuilt from the level, so a label with more than 16 signs shows 16.
            text = "anonymous label `" + std::string(static_cast<std::size_t>(t.level), t.plus ? '+' : '-') + "` at `" +
                   AddressText(target.address) + "` (line " + std::to_string(target.line) + ")";
        }
    }
    if (text.empty() && s) text = StatementHover(*t.program, *s);
    if (text.empty()) return nullptr;
    Json answer = Markdown(text);
    // The span is empty if the cursor is on no field; the range is then left out and the editor
    // picks its own.
    if (!t.span.Empty()) answer["range"] = RangeJson(q, *p.lines, p.line, t.span.begin, t.span.end);
    return answer;
}

// Offers words, file names or symbols, depending on the field. It does not use TargetAt, because
// the cursor often stands where nothing is written yet.
Json Completion(const Query& q, const Json& params) {
    const Place p = PlaceOf(q, params);
    const auto layouts = LayOutLine(p.text);
    // The field the cursor is in: before any mnemonic, words; after one, its operand.
    const StatementLayout* layout = nullptr;
    // The last statement that begins at or before the cursor is the one being typed; a cursor
    // ahead of them leaves null, which counts as the place for a word.
    for (const StatementLayout& l : layouts)
        if (p.byte >= l.begin) layout = &l;
    Json items = Json::array();
    // The cursor must be past the end of the mnemonic, not at it: with a mnemonic at bytes 4 to 7,
    // byte 7 still completes the word and byte 8 is in the operand.
    const bool inOperand = layout && !layout->mnemonic.Empty() && p.byte > layout->mnemonic.end;
    if (!inOperand) {
        for (const MnemonicRow& row : MnemonicTable) {
            std::string word(row.word);
            // The table holds these words with six letters, so the full spelling is put in for
            // display. Help is still looked up by the table's form.
            if (word == "COUNTR") word = "COUNTRY";
            if (word == "VERSIO") word = "VERSION";
            if (word == "INTERR") word = "INTERRUPTS";
            const WordHelp* help = HelpOfWord(row.word);
            const std::string detail = help ? std::string(help->summary) : std::string();
            // Kind 14 means keyword among completion kinds, though the same number means constant
            // among the symbol kinds used above.
            items.push_back({{"label", word}, {"kind", 14}, {"detail", detail}});
            // Size suffixes are offered for instructions outside class 0, the implied ones, which
            // have no operand to size. Directives take none either.
            if (row.opcodeClass != kDirectiveClass && row.opcodeClass != 0)
                for (const char* suffix : {".B", ".W", ".L"})
                    items.push_back({{"label", word + suffix}, {"kind", 14}, {"detail", detail}});
        }
        return Json{{"isIncomplete", false}, {"items", items}};
    }
    // layout cannot be null here, because inOperand is true just when it was found.
    const MnemonicRow* row = RowAt(layout->mnemonicIndex);
    if (NamesAFile(row)) {
        namespace fs = std::filesystem;
        std::set<std::string> names;
        std::error_code error;
        // Looks in the folder of the source file and in the working directory; the set merges
        // names found in both. A folder that cannot be opened yields no entries instead of an
        // exception, as the error code is passed in.
        for (const fs::path& folder : {fs::path(p.path).parent_path(), fs::current_path(error)}) {
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                if (!entry.is_regular_file(error)) continue;
                names.insert(entry.path().filename().string());
            }
        }
        for (const std::string& name : names) items.push_back({{"label", name}, {"kind", 17}});
        return Json{{"isIncomplete", false}, {"items", items}};
    }
    // With no program the list is empty. Kinds 3 and 21 are the protocol's function and constant.
    std::size_t programIndex = 0;
    const ProgramFacts* program = q.analysis.ProgramOf(p.path, &programIndex);
    if (program)
        for (const SymbolFact& symbol : program->symbols)
            items.push_back({{"label", symbol.name},
                             {"kind", symbol.label ? 3 : 21},
                             {"detail", symbol.label ? AddressText(symbol.value) : ValueText(symbol.value)}});
    return Json{{"isIncomplete", false}, {"items", items}};
}

// Puts addresses behind labels, values behind constants, and sizes and changed widths behind the
// other statements, for the lines that the client asks for.
Json InlayHints(const Query& q, const Json& params) {
    const std::string path = PathOfDocument(params);
    const FileLines& lines = LinesOf(q, path);
    Json list = Json::array();
    std::size_t programIndex = 0;
    std::uint32_t file = 0;
    const ProgramFacts* program = q.analysis.ProgramOf(path, &programIndex, &file);
    if (!program) return list;
    // Lines from 0 with both ends included; the whole file when the client sends no range.
    std::int64_t first = 0, last = static_cast<std::int64_t>(lines.Count()) - 1;
    if (params.contains("range")) {
        first = params["range"].at("start").at("line").get<std::int64_t>();
        last = params["range"].at("end").at("line").get<std::int64_t>();
    }
    std::set<std::pair<std::int32_t, std::uint32_t>> seen;
    // Takes a byte of the line and converts it on the way out. left puts the padding before the
    // hint, which suits one that follows text.
    auto hint = [&](std::size_t line, std::size_t byte, const std::string& label, bool left) {
        list.push_back({{"position", PositionJson(q, lines.Line(line), line, byte)},
                        {"label", label},
                        {"paddingLeft", left},
                        {"paddingRight", !left}});
    };
    for (const StatementFact& s : program->statements) {
        // The limits are tested before the layout, so lines outside the visible range cost little.
        // Facts count lines from 1, hence the subtraction.
        if (s.file != file || s.line - 1 < first || s.line - 1 > last) continue;
        if (!seen.insert({s.line, s.statement}).second) continue;
        const auto layout = LayoutOf(q, path, s.line, s.statement);
        if (!layout) continue;
        const std::size_t line = static_cast<std::size_t>(s.line - 1);
        const bool constant = IsAssignment(s.mnemonic);
        if (!s.label.empty() && !constant && !layout->label.Empty())
            hint(line, layout->label.end, AddressText(s.address), true);
        if (constant) {
            // ValueText is cut before its binary part: 5 gives "$05 = 5 = %00000101" and the hint
            // reads "= $05 = 5".
            if (const SymbolFact* symbol = program->Symbol(s.label))
                hint(line, layout->end,
                     "= " + ValueText(symbol->value).substr(0, ValueText(symbol->value).find(" = %")), true);
            // An assignment is finished here, so it gets neither a size nor widths.
            continue;
        }
        // Joins size and changed widths into one hint, such as "2 bytes · a8 i16"; with neither
        // there is no hint.
        std::string tail;
        if (s.size > 0) tail = std::to_string(s.size) + (s.size == 1 ? " byte" : " bytes");
        if (s.accumulatorBitsAfter != s.accumulatorBits || s.indexBitsAfter != s.indexBits)
            tail += (tail.empty() ? "" : " · ") + WidthsText(s.accumulatorBitsAfter, s.indexBitsAfter);
        if (!tail.empty()) hint(line, layout->end, tail, true);
    }
    return list;
}

// Tokens refer to these names by position: the type is an index in the order of the enum in
// SemanticTokens, and the modifiers are bits, 1 for readonly and 2 for declaration. Lists and enum
// must be changed together.
Json SemanticTokenLegend() {
    return Json{
        {"tokenTypes", {"function", "variable", "keyword", "macro", "number", "string", "comment", "parameter"}},
        {"tokenModifiers", {"readonly", "declaration"}}};
}

// Colours the document from its text, line by line; the program serves just to tell constants from
// labels in operands. A file outside any program is therefore coloured too.
Json SemanticTokens(const Query& q, const Json& params) {
    enum Type { Label, Constant, Mnemonic, Directive, Number, String, Comment, Register };
    const std::string path = PathOfDocument(params);
    const FileLines& lines = LinesOf(q, path);
    const ProgramFacts* program = q.analysis.ProgramOf(path);
    std::vector<std::uint32_t> data;
    std::size_t lastLine = 0, lastStart = 0;
    auto push = [&](std::size_t line, std::string_view text, std::size_t begin, std::size_t end, int type,
                    int modifiers) {
        // An empty token is dropped before it can move lastLine and lastStart. Tokens must be
        // pushed in the order of the text, because the differences are unsigned and would wrap if
        // one went back.
        if (end <= begin) return;
        const std::uint32_t start = UnitsOfBytes(text, begin, q.encoding);
        const std::uint32_t length = UnitsOfBytes(text, end, q.encoding) - start;
        const std::uint32_t deltaLine = static_cast<std::uint32_t>(line - lastLine);
        const std::uint32_t deltaStart = deltaLine == 0 ? start - static_cast<std::uint32_t>(lastStart) : start;
        data.insert(data.end(), {deltaLine, deltaStart, length, static_cast<std::uint32_t>(type),
                                 static_cast<std::uint32_t>(modifiers)});
        lastLine = line;
        lastStart = start;
    };
    // A name unknown to the program, or any name without a program, is coloured as a label.
    auto symbolType = [&](const std::string& name) {
        const SymbolFact* symbol = program ? program->Symbol(name) : nullptr;
        return symbol && !symbol->label ? Constant : Label;
    };
    for (std::size_t line = 0; line < lines.Count(); ++line) {
        const std::string_view text = lines.Line(line);
        if (text.empty()) continue;
        for (const StatementLayout& l : LayOutLine(text)) {
            const MnemonicRow* row = RowAt(l.mnemonicIndex);
            if (!l.label.Empty()) {
                const std::string label = Upper(text.substr(l.label.begin, l.label.end - l.label.begin));
                // The definition is judged by its own line and needs no facts. Modifiers 3 are
                // readonly and declaration together, 2 is declaration alone.
                const bool constant = row && IsAssignment(row->word);
                push(line, text, l.label.begin, l.label.end, constant ? Constant : Label, constant ? 3 : 2);
            }
            // An unknown word has no row and is coloured as a mnemonic.
            if (!l.mnemonic.Empty())
                push(line, text, l.mnemonic.begin, l.mnemonic.end,
                     row && row->opcodeClass == kDirectiveClass ? Directive : Mnemonic, 0);
            if (!l.operand.Empty()) {
                const std::string operand = Upper(text.substr(l.operand.begin, l.operand.end - l.operand.begin));
                const std::vector<NameInOperand> names = SymbolNamesIn(operand);
                std::size_t nextName = 0;
                // Goes through the operand once from left to right. No step is built into the loop
                // header, so each branch must move i on by itself, or the loop would not end.
                for (std::size_t i = 0; i < operand.size();) {
                    const std::size_t at = l.operand.begin + i;
                    const char c = operand[i];
                    // Names come in the order of their offsets, and one index follows them beside
                    // i. They are tested first, so their letters are not read as numbers or
                    // registers.
                    if (nextName < names.size() && names[nextName].offset == i) {
                        const NameInOperand& n = names[nextName++];
                        push(line, text, at, at + n.length, symbolType(Cut(operand.substr(n.offset, n.length))),
                             symbolType(Cut(operand.substr(n.offset, n.length))) == Constant ? 1 : 0);
                        i += n.length;
                        continue;
                    }
                    // A string runs to the next quote of the same sort and includes it; one that
                    // is not closed runs to the end of the operand.
                    if (c == '"' || c == '\'') {
                        std::size_t close = operand.find(c, i + 1);
                        close = close == std::string::npos ? operand.size() : close + 1;
                        push(line, text, at, l.operand.begin + close, String, 0);
                        i = close;
                        continue;
                    }
                    const bool digit = c >= '0' && c <= '9';
                    // A digit, $ or % opens a number, and digits and letters after it belong to
                    // it, so "$12AB" and "%1010" are one token each. A sign in front is not part
                    // of it.
                    if (digit || c == '$' || c == '%') {
                        std::size_t end = i + 1;
                        while (end < operand.size() && ((operand[end] >= '0' && operand[end] <= '9') ||
                                                        (operand[end] >= 'A' && operand[end] <= 'Z')))
                            ++end;
                        push(line, text, at, l.operand.begin + end, Number, 0);
                        i = end;
                        continue;
                    }
                    // X, Y and S count as registers just behind a comma and at the end or before a
                    // closing parenthesis, as in "$12,X" and "($03,S),Y". A as the whole operand
                    // is the accumulator.
                    const bool registerName = (c == 'X' || c == 'Y' || c == 'S') && i > 0 && operand[i - 1] == ',' &&
                                              (i + 1 == operand.size() || operand[i + 1] == ')');
                    const bool accumulator = c == 'A' && operand.size() == 1;
                    if (registerName || accumulator) push(line, text, at, at + 1, Register, 0);
                    // Names skipped as keyword operators or index registers.
                    while (nextName < names.size() && names[nextName].offset < i) ++nextName;
                    ++i;
                }
            }
            // The comment is pushed after the operand because it follows it in the line, which
            // keeps the tokens in order.
            if (!l.comment.Empty()) push(line, text, l.comment.begin, l.comment.end, Comment, 0);
        }
    }
    return Json{{"data", data}};
}

}  // namespace koble
