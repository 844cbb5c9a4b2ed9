#include "source/splitter.h"

#include <cstdint>
#include <cstring>

#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"

namespace koble {

namespace {

std::string_view Trim(std::string_view s) {
    // Indentation eight spaces at a time.
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020u;
    std::uint64_t eight;
    while (s.size() >= 8 && (std::memcpy(&eight, s.data(), 8), eight == kEightSpaces)) s.remove_prefix(8);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Length of the statement at the start of line: up to the first ":" that is
// outside quotes, not behind a ";" and not in the first position.
std::size_t StatementEnd(std::string_view line) {
    // Without a ":" behind the first position the statement is the whole line.
    if (line.size() < 2 || line.find(':', 1) == std::string_view::npos) return line.size();
    // From mark to mark: outside quotes a ":", ";" or quote, inside only a quote.
    QuoteState quote;
    std::size_t i = 0;
    for (;;) {
        i = quote.Outside() ? FindFirstOf4(line, i, ':', ';', '"', '\'') : FindFirstOf3(line, i, '"', '\'', '"');
        if (i >= line.size()) return line.size();
        const char c = line[i];
        if (c == ';') return line.size();  // behind the comment mark no ":" ends it
        if (c == ':' && i >= 1) return i;
        quote.Combine(c);
        ++i;
    }
}

// Scans one field off the front of rest. False when the statement ends inside quotes.
bool ScanField(std::string_view& rest, std::string_view& field) {
    QuoteState quote;
    std::size_t i = 0;
    if (!rest.empty()) {
        // The first character belongs to the field whatever it is.
        quote.Combine(rest[0]);
        i = 1;
    }
    // From mark to mark: outside quotes a space, ";" or quote, inside only a quote.
    while (i < rest.size()) {
        i = quote.Outside() ? FindFirstOf4(rest, i, ' ', ';', '"', '\'') : FindFirstOf3(rest, i, '"', '\'', '"');
        if (i >= rest.size()) break;
        const char c = rest[i];
        if (c == ' ' || c == ';') break;
        quote.Combine(c);
        ++i;
    }
    if (i == rest.size() && !quote.Outside()) return false;
    field = rest.substr(0, i);
    rest.remove_prefix(i);
    return true;
}

bool TriedAsMnemonic(std::string_view label) {
    return (label.size() >= 1 && label.size() <= 6) || IsLongDirectiveWord(label);
}

}  // namespace

int SplitStatementFields(std::string_view& line, StatementFields& fields, std::int16_t& mnemonicIndex) {
    fields = StatementFields{};
    mnemonicIndex = MnemonicNotFound;

    std::string_view statementText;
    {
        std::string_view trimmed = Trim(line);
        if (trimmed.empty()) {
            line = {};
        } else {
            std::size_t end = StatementEnd(trimmed);
            statementText = trimmed.substr(0, end);
            line = end < trimmed.size() ? trimmed.substr(end + 1) : std::string_view();
        }
    }

    std::string_view rest = statementText;
    if (rest == ":") rest = {};
    rest = Trim(rest);
    bool fieldsDone = rest.empty();
    if (!fieldsDone && rest.front() == ';') {
        fields.comment = rest;
        fieldsDone = true;
    }
    std::string_view* const firstTwo[2] = {&fields.label, &fields.mnemonic};
    for (int f = 0; f < 2 && !fieldsDone; ++f) {
        std::string_view field;
        if (!ScanField(rest, field)) return SplitterCode::MissingQuotationMark;
        *firstTwo[f] = field;
        rest = Trim(rest);
        if (rest.empty()) {
            fieldsDone = true;
        } else if (rest.front() == ';') {
            fields.comment = rest;
            fieldsDone = true;
        }
    }
    if (!fieldsDone) {
        std::string_view field;
        if (!ScanField(rest, field)) return SplitterCode::MissingQuotationMark;
        fields.operand = field;
        rest = Trim(rest);
        if (!rest.empty()) {
            fields.comment = rest;
            if (rest.front() != ';') return SplitterCode::TooManyFields;
        }
    }

    bool faulty = false;
    if (TriedAsMnemonic(fields.label)) {
        LookupResult r = MnemonicLookup(fields.label);
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) {
            if (!fields.operand.empty()) return SplitterCode::TooManyFields;
            fields.operand = fields.mnemonic;
            fields.mnemonic = fields.label;
            fields.label = {};
            mnemonicIndex = r.row;
        }
    }
    if (mnemonicIndex == MnemonicNotFound && !fields.mnemonic.empty()) {
        LookupResult r = MnemonicLookup(fields.mnemonic);
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) mnemonicIndex = r.row;
    }
    if (fields.mnemonic.empty() && fields.operand.empty()) mnemonicIndex = MnemonicNone;
    if (mnemonicIndex == MnemonicNotFound) return SplitterCode::NotValidOperator;
    if (faulty) return SplitterCode::IllegalForcedType;
    return 0;
}

int SplitStatement(SourceText& line, Statement& stmt, std::int16_t& mnemonicIndex) {
    SourceText copy = line;
    std::string_view rest = copy.view();
    StatementFields fields;
    int result = SplitStatementFields(rest, fields, mnemonicIndex);
    stmt.label = fields.label;
    stmt.mnemonic = fields.mnemonic;
    stmt.operand = fields.operand;
    stmt.comment = fields.comment;
    stmt.operandForm = {};
    line = rest;
    return result;
}

}  // namespace koble
