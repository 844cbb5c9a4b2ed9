#include "symbols/number_reading.h"

#include <array>
#include <cstdint>

#include "core/text_helpers.h"

namespace koble {

namespace {

// What separates operands: the evaluator's delimiters and operators, the
// group and addressing punctuation, and the blank of the keyword operators.
constexpr std::string_view kSeparators = "&*+./|~-<>()[],#; ";
constexpr std::array<bool, 256> kSeparatorTable = [] {
    std::array<bool, 256> table{};
    for (const char c : kSeparators) table[static_cast<unsigned char>(c)] = true;
    return table;
}();
bool IsSeparator(char c) { return kSeparatorTable[static_cast<unsigned char>(c)]; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Knows upper-case letters only and so relies on upper-cased text; the evaluator's HexDigitValue
// takes lower case as well.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '\'');
    quoted += text;
    quoted += '\'';
    return quoted;
}

// Builds the digits from the lowest up, so each goes in at the front. The do loop gives zero one
// digit even when minimum is 0.
std::string HexDigits(std::uint64_t value, std::size_t minimum) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    while (out.size() < minimum) out.insert(out.begin(), '0');
    return out;
}

// Calls visit(text, quoted, index) for each token of expression: a quoted
// text, or a run between separators (index: X, Y or S behind a comma, a
// register rather than an operand); true when a "(" groups something.
template <typename Visit>
bool ForEachToken(std::string_view expression, Visit visit) {
    bool grouped = false;
    std::size_t i = 0;
    while (i < expression.size()) {
        const char c = expression[i];
        if (QuoteState::IsQuoteCharacter(c)) {
            const std::size_t close = expression.find(c, i + 1);
            const std::size_t end = close == std::string_view::npos ? expression.size() : close + 1;
            visit(expression.substr(i, end - i), true, false);
            i = end;
            continue;
        }
        if (IsSeparator(c)) {
            if (c == '(') grouped = true;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < expression.size() && !IsSeparator(expression[end]) &&
               !QuoteState::IsQuoteCharacter(expression[end]))
            ++end;
        const std::string_view text = expression.substr(i, end - i);
        const bool index = i > 0 && expression[i - 1] == ',' && text.size() == 1 &&
                           std::string_view("XYS").find(text[0]) != std::string_view::npos;
        visit(text, false, index);
        i = end;
    }
    return grouped;
}

// Whether the expression's one operand stands alone (no other operand, no
// group around it), worked out only when a number needs to know.
class Standing {
public:
    explicit Standing(std::string_view expression) : expression_(expression) {}
    bool Alone() {
        if (alone_ < 0) {
            std::size_t operands = 0;
            const bool grouped = ForEachToken(expression_, [&](std::string_view, bool, bool index) {
                if (!index) ++operands;
            });
            alone_ = operands == 1 && !grouped ? 1 : 0;
        }
        return alone_ == 1;
    }

private:
    std::string_view expression_;
    int alone_ = -1;
};

// A "$" or "%" number: a character that is no digit of the base keeps its
// place as digit 0, and the sum wraps modulo 2^32.
void CheckBasedNumber(std::string_view token, Standing& standing, std::vector<std::string>& problems) {
    const bool hex = token[0] == '$';
    const unsigned base = hex ? 16 : 2;
    const std::string_view digits = token.substr(1);
    if (digits.empty()) {
        problems.push_back(Quoted(token) + " has no digits and reads as 0");
        return;
    }
    char firstBad = 0;
    std::uint64_t value = 0;
    bool beyond = false;
    for (const char c : digits) {
        int d = DigitValue(c);
        if (d < 0 || static_cast<unsigned>(d) >= base) {
            if (firstBad == 0) firstBad = c;
            d = 0;
        }
        value = value * base + static_cast<unsigned>(d);
        if (value > 0xFFFFFFFFu) {
            beyond = true;
            value &= 0xFFFFFFFFu;
        }
    }
    std::string asRead;
    if (firstBad != 0) {
        // Each character that is no digit of the base reads as 0.
        asRead = std::string(token);
        for (std::size_t k = 1; k < asRead.size(); ++k) {
            const int d = DigitValue(asRead[k]);
            if (d < 0 || static_cast<unsigned>(d) >= base) asRead[k] = '0';
        }
    }
    if (firstBad != 0)
        problems.push_back("number " + Quoted(token) + " reads as " + asRead + ": " +
                           Quoted(std::string_view(&firstBad, 1)) +
                           (hex ? " is not a hexadecimal digit" : " is not a binary digit") + " and counts as 0");
    if (beyond)
        problems.push_back("number " + Quoted(token) + " has more than 32 bits and wraps to $" + HexDigits(value, 8));
    else if (value == 0x80000000u && !standing.Alone())
        // Next to an operator, and inside parentheses, a value goes through
        // its decimal text, and -2147483648 is beyond the decimal reader.
        problems.push_back("number " + Quoted(token) + " reads as 0 next to an operator or inside parentheses");
}

void CheckDecimalNumber(std::string_view token, std::vector<std::string>& problems) {
    // One wrong character makes the whole decimal number 0, unlike in a based number: "12A" reads
    // as 0, not 120. Checking this first also lets the next loop subtract '0' without a test.
    for (char c : token) {
        if (!IsDecimalDigit(c)) {
            problems.push_back("number " + Quoted(token) + " reads as 0: " + Quoted(std::string_view(&c, 1)) +
                               " is not a decimal digit");
            return;
        }
    }
    std::uint64_t value = 0;
    for (char c : token) {
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Leaving at the first excess keeps a long run of digits from overflowing the sum.
        if (value > 2147483647u) {
            problems.push_back("number " + Quoted(token) + " reads as 0: it is above 2147483647");
            return;
        }
    }
}

void CheckToken(std::string_view token, Standing& standing, std::vector<std::string>& problems) {
    const char c = token[0];
    if ((c >= 'A' && c <= 'Z') || c == '_') return;  // a symbol (or a keyword, a register)
    if (c == '$' || c == '%') {
        CheckBasedNumber(token, standing, problems);
    } else if (IsDecimalDigit(c)) {
        CheckDecimalNumber(token, problems);
    } else {
        problems.push_back(Quoted(token) + " reads as 0: " + Quoted(token.substr(0, 1)) +
                           " begins no number, symbol or operator");
    }
}

}  // namespace

std::vector<std::string> NumberReadingProblems(std::string_view expression) {
    std::vector<std::string> problems;
    Standing standing(expression);
    ForEachToken(expression, [&](std::string_view text, bool quoted, bool) {
        if (quoted) {
            // A character constant holds one or two characters; the rest is dropped.
            const bool closed = text.size() >= 2 && text.back() == text.front();
            const std::string_view inner = text.substr(1, text.size() - (closed ? 2 : 1));
            if (inner.size() > 2)
                problems.push_back("character constant " + std::string(text) +
                                   " reads only its first two characters, " + Quoted(inner.substr(0, 2)) +
                                   "; the rest is dropped");
            return;
        }
        CheckToken(text, standing, problems);
    });
    return problems;
}

std::vector<std::string> DataListReadingProblems(std::string_view list) {
    std::vector<std::string> problems;
    while (!list.empty()) {
        // Each element starts with a fresh state, as the comma that ended the one before stood
        // outside quotes.
        QuoteState quotes;
        std::size_t stop = 0;
        while (stop < list.size() && !(quotes.Outside() && list[stop] == ',')) quotes.Combine(list[stop++]);
        std::string_view element = list.substr(0, stop);
        while (!element.empty() && element.front() == ' ') element.remove_prefix(1);
        // Elements are checked separately, so in "$80000000,1" the first number still counts as
        // alone.
        if (!element.empty() && !QuoteState::IsQuoteCharacter(element.front()))
            for (std::string& p : NumberReadingProblems(element)) problems.push_back(std::move(p));
        // Without a further comma the list becomes empty, which ends the loop.
        list = stop < list.size() ? list.substr(stop + 1) : std::string_view();
    }
    return problems;
}

}  // namespace koble
