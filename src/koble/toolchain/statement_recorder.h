// The facts of the writing pass (core/statement_facts.h) gathered for the
// debug information, the label file and the ROM map: told by the
// ToolchainObserver, only when one of those outputs is asked for.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/statement_facts.h"
#include "toolchain/toolchain_state.h"

namespace koble {

// A line of the writing pass was read.
void RecordLine(Context& ctx, ToolchainState& tc);
// A statement of the writing pass begins: where its bytes will go.
void RecordStatementBegins(Context& ctx, ToolchainState& tc);
// The statement was handled: what it placed, defined and used.
void RecordStatementDone(Context& ctx, ToolchainState& tc);

// Calls found(name) for every word of operand that may name a symbol
// (numbers, quoted characters and, for an instruction, the index register
// after the last comma left out).
template <typename Found>
void ForEachSymbolWord(std::string_view operand, bool instruction, Found found);

// The comment of a source line as written, without its ";" and the blanks
// around it; empty when it has none.
std::string_view LineComment(std::string_view line);

// --- template implementation ---

inline bool IsWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

template <typename Found>
void ForEachSymbolWord(std::string_view operand, bool instruction, Found found) {
    // An instruction's ",X", ",Y" or ",S" (perhaps before ")" or "]") is a
    // register, not a symbol.
    std::size_t registerAt = std::string_view::npos;
    if (instruction) {
        std::size_t end = operand.size();
        while (end > 0 && (operand[end - 1] == ' ' || operand[end - 1] == ')' || operand[end - 1] == ']')) --end;
        if (end >= 2 && operand[end - 2] == ',' &&
            (operand[end - 1] == 'X' || operand[end - 1] == 'Y' || operand[end - 1] == 'S'))
            registerAt = end - 1;
        else if (end >= 3 && operand[end - 3] == ',' && operand[end - 2] == ' ' &&
                 (operand[end - 1] == 'X' || operand[end - 1] == 'Y' || operand[end - 1] == 'S'))
            registerAt = end - 1;
    }
    // Inner ",S),Y" of a stack-relative indirect form.
    const std::size_t stackAt = instruction ? operand.find(",S)") : std::string_view::npos;
    char quote = 0;
    std::size_t i = 0;
    while (i < operand.size()) {
        const char c = operand[i];
        if (quote) {
            if (c == quote) quote = 0;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            ++i;
            continue;
        }
        if (!IsWordCharacter(c)) {
            ++i;
            continue;
        }
        const std::size_t begin = i;
        while (i < operand.size() && IsWordCharacter(operand[i])) ++i;
        const char before = begin > 0 ? operand[begin - 1] : ' ';
        // Numbers: decimal, "$" hexadecimal, "%" binary.
        if (before == '$' || before == '%' || (c >= '0' && c <= '9')) continue;
        if (begin == registerAt || (stackAt != std::string_view::npos && begin == stackAt + 1)) continue;
        found(operand.substr(begin, i - begin));
    }
}

}  // namespace koble
