#include "source/splitter.h"

#include "encoder/mnemonic_table.h"
#include "source/text_helpers.h"

namespace koble {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Length of the statement at the start of line: up to the first ":" that is
// outside quotes, not behind a ";" and not in the first position.
std::size_t StatementEnd(std::string_view line) {
    QuoteState quote;
    bool comment = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ';' && quote.Outside()) comment = true;
        quote.Combine(c);
        std::size_t next = i + 1;
        if (next >= line.size()) return line.size();
        if (line[next] == ':' && quote.Outside() && !comment) return next;
    }
    return line.size();
}

// Scans one field off the front of rest. False when the statement ends inside quotes.
bool ScanField(std::string_view& rest, std::string_view& field) {
    QuoteState quote;
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
        char c = rest[i];
        if (i >= 1 && quote.Outside() && (c == ' ' || c == ';')) break;
        quote.Combine(c);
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

int SplitStatement(SourceText& line, Statement& stmt, std::int16_t& mnemonicIndex) {
    stmt.label.clear();
    stmt.mnemonic.clear();
    stmt.operand.clear();
    stmt.comment.clear();
    mnemonicIndex = MnemonicNotFound;

    SourceText statementText;
    {
        std::string_view trimmed = Trim(line.view());
        if (trimmed.empty()) {
            line.clear();
        } else {
            std::size_t end = StatementEnd(trimmed);
            statementText.assign(trimmed.substr(0, end));
            SourceText rest(end < trimmed.size() ? trimmed.substr(end + 1) : std::string_view());
            line = rest;
        }
    }

    std::string_view rest = statementText.view();
    if (rest == ":") rest = {};
    rest = Trim(rest);
    bool fieldsDone = rest.empty();
    if (!fieldsDone && rest.front() == ';') {
        stmt.comment.assign(rest);
        fieldsDone = true;
    }
    SourceText* const fields[2] = {&stmt.label, &stmt.mnemonic};
    for (int f = 0; f < 2 && !fieldsDone; ++f) {
        std::string_view field;
        if (!ScanField(rest, field)) return 1;
        fields[f]->assign(field);
        rest = Trim(rest);
        if (rest.empty()) {
            fieldsDone = true;
        } else if (rest.front() == ';') {
            stmt.comment.assign(rest);
            fieldsDone = true;
        }
    }
    if (!fieldsDone) {
        std::string_view field;
        if (!ScanField(rest, field)) return 1;
        stmt.operand.assign(field);
        rest = Trim(rest);
        if (!rest.empty()) {
            stmt.comment.assign(rest);
            if (rest.front() != ';') return 2;
        }
    }

    bool faulty = false;
    if (TriedAsMnemonic(stmt.label.view())) {
        LookupResult r = MnemonicLookup(stmt.label.view());
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) {
            if (!stmt.operand.empty()) return 2;
            stmt.operand = stmt.mnemonic;
            stmt.mnemonic = stmt.label;
            stmt.label.clear();
            mnemonicIndex = r.row;
        }
    }
    if (mnemonicIndex == MnemonicNotFound && !stmt.mnemonic.empty()) {
        LookupResult r = MnemonicLookup(stmt.mnemonic.view());
        faulty = faulty || r.faultySuffix;
        if (r.row != MnemonicNotFound) mnemonicIndex = r.row;
    }
    if (stmt.mnemonic.empty() && stmt.operand.empty()) mnemonicIndex = MnemonicNone;
    if (mnemonicIndex == MnemonicNotFound) return 4;
    if (faulty) return 3;
    return 0;
}

}  // namespace koble
