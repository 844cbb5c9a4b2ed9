/*
 * Turns diagnostic records into GNU text with carets, a JSON array or a SARIF log. EmitDiagnostic
 * gives each record to the listener, then may print it at once as GNU text and may store it in
 * tc.diagnostics. FinishDiagnostics writes the stored records as one JSON or SARIF document, so it
 * has to run after the last record. Columns stay 1-based byte positions until they are printed,
 * when a single shared walk over the line converts them. tc also remembers the include chain of
 * the previous message, which makes the GNU text depend on the order of the records.
 */
#include "toolchain/diagnostic_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/console_failure.h"
#include "core/messages.h"
#include "core/run_error.h"
#include "toolchain/warning_catalogue.h"
#include "version.h"

namespace koble {

namespace {

using Json = nlohmann::ordered_json;

// The GCC defaults (GCC_COLORS): the place bold, "error:" bold red,
// "warning:" and the warning's name bold magenta, "note:" bold cyan. "\33[K"
// clears to the end of the line, as GCC writes it, so that a background
// colour does not leak.
constexpr std::string_view kColorLocus = "\33[01m\33[K";
constexpr std::string_view kColorError = "\33[01;31m\33[K";
constexpr std::string_view kColorWarning = "\33[01;35m\33[K";
constexpr std::string_view kColorNote = "\33[01;36m\33[K";
constexpr std::string_view kColorEnd = "\33[m\33[K";

// GCC's margin: the line number right-aligned in at least 5 places, then " | ".
constexpr std::size_t kMinimumLineNumberWidth = 5;

std::string_view KindColor(DiagnosticKind kind) {
    switch (kind) {
        case DiagnosticKind::Error:
            return kColorError;
        case DiagnosticKind::Warning:
            return kColorWarning;
        case DiagnosticKind::Note:
            return kColorNote;
    }
    // Reached only by a value that is none of the three kinds. The switch has no default label, so
    // compilers can warn here when a kind is added.
    return kColorError;
}

// These words appear in the GNU head line, as the JSON kind and as the SARIF level of a result, so
// a change to one shows in all three formats.
std::string_view KindWord(DiagnosticKind kind) {
    switch (kind) {
        case DiagnosticKind::Error:
            return "error";
        case DiagnosticKind::Warning:
            return "warning";
        case DiagnosticKind::Note:
            return "note";
    }
    return "error";
}

// The length of the UTF-8 character starting at line[i], or 0 when the
// bytes there are not one.
std::size_t Utf8Length(std::string_view line, std::size_t i) {
    // i must be below line.size(): this byte is read before any check.
    const auto c = static_cast<unsigned char>(line[i]);
    std::size_t n = 0;
    // C0 and C1 could only begin overlong forms, and F5 and above lie beyond U+10FFFF, so none of
    // them counts as a first byte. ASCII and stray continuation bytes leave n at 0 as well.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    // A character cut off by the end of the line gives 0 here, before the loop below could read
    // past the view.
    if (n == 0 || i + n > line.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(line[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// Walks line up to byteColumn, counting columns as the callback says.
template <typename Advance>
std::int32_t CountColumns(std::string_view line, std::int32_t byteColumn, Advance advance) {
    // Zero and below mean that no column is known and pass through unchanged, so callers need not
    // test for them.
    if (byteColumn < 1) return byteColumn;
    const auto target = static_cast<std::size_t>(byteColumn - 1);
    std::int64_t column = 0;
    std::size_t i = 0;
    while (i < line.size() && i < target) {
        const std::size_t n = Utf8Length(line, i);
        // Called once per character, with its first byte only. In "é=x", with é two bytes long,
        // byte column 4 gives target 3; the walk counts é and =, and x comes out at column 3.
        column = advance(column, line[i]);
        // A byte that starts no multi-byte character moves on by one and takes a column, so the
        // loop also ends on malformed text.
        i += n == 0 ? 1 : n;
    }
    // Inside a character: the character's column; past the end: a byte each.
    if (i < target) column += static_cast<std::int64_t>(target - i);
    // The count is 0-based until here. In a line of five ASCII bytes, byte column 8 stops the walk
    // at 5, the two missing bytes raise the count to 7, and the result is 8 again.
    return static_cast<std::int32_t>(column + 1);
}

// The line as GCC shows it: tabs widened to the next tab stop.
std::string Widened(std::string_view line) {
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            // The 8 has to equal the tab stop DisplayColumn uses for CaretLines, or the caret
            // would slide off its token after a tab. From column 3 a tab runs to 8 and adds five
            // spaces; from column 8 it runs to 16.
            const std::size_t next = (column / 8 + 1) * 8;
            out.append(next - column, ' ');
            column = next;
            continue;
        }
        out += line[i];
        const std::size_t n = Utf8Length(line, i);
        // The first byte is already copied. The others are appended and skipped here, so that the
        // whole character adds one to column, as it does in CountColumns.
        if (n > 1) {
            out.append(line.substr(i + 1, n - 1));
            i += n - 1;
        }
        ++column;
    }
    return out;
}

std::string LocusText(const SourceLocus& locus, ColumnUnit unit) {
    if (locus.file.empty()) return "koble:";
    std::string text = locus.file;
    text += ':';
    text += std::to_string(locus.line);
    // With no known column the text is "main.asm:12:", without a third number.
    if (locus.column > 0) {
        text += ':';
        text += std::to_string(ColumnIn(locus, unit));
    }
    text += ':';
    return text;
}

// "file:line:col: kind: message [-Woption]"
std::string HeadLine(const ToolchainState& tc, const Diagnostic& d, ColumnUnit unit) {
    const bool color = tc.color;
    const std::string_view kindColor = KindColor(d.kind);
    std::string line;
    if (color) line += kColorLocus;
    line += LocusText(d.locus, unit);
    if (color) line += kColorEnd;
    line += ' ';
    if (color) line += kindColor;
    line += KindWord(d.kind);
    line += ':';
    if (color) line += kColorEnd;
    line += ' ';
    line += d.message;
    if (!d.option.empty()) {
        line += " [";
        if (color) line += kindColor;
        line += d.option;
        if (color) line += kColorEnd;
        line += ']';
    }
    line += '\n';
    return line;
}

// The source line and the caret under it, as GCC 12 prints them:
//     12 |  LDA NOWHERE
//        |      ^~~~~~~
std::string CaretLines(const ToolchainState& tc, const Diagnostic& d) {
    const SourceLocus& locus = d.locus;
    // The caret needs a file, a column and the text of the line; if one is missing, the head line
    // stands alone. A column of at least 1 also keeps first at 1 or more, so the unsigned first -
    // 1 below cannot wrap.
    if (locus.file.empty() || locus.column < 1 || locus.lineText.empty()) return std::string();
    std::string number = std::to_string(locus.line);
    const std::size_t width = std::max(number.size(), kMinimumLineNumberWidth);
    const std::string shown = Widened(locus.lineText);
    // Counted in the line as read, because the locus counts its bytes, but used as a position in
    // the widened copy. With tab stops of 8, the X in a tab followed by "LDA X" has byte column 6
    // and display column 13.
    const auto first = static_cast<std::size_t>(DisplayColumn(locus.lineText, locus.column));
    const auto last = static_cast<std::size_t>(DisplayColumn(locus.lineText, locus.LastColumn()));
    const std::string_view color = KindColor(d.kind);
    std::string text(width - number.size(), ' ');
    text += number;
    text += " | ";
    // The token at fault is coloured in the line too; a caret past the end
    // points at nothing there.
    const std::string_view view(shown);
    if (tc.color && first - 1 < view.size()) {
        const std::size_t begin = first - 1;
        // last is 1-based and inclusive, so as an offset it is already the end of the token: first
        // 6 and last 12 give begin 5 and count 7. The minimum stops the token at the end of the
        // line, and as begin lies inside the line and last is not below first, count is at least
        // 1.
        const std::size_t count = std::min(last, view.size()) - begin;
        // Display columns are byte offsets in the widened line only for
        // ASCII; elsewhere the line is shown uncoloured.
        const bool ascii = std::all_of(view.begin(), view.end(), [](char c) { return (c & 0x80) == 0; });
        if (ascii) {
            text += view.substr(0, begin);
            text += color;
            text += view.substr(begin, count);
            text += kColorEnd;
            text += view.substr(begin + count);
        } else {
            text += view;
        }
    } else {
        text += view;
    }
    text += '\n';
    text.append(width, ' ');
    text += " | ";
    text.append(first - 1, ' ');
    if (tc.color) text += color;
    text += '^';
    // The caret itself covers the first column, so a token from 6 to 12 gets six tildes after it.
    if (last > first) text.append(last - first, '~');
    if (tc.color) text += kColorEnd;
    text += '\n';
    return text;
}

// Compares just what IncludeChainLines prints, file and line; chains that differ only in their
// columns count as the same.
bool SameChain(const std::vector<SourceLocus>& a, const std::vector<SourceLocus>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].file != b[i].file || a[i].line != b[i].line) return false;
    return true;
}

// "In file included from inner.inc:3,\n                 from main.asm:12:\n"
std::string IncludeChainLines(const ToolchainState& tc, const std::vector<SourceLocus>& chain) {
    std::string text;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        // The second text is padded to the length of the first, so that the file names line up.
        text += i == 0 ? "In file included from " : "                 from ";
        if (tc.color) text += kColorLocus;
        text += chain[i].file;
        text += ':';
        text += std::to_string(chain[i].line);
        if (tc.color) text += kColorEnd;
        text += i + 1 == chain.size() ? ":\n" : ",\n";
    }
    return text;
}

bool CaretWanted(const ToolchainState& tc) {
    // Under a format other than Gnu the caret option has no effect: lines printed there consist of
    // the head lines alone.
    return tc.options.diagnostics == DiagnosticsFormat::Gnu && tc.options.caret;
}

// The unit columns are written in: the option's under the new formats; a
// warning of --warnings alone keeps the bytes it always had.
ColumnUnit UnitOf(const ToolchainState& tc) {
    return tc.options.ModernDiagnostics() ? tc.options.columnUnit : ColumnUnit::Byte;
}

Json JsonLocation(const SourceLocus& locus, std::int32_t byteColumn, ColumnUnit unit) {
    // ColumnIn takes its column from a locus, so a copy carries byteColumn there, and the caret
    // and the finish can share this function. The copy keeps lineText, in which the display column
    // is counted.
    SourceLocus at = locus;
    at.column = byteColumn;
    at.endColumn = 0;
    Json j;
    j["file"] = locus.file;
    j["line"] = locus.line;
    j["display-column"] = ColumnIn(at, ColumnUnit::Display);
    j["byte-column"] = byteColumn;
    j["column"] = ColumnIn(at, unit);
    return j;
}

Json JsonLocations(const SourceLocus& locus, ColumnUnit unit) {
    Json locations = Json::array();
    // A diagnostic of the command line has no place in a file; its record still has "locations",
    // as an empty array.
    if (locus.file.empty()) return locations;
    Json range;
    // The caret object always carries a column, so an unknown one is written as 1.
    const std::int32_t column = locus.column > 0 ? locus.column : 1;
    range["caret"] = JsonLocation(locus, column, unit);
    // As GCC: a start only where it differs from the caret, a finish only
    // where the range is longer than one column.
    if (locus.LastColumn() > column) range["finish"] = JsonLocation(locus, locus.LastColumn(), unit);
    locations.push_back(std::move(range));
    return locations;
}

Json JsonRecord(const Diagnostic& d, ColumnUnit unit, bool topLevel) {
    Json j;
    j["kind"] = KindWord(d.kind);
    j["message"] = d.message;
    if (!d.option.empty()) j["option"] = d.option;
    // Notes are written with topLevel false, so they get neither "children" nor "column-origin",
    // and the recursion ends one level down.
    if (topLevel) {
        Json children = Json::array();
        for (const Diagnostic& note : d.children) children.push_back(JsonRecord(note, unit, false));
        j["children"] = std::move(children);
        j["column-origin"] = 1;
    }
    j["locations"] = JsonLocations(d.locus, unit);
    j["escape-source"] = false;
    return j;
}

bool IsUnreserved(unsigned char c) {
    // The slash is not an unreserved character in the URI standard. It is let through because
    // whole paths are encoded at once and their separators have to survive.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

std::string PercentEncoded(std::string_view path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        // Unsigned, so that a byte above 127 gives table indexes from 0 to 15 below. A space
        // becomes "%20", and é, the bytes C3 A9, becomes "%C3%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out += ch;
            continue;
        }
        out += '%';
        out += Hex[c >> 4];
        out += Hex[c & 15];
    }
    return out;
}

Json ArtifactLocation(std::string_view file) {
    Json j;
    if (!file.empty() && file.front() == '/') {
        j["uri"] = "file://" + PercentEncoded(file);
    } else {
        j["uri"] = PercentEncoded(file);
        j["uriBaseId"] = "PWD";
    }
    return j;
}

// SARIF counts end columns one past the last character.
Json SarifPhysicalLocation(const SourceLocus& locus) {
    Json physical;
    physical["artifactLocation"] = ArtifactLocation(locus.file);
    Json region;
    region["startLine"] = locus.line;
    if (locus.column > 0) {
        region["startColumn"] = CodePointColumn(locus.lineText, locus.column);
        // The one is added to the byte column before the conversion. An ASCII token in bytes 6 to
        // 12 ends at 13. For a lone column on a two-byte character at the start of the line, byte
        // column 2 falls inside it, the walk still counts the character, and the region runs from
        // 1 to 2.
        region["endColumn"] = CodePointColumn(locus.lineText, locus.LastColumn() + 1);
    }
    physical["region"] = std::move(region);
    return physical;
}

// SARIF's levels are GCC's kind words.
std::string_view SarifLevel(DiagnosticKind kind) { return KindWord(kind); }

// SARIF wants messages as sentences.
std::string Sentence(std::string_view text) {
    std::string s(text);
    if (!s.empty() && s.back() != '.') s += '.';
    return s;
}

// A common shape for the rows of the two catalogues. The level is a view, so it must point at text
// that outlives the row, as the literals in SarifRules do.
struct SarifRule {
    std::string id;
    std::string name;
    std::string summary;
    std::string help;
    std::string_view level;
};

// "undefined-symbol" as a SARIF rule's name: "UndefinedSymbol".
std::string RuleName(std::string_view id) {
    std::string name;
    bool upper = true;
    for (const char c : id) {
        if (c == '-') {
            upper = true;
            continue;
        }
        name += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        // Cleared after every character that is not a hyphen, so a digit uses up the capital:
        // "a-16bit" becomes "A16bit".
        upper = false;
    }
    return name;
}

std::vector<SarifRule> SarifRules() {
    // SarifText prints the rules in this order and writes a position in this vector as ruleIndex,
    // so the order must not change between the two uses.
    std::vector<SarifRule> rules;
    for (const MessageRule& r : MessageRules())
        rules.push_back({std::string(r.rule), RuleName(r.rule), std::string(r.modern), std::string(r.help),
                         r.warning ? "warning" : "error"});
    for (const WarningRow& w : WarningCatalogue)
        rules.push_back({std::string(w.name), RuleName(w.name), std::string(w.summary),
                         "Switched off by --warnings=no-" + std::string(w.name) + ".", "warning"});
    return rules;
}

std::string FolderUri(std::string_view folder) {
    std::string uri = "file://" + PercentEncoded(folder);
    // The scheme is always there, so back() has a character to read. Without the final slash,
    // resolving against the base would replace the last folder: "main.asm" in "/src/game" would
    // become "/src/main.asm".
    if (uri.back() != '/') uri += '/';
    return uri;
}

void WriteToStandardError(Context& ctx, std::string_view text) {
    // The console first, so that a terminal shows both in the order written.
    ctx.console.flush();
    ctx.errors << text;
    // Messages that cannot be written end the run, as on the console.
    FinishConsole(ctx.errors, kStandardErrorName);
}

}  // namespace

std::int32_t DisplayColumn(std::string_view line, std::int32_t byteColumn, int tabStop) {
    // A tab stop of zero or less becomes 1, which keeps the division below defined and makes a tab
    // one column wide.
    const auto stop = static_cast<std::int64_t>(tabStop > 0 ? tabStop : 1);
    return CountColumns(line, byteColumn, [stop](std::int64_t column, char c) {
        return c == '\t' ? (column / stop + 1) * stop : column + 1;
    });
}

std::int32_t CodePointColumn(std::string_view line, std::int32_t byteColumn) {
    // A tab is one code point, so unlike DisplayColumn this gives it a single column.
    return CountColumns(line, byteColumn, [](std::int64_t column, char) { return column + 1; });
}

std::int32_t ColumnIn(const SourceLocus& locus, ColumnUnit unit, bool last) {
    const std::int32_t byteColumn = last ? locus.LastColumn() : locus.column;
    // Bytes need no conversion, so this unit does not depend on lineText being present.
    if (unit == ColumnUnit::Byte) return byteColumn;
    return DisplayColumn(locus.lineText, byteColumn);
}

std::string GnuText(ToolchainState& tc, const Diagnostic& d) {
    const ColumnUnit unit = UnitOf(tc);
    const bool caret = CaretWanted(tc);
    std::string text;
    if (tc.options.ModernDiagnostics() && !d.locus.file.empty()) {
        // The chain is printed only when it differs from the last one. It is remembered even when
        // empty: a message in the main file prints no chain, but makes the next message from an
        // include print its chain again. Diagnostics of the command line leave the memory as it
        // is.
        if (!SameChain(d.includedFrom, tc.lastIncludeChain)) text += IncludeChainLines(tc, d.includedFrom);
        tc.lastIncludeChain = d.includedFrom;
    }
    text += HeadLine(tc, d, unit);
    if (caret) text += CaretLines(tc, d);
    // Notes come under the include lines of their diagnostic; chains or children of their own are
    // not printed.
    for (const Diagnostic& note : d.children) {
        text += HeadLine(tc, note, unit);
        // A note at the message's own place shows no second caret.
        const bool samePlace =
            note.locus.file == d.locus.file && note.locus.line == d.locus.line && note.locus.column == d.locus.column;
        if (caret && !samePlace) text += CaretLines(tc, note);
    }
    return text;
}

std::string JsonText(const std::vector<Diagnostic>& records, ColumnUnit unit) {
    // An explicit array, because a default Json is null: a run without records has to print "[]".
    Json array = Json::array();
    for (const Diagnostic& d : records) array.push_back(JsonRecord(d, unit, true));
    return array.dump() + "\n";
}

std::string SarifText(const std::vector<Diagnostic>& records, std::string_view currentFolder,
                      bool executionSuccessful) {
    const std::vector<SarifRule> rules = SarifRules();
    Json driver;
    driver["name"] = "koble";
    driver["fullName"] = "koble " KOBLE_VERSION;
    driver["version"] = KOBLE_VERSION;
    driver["semanticVersion"] = KOBLE_VERSION;
    Json ruleArray = Json::array();
    for (const SarifRule& r : rules) {
        Json rule;
        rule["id"] = r.id;
        // A name that differs from the id in case alone is no name of its own.
        std::string lowered = r.name;
        // The lambda takes an unsigned char because std::tolower is undefined for negative values
        // other than EOF.
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // "undefined-symbol" keeps its name, as "undefinedsymbol" lacks the hyphen; a rule with
        // the id "undefined" would get none.
        if (lowered != r.id) rule["name"] = r.name;
        rule["shortDescription"] = Json{{"text", Sentence(r.summary)}};
        rule["fullDescription"] = Json{{"text", Sentence(r.summary) + " " + r.help}};
        rule["help"] = Json{{"text", r.help}};
        rule["defaultConfiguration"] = Json{{"level", r.level}};
        ruleArray.push_back(std::move(rule));
    }
    driver["rules"] = std::move(ruleArray);

    Json results = Json::array();
    std::vector<std::string> artifacts;
    auto noteArtifact = [&artifacts](const std::string& file) {
        // Each file is listed once, in the order in which the results first mention it.
        if (!file.empty() && std::find(artifacts.begin(), artifacts.end(), file) == artifacts.end())
            artifacts.push_back(file);
    };
    for (const Diagnostic& d : records) {
        Json result;
        // The size stands for "not found"; then both ruleId and ruleIndex are left out. The loop
        // runs on after a match, so of two rules with the same id the later one counts.
        std::size_t index = rules.size();
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (rules[i].id == d.rule) index = i;
        if (index < rules.size()) {
            result["ruleId"] = d.rule;
            result["ruleIndex"] = index;
        }
        result["level"] = SarifLevel(d.kind);
        result["message"] = Json{{"text", Sentence(d.message)}};
        Json locations = Json::array();
        if (!d.locus.file.empty()) {
            locations.push_back(Json{{"physicalLocation", SarifPhysicalLocation(d.locus)}});
            noteArtifact(d.locus.file);
        }
        result["locations"] = std::move(locations);
        Json related = Json::array();
        // The ids run on from the notes into the include chain, which keeps them unique within the
        // result. A note without a file is skipped before it takes one, so there are no gaps.
        int id = 0;
        for (const Diagnostic& note : d.children) {
            if (note.locus.file.empty()) continue;
            related.push_back(Json{{"id", id++},
                                   {"physicalLocation", SarifPhysicalLocation(note.locus)},
                                   {"message", Json{{"text", Sentence(note.message)}}}});
            noteArtifact(note.locus.file);
        }
        for (const SourceLocus& from : d.includedFrom) {
            SourceLocus at = from;
            related.push_back(Json{{"id", id++},
                                   {"physicalLocation", SarifPhysicalLocation(at)},
                                   {"message", Json{{"text", "In file included from here."}}}});
            noteArtifact(from.file);
        }
        if (!related.empty()) result["relatedLocations"] = std::move(related);
        results.push_back(std::move(result));
    }

    Json run;
    run["tool"] = Json{{"driver", std::move(driver)}};
    run["invocations"] = Json::array({Json{{"executionSuccessful", executionSuccessful}}});
    if (!currentFolder.empty()) run["originalUriBaseIds"] = Json{{"PWD", Json{{"uri", FolderUri(currentFolder)}}}};
    Json artifactArray = Json::array();
    for (const std::string& file : artifacts)
        artifactArray.push_back(Json{{"location", ArtifactLocation(file)}, {"sourceLanguage", "asm"}});
    run["artifacts"] = std::move(artifactArray);
    run["results"] = std::move(results);
    // Has to agree with SarifPhysicalLocation, which counts with CodePointColumn. The column unit
    // of the options does not reach this log.
    run["columnKind"] = "unicodeCodePoints";

    Json log;
    log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
    log["version"] = "2.1.0";
    log["runs"] = Json::array({std::move(run)});
    return log.dump(2) + "\n";
}

void EmitDiagnostic(Context& ctx, ToolchainState& tc, Diagnostic d) {
    // The listener comes before the choice of format and receives each record, printed or not. d
    // has to stay whole until the last statement, which may move it away.
    if (tc.listener) tc.listener(d);
    const DiagnosticsFormat format = tc.options.diagnostics;
    const bool structured = format == DiagnosticsFormat::Json || format == DiagnosticsFormat::Sarif;
    if (!structured && tc.gnuLines) {
        WriteToStandardError(ctx, GnuText(tc, d));
        tc.anyGnuLine = true;
    }
    // JSON and SARIF need the records kept for FinishDiagnostics; the other formats keep them only
    // on request.
    if (structured || tc.keepDiagnostics) tc.diagnostics.push_back(std::move(d));
}

void FinishDiagnostics(Context& ctx, ToolchainState& tc, bool executionSuccessful) {
    const ToolchainOptions& o = tc.options;
    if (tc.diagnosticsWritten) return;
    // Set before anything is written, so that a later call does not start the document again even
    // if this one is cut short. For the other formats it stays false, as there is nothing to write
    // here.
    tc.diagnosticsWritten = o.diagnostics == DiagnosticsFormat::Json || o.diagnostics == DiagnosticsFormat::Sarif;
    if (o.diagnostics == DiagnosticsFormat::Json) {
        WriteToStandardError(ctx, JsonText(tc.diagnostics, o.columnUnit));
        return;
    }
    if (o.diagnostics != DiagnosticsFormat::Sarif) return;
    const std::string log = SarifText(tc.diagnostics, tc.currentFolder, executionSuccessful);
    if (o.sarifFile.empty()) {
        WriteToStandardError(ctx, log);
        return;
    }
    // Written beside its final name and renamed, so that a reader never sees half a log.
    const std::string temporary = o.sarifFile + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) FailIo("create", o.sarifFile, errno);
        out << log;
        // Closing flushes the buffer, so a full disk may show only now; the stream is therefore
        // tested again after it.
        out.close();
        if (!out) {
            // Saved first, because std::remove may overwrite errno before the message is made.
            const int error = errno;
            std::remove(temporary.c_str());
            FailIo("write", o.sarifFile, error);
        }
    }
    // The block above has closed the stream by now. On POSIX systems the rename replaces an
    // existing log in one step; if it fails, the old log stays and only the temporary file is
    // removed.
    if (std::rename(temporary.c_str(), o.sarifFile.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        FailIo("rename", o.sarifFile, error);
    }
}

}  // namespace koble
