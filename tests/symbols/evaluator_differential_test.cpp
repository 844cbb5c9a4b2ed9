// The evaluator against the reference evaluator (the plain text-rewriting
// form) on generated operands: result code, value, PreparedText and the
// "Division by zero" lines must be the same for every one of them.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reference_evaluator.h"
#include "reuse/run_reuse.h"
#include "symbols/expression.h"
#include "symbols_fixture.h"

namespace koble_test {
namespace {

// Symbols of every kind of value, names that are keywords or hold operator
// characters (the evaluator looks up whatever text an operand is), an
// 18-character name and a longer one cut to it, and a name defined twice.
struct NamedValue {
    const char* name;
    std::int32_t value;
};
// The keyword and operator-like names hold distinct values from 5 to 17, so a text taken as a name
// where it should be an operation, or the reverse, shows in the result: "A<<B" as a name is 11,
// not a shift of 3.
constexpr NamedValue kSymbols[] = {
    {"START", 0x8000},
    {"LABEL", 0x8123},
    {"ZERO", 0},
    {"ONE", 1},
    {"NEG", -1},
    {"MINUS5", -5},
    {"BIG", INT_MAX},
    {"MIN", INT_MIN},
    {"HIGH", 0x12345678},
    {"FF", 255},
    {"A", 3},
    {"B", 0x100},
    {"_X", 7},
    {"X_1", 0x80},
    {"ABCDEFGHIJKLMNOPQR", 18},
    {"ABCDEFGHIJKLMNOPQRST", 20},
    {"DUP", 1},
    {"DUP", 2},
    {"MOD", 5},
    {"AND", 6},
    {"SHL", 8},
    {"OR", 9},
    {"XOR", 10},
    {"A<<B", 11},
    {"X>>1", 12},
    {"LO<", 13},
    {"Q-R", 14},
    {"M.N", 15},
    {"HEX$", 16},
    {"E'", 17},
};

// Several are near misses of defined names: LABEL2 is longer than LABEL, STAR is the start of
// START, and the long one differs from the 18-character name in its last letter only. The
// remembered-results test defines them one by one from the front, so their order matters there.
const char* const kUndefined[] = {"UNDEF", "NOPE", "LABEL2", "STAR", "ABCDEFGHIJKLMNOPQX", "Z", "_"};

// The values sit on both sides of limits: 31 to 33 around the width of a word as a shift count,
// 2147483647 and 2147483648 around INT_MAX, 4294967295 and 4294967296 around 32 bits. The last two
// have leading zeros, so their length says nothing about their size.
const char* const kDecimals[] = {"0",
                                 "1",
                                 "2",
                                 "3",
                                 "7",
                                 "8",
                                 "10",
                                 "16",
                                 "31",
                                 "32",
                                 "33",
                                 "255",
                                 "256",
                                 "65535",
                                 "65536",
                                 "100000",
                                 "2147483647",
                                 "2147483648",
                                 "4294967295",
                                 "4294967296",
                                 "99999999999",
                                 "007",
                                 "00000000000000000001"};
// Besides both letter cases and values just past 32 bits, this holds broken forms: no digits, a
// wrong first or later digit, and a sign after the lead character.
const char* const kHex[] = {"$0",    "$1",        "$F",        "$f",        "$FF",          "$ff",        "$8000",
                            "$FFFF", "$7FFFFFFF", "$80000000", "$FFFFFFFF", "$100000000",   "$123456789", "$",
                            "$G",    "$1G",       "$-1",       "$aBcD",     "$0000000000FF"};
// The last entry has more than 32 digits but the value 1, which tells a limit on digits from a
// limit on value.
const char* const kBinary[] = {"%0",
                               "%1",
                               "%1010",
                               "%11111111",
                               "%11111111111111111111111111111111",
                               "%100000000000000000000000000000000",
                               "%",
                               "%2",
                               "%10A",
                               "%0000000000000000000000000000000000001"};

// From picks each entry with equal chance, so the repeats are weights: 6 of the 20 entries are
// empty and leave 30 percent of the terms without a prefix.
const char* const kPrefixes[] = {"",   "",   "",   "",   "",   "",   "-", "-",  "<",  ">",
                                 "-<", "->", "<-", "--", "<<", ">>", "+", "<>", "++", "---"};

// Repeats raise the odds here as well: "+" and "-" stand in the table three times each, the odd
// joins once.
const char* const kOperators[] = {
    "*",     "/",     "&",     "<<",    ">>",    "+",     "-",  "|",  ".MOD.", ".XOR.",  // the table and subtraction
    "*",     "/",     "&",     "<<",    ">>",    "+",     "-",  "|",  "+",     "-",      // the common ones once more
    " SHL ", " SHR ", " AND ", " MOD ", " OR ",  " XOR ",                                // keywords
    " shl ", " and ", " mod ", " Or ",  " xor ", " shr ",                                // lower case keywords
    "~",     ".",     "<",     ">",     " ",     "*-",    "+-", "--", "**",    "//",    "<<<", ">>>",  // odd joins
    ".mod.", ".MOD",  "MOD.",  ".M0D.", "..",    "-+",    "&&", "||", "/-",    "'",     "\"",
};

// Characters for the short random texts: every form's lead character, the
// operators, quotes, parentheses, blanks and a few letters and digits.
constexpr char kAlphabet[] = "0123$%AB'\"()+-*/&|<>.~ MODXRSHLNab_F9\t#,!";

// Makes operand texts from well formed to plain noise. All choices come from one engine through
// Pick, so the seed decides the whole run; adding, removing or reordering a draw changes all
// operands after it, and with them what a test covers.
class OperandGenerator {
public:
    explicit OperandGenerator(std::uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1. n must be above 0, since the remainder is undefined for 0; the unsigned
    // arithmetic keeps the result from being negative.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
    bool Chance(int percent) { return Pick(100) < percent; }
    template <typename T, std::size_t N>
    const T& From(const T (&table)[N]) {
        // N is deduced from the table, so entries can be added freely. The character arrays are
        // not drawn this way, because N would count their closing NUL; they use sizeof - 1.
        return table[Pick(static_cast<int>(N))];
    }

    std::string CharacterConstant() {
        static constexpr char kInside[] = "AZaz09 +-*/&|<>.()'\"$%~";
        char quote = Chance(50) ? '\'' : '"';
        std::string s(1, quote);
        int n = Pick(4);
        for (int i = 0; i < n; ++i) {
            // One in ten inner characters is the quote itself, which may end the constant early or
            // look like a doubled quote, and one in ten is a byte from 0x80 to 0xFF, which is
            // negative where char is signed.
            int k = Pick(10);
            if (k == 0)
                s += quote;
            else if (k == 1)
                s += static_cast<char>(0x80 + Pick(128));  // codes of 128 and more
            else
                s += kInside[Pick(sizeof kInside - 1)];
        }
        // Three in ten constants get no closing quote here, though an inner quote may still close
        // them. With no inner characters the result is two quotes or a lone one.
        if (Chance(70)) s += quote;
        return s;
    }

    // The case counts are the weights out of 14: five for numbers from the tables, one for a
    // random number, four for a defined name as written, and one each for the other kinds.
    std::string Atom() {
        switch (Pick(14)) {
            case 0:
            case 1:
                return From(kDecimals);
            case 2:
                return std::to_string(Pick(100000));
            case 3:
            case 4:
                return From(kHex);
            case 5:
                return From(kBinary);
            case 6:
                return CharacterConstant();
            case 7:
                return From(kUndefined);
            case 8: {  // a defined name in lower case
                std::string s = From(kSymbols).name;
                // Each letter has its own draw, so LABEL can come out as LaBEl or even unchanged;
                // digits and signs in the name stay as they are.
                for (char& c : s)
                    if (c >= 'A' && c <= 'Z' && Chance(50)) c = static_cast<char>(c - 'A' + 'a');
                return s;
            }
            case 9:
                // An empty operand leaves its operator bare, as in "3*" or "*+2", or gives an
                // empty pair of parentheses.
                return "";
            default:
                return From(kSymbols).name;
        }
    }

    // Joins one to three terms, or up to six in three cases out of ten, without regard to meaning.
    // Groups open only below depth 3, which bounds the recursion: from depth 0 the parentheses
    // nest at most three deep.
    std::string Expression(int depth) {
        int terms = 1 + Pick(Chance(70) ? 3 : 6);
        std::string s;
        for (int i = 0; i < terms; ++i) {
            if (i > 0) {
                if (Chance(10)) s += ' ';
                s += From(kOperators);
                if (Chance(10)) s += ' ';
            }
            // The prefix comes before a group as well as before an atom, so forms such as "-(5)"
            // and "<(LABEL)" arise too.
            s += From(kPrefixes);
            if (depth < 3 && Chance(15))
                s.append("(").append(Expression(depth + 1)).append(")");
            else
                s += Atom();
        }
        return s;
    }

    // Small damage: a changed case, a stray or missing character.
    std::string Mutate(std::string s) {
        int edits = 1 + Pick(3);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, one past the last character: an insertion then
            // appends and a deletion leaves the text as it is. An empty text gets position 0
            // without a draw.
            std::size_t pos = s.empty() ? 0 : static_cast<std::size_t>(Pick(static_cast<int>(s.size()) + 1));
            switch (Pick(5)) {
                case 0:
                    s.insert(pos, 1, kAlphabet[Pick(sizeof kAlphabet - 1)]);
                    break;
                case 1:
                    if (pos < s.size()) s.erase(pos, 1);
                    break;
                case 2:
                    s.insert(pos, 1, Chance(50) ? '(' : ')');
                    break;
                case 3:
                    // This edit ignores the position and goes over the whole text, so it can turn
                    // AND into aNd, a keyword in mixed case.
                    for (char& c : s)
                        if (c >= 'A' && c <= 'Z' && Chance(30)) c = static_cast<char>(c - 'A' + 'a');
                    break;
                default:
                    s.insert(pos, 1, ' ');
                    break;
            }
        }
        return s;
    }

    // The length is 0 to 15, so about one text in sixteen is empty.
    std::string RandomText() {
        int n = Pick(16);
        std::string s;
        for (int i = 0; i < n; ++i) s += kAlphabet[Pick(sizeof kAlphabet - 1)];
        return s;
    }

    // Terms joined until the text is near or past the 255-character cut.
    std::string LongText() {
        // The target is 230 to 269 characters, on both sides of the cut.
        std::size_t target = 230 + static_cast<std::size_t>(Pick(40));
        std::string s = Expression(0);
        while (s.size() < target) s += From(kOperators) + Expression(1);
        // Trimming to the exact target can end the text inside a number, a name or a group, which
        // leaves parentheses open; otherwise the last piece may run well past the target.
        if (Chance(50) && s.size() > target) s.resize(target);
        return s;
    }

    // Short operands with long results, so that rewriting makes the text
    // longer and meets the cut at 255 on the way.
    std::string GrowingText() {
        // With the values in kSymbols, "B*B*B" is five characters and its product 16777216 is
        // eight; HIGH goes from four characters to the nine of 305419896. Changing those symbols
        // can take away the growth.
        static const char* const kTerms[] = {"B*B",  "FF*FF", "A<<30", "NEG*B", "MIN|1", "ONE/0", "B*B*B",
                                             "-B*B", "HIGH",  "(B*B)", "1",     "B>>1",  "-(B)"};
        static const char* const kJoins[] = {"+", "*", "|", "&", "-", "/", "<<"};
        // The loop stops at the first length of 200 to 259 or more, so many texts start under the
        // cut and can cross it only by growing.
        std::size_t target = 200 + static_cast<std::size_t>(Pick(60));
        std::string s = From(kTerms);
        while (s.size() < target) s += std::string(From(kJoins)) + From(kTerms);
        return s;
    }

    // The dotted operators among operands that spell their words, where a
    // ".MOD." can also be made of the dots of two other operators.
    std::string DottedText() {
        // Pieces can combine into an operator none of them holds: "7", ".", "MOD", ".", "3" reads
        // "7.MOD.3". The empty word lets two joins touch.
        static const char* const kWords[] = {"MOD", "XOR", "mod", "3", "7", "12", "A", "MOD1", "-2", "", "0"};
        static const char* const kJoins[] = {".MOD.", ".XOR.", ".", "+", "*", "..", ".MOD", ".XOR", " MOD ", " XOR "};
        int terms = 1 + Pick(6);
        std::string s = From(kWords);
        for (int i = 1; i < terms; ++i) s += std::string(From(kJoins)) + From(kWords);
        return s;
    }

    // One draw picks the kind, so the bounds are running totals: 45 percent plain expressions, 18
    // damaged ones, 27 random texts, 4 dotted, 3 growing and 3 long. A new kind has to take its
    // share from another.
    std::string Next() {
        int k = Pick(100);
        if (k < 45) return Expression(0);
        if (k < 63) return Mutate(Expression(0));
        if (k < 90) return RandomText();
        if (k < 94) return DottedText();
        if (k < 97) return GrowingText();
        return LongText();
    }

private:
    std::mt19937 rng_;
};

// Makes any operand readable in a failure message. Bytes outside printable ASCII become a
// two-digit escape, and so does the backslash, so an escape in the output cannot be confused with
// operand text.
std::string Escaped(const std::string& s) {
    std::string out;
    // Unsigned char matters for the table lookup: 0xC8 gives the indexes 12 and 8, where a
    // negative char shifted right would index before the table.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            static constexpr char kHexDigits[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        }
    }
    return out;
}

// Runs both evaluators on the same context, one after the other, and compares all they leave
// behind. Both see the same symbols and anonymous labels, so a difference comes from the
// evaluation and not from the set-up.
class EvaluatorDifferentialTest : public SymbolsTest {
protected:
    void SetUp() override {
        SymbolsTest::SetUp();
        // The table is defined in order, so DUP gets 1 first and 2 second; the evaluators must
        // agree on what that leaves.
        for (const auto& s : kSymbols) Define(s.name, s.value);
        for (int level = 1; level <= 16; ++level) {
            // Each level and direction has its own value, 0x8003 for minus level 3 and 0x9003 for
            // plus level 3, so a mix-up of either changes the result. Index 0 is left alone.
            ctx.symbols.MinusLabelTable[static_cast<std::size_t>(level)] = 0x8000 + level;
            ctx.symbols.PlusLabelTable[static_cast<std::size_t>(level)] = 0x9000 + level;
        }
    }

    struct Outcome {
        int code;
        std::int32_t value;
        std::string prepared;
        std::string console;
    };

    template <typename Evaluate>
    Outcome Run(Evaluate evaluate, const std::string& operand, bool wantPrepared) {
        // Emptied before each run, so the captured text holds the messages of this evaluation
        // alone.
        console.str("");
        Outcome o{};
        // Both runs start from the same odd value, so the comparison also shows when one evaluator
        // writes the result and the other leaves it untouched, for instance on an error.
        o.value = 12345;
        // When no prepared text is wanted this stays "unset" for both runs, and its comparison
        // holds by itself.
        koble::SourceText prepared("unset");
        o.code = evaluate(ctx, operand, o.value, wantPrepared ? &prepared : nullptr);
        o.prepared = prepared.str();
        o.console = console.str();
        return o;
    }

    // Compares both evaluators on one operand; false after a difference.
    // Inside a statement's scope of remembered results the evaluator may
    // answer from a remembered result; the reference never does.
    bool Same(const std::string& operand, bool wantPrepared) {
        Outcome got = Run([](koble::Context& c, std::string_view s, std::int32_t& v,
                             koble::SourceText* p) { return koble::EvaluateExpression(c, s, v, p); },
                          operand, wantPrepared);
        Outcome want = Run(
            [](koble::Context& c, std::string_view s, std::int32_t& v, koble::SourceText* p) {
                // The observer is taken off for the reference run and put back afterwards, because
                // the statement's scope is still open and its next operand needs it. So the
                // reference works from the symbols alone and adds nothing to what is being
                // remembered.
                koble::ReuseObserver* const observer = c.observer;
                c.observer = nullptr;
                const int code = koble::reference::EvaluateExpression(c, s, v, p);
                c.observer = observer;
                return code;
            },
            operand, wantPrepared);
        if (got.code == want.code && got.value == want.value && got.prepared == want.prepared &&
            got.console == want.console)
            return true;
        // A non-fatal failure, so the caller goes on to the next operand and decides itself when
        // to stop.
        ADD_FAILURE() << "operand \"" << Escaped(operand) << "\" (" << operand.size() << " characters)\n"
                      << "  code " << got.code << " value " << got.value << " prepared \"" << Escaped(got.prepared)
                      << "\" console \"" << Escaped(got.console) << "\"\n"
                      << "  expected code " << want.code << " value " << want.value << " prepared \""
                      << Escaped(want.prepared) << "\" console \"" << Escaped(want.console) << "\"";
        return false;
    }
};

// Shapes chosen by hand: the carried values next to prefixes and other
// characters, the cut at 255, zero divisors inside and outside groups.
TEST_F(EvaluatorDifferentialTest, ChosenOperandsMatchTheReference) {
    // Some entries aim at the edges of 32 bits: "-BIG-1" is exactly INT_MIN and "-BIG-2" one below
    // it, and the quotient of "MIN/NEG" does not fit, which plain C++ division leaves undefined.
    // The constant with \xC8 before an A is written as two literals because a hex escape takes in
    // every hex digit after it, and A is one.
    const std::vector<std::string> operands = {
        "LABEL",
        "label+1",
        "1+2*3",
        "2*3+4",
        "8/2*2",
        "1+2<<3",
        "100/7.MOD.3",
        "$FF&%1010",
        "10-2-3",
        "1-2-3-4",
        "LABEL-START",
        "(1+2)*3",
        "2-(0-3)",
        "START+(1+1)*2",
        "<LABEL+0",
        ">LABEL+0",
        "<$1234",
        ">$1234",
        "'A'+0",
        "'AB'+0",
        "1 SHL 4",
        "$10 AND $1F",
        "3 OR 4 OR 8",
        "-1>>28",
        "65536*65536",
        "$FFFFFFFF",
        "-",
        "--X",
        "--------------------",
        "++",
        "-5",
        "-3",
        "-5*2",
        "+5",
        "*2",
        "(-3)",
        "UNDEF+1",
        "(UNDEF+1)",
        "7/0",
        "7 MOD 0",
        "2147483647+1",
        "2147483648",
        "$80000000",
        "$80000000+0",
        "<-5",
        "5+",
        "12Z",
        "10 - 2",
        "'A'",
        "<LABEL",
        ">LABEL",
        "-LABEL",
        "MIN",
        "MIN+0",
        "-MIN",
        "0-MIN",
        "(MIN)",
        "(MIN)+0",
        "2(3)",
        "(2)3",
        "(2)(3)",
        "-(5)",
        "-(-5)",
        "<(LABEL)",
        ">(LABEL)",
        "(0-1)A",
        "A(1)",
        "$(1)",
        "%(1)",
        "'(1)'",
        "1<<2*3",
        "A<<B",
        "A<<B+1",
        "X>>1",
        "X>>1*1",
        "A<<<B",
        "A>>>B",
        "<<5",
        "1+<<5",
        "1<<<<2",
        "1<<2<<3",
        "1<<2>>3",
        "1>>2<<3",
        "1>>>2",
        "(1<<2)<<3",
        "5*-3",
        "5/-3",
        "-5/2",
        "-5.MOD.3",
        "5.MOD.-3",
        "MIN/NEG",
        "MIN.MOD.NEG",
        "1/0+2/0",
        "(1/0)+(2/0)",
        "UNDEF*(1/0)",
        "1/0*UNDEF",
        "UNDEF/0",
        "1/0/0",
        "0/0.MOD.0",
        "(1/0",
        "1/0)",
        "()",
        "(())",
        "()+1",
        "1+()",
        "~1",
        "1~2",
        "1.2",
        "1..2",
        ".MOD.",
        "1.MOD.",
        ".MOD.1",
        "1.XOR.3",
        "1.XOR.3.XOR.5",
        "DUP",
        "DUP+0",
        "ABCDEFGHIJKLMNOPQRST",
        "ABCDEFGHIJKLMNOPQRZZ+0",
        "E'+0",
        "M.N",
        "Q-R",
        "HEX$+1",
        "\"\"",
        "''",
        "'''",
        "'\"'+0",
        "'\xC8"
        "A'+0",
        "'A\xC8'+0",
        "$-1+0",
        "%+1",
        "$+1",
        "+",
        "-+",
        "+-",
        "1+-",
        "1*",
        "1*+2",
        "1++2",
        "1--2",
        "1---2",
        "a and b",
        "a AND b AND 1",
        " mod 3",
        "1 mod 3 mod 2",
        "4 shl 1 shl 1",
        "4 SHR 1",
        "2 XOR 3",
        "2 xor 3 xor 1",
        "label or 1",
        "  1  +  2  ",
        "' '+0",
        "' A'+0",
        "(((((1)))))",
        "(1)+(2)+(3)",
        "((1+2)*(3+4))/7",
        "1000000*1000000",
        "65535*65537",
        "MIN*NEG",
        "BIG+BIG",
        "BIG*2/2",
        "-BIG-1",
        "-BIG-2",
        "0-BIG-1",
        "(0-BIG-1)+0",
        "(0-BIG-1)*1",
        "-(0-BIG-1)",
        "A.MOD.MOD.MOD.B",
        "MOD.MOD.MOD",
        "1.XOR.MOD.MOD.2",
        "1.XOR.XOR.XOR.2",
        "3.XOR.MOD.MOD.7",
        "1.MOD.XOR.MOD.2",
        "5.MOD.",
        "5.MOD.+3",
        "5+.MOD.3",
        "1.MOD.2.XOR.3",
        "XOR.XOR.XOR",
        "7.MOD.0.MOD.0",
        "1.MOD.2.MOD",
        "1.MOD..XOR.2",
        "1 MOD MOD MOD 2",
        "A*B.MOD.C",
        "A.MOD.B*C",
        "1<<2.MOD.3",
        "1.MOD.2<<3",
        ".MOD.MOD.",
    };
    for (const auto& s : operands) Same(s, true);

    // At the cut: a result that makes the text longer than 255 characters.
    std::string products;
    while (products.size() < 260) products += "B*B+";
    // Each length from 200 to 260 is tried, so the text ends at every place within "B*B+" and
    // crosses 255 one character at a time.
    for (std::size_t n = 200; n <= products.size(); ++n) Same(products.substr(0, n), true);
    std::string sums(250, '1');
    // The text is 254 characters, just within the limit; with B*B replaced by its product 65536 it
    // would be 256, so it passes the cut only during rewriting.
    sums += "+B*B";
    Same(sums, true);
    // The same growth at the front, where it pushes the end of the long number towards the cut.
    Same("B*B+" + std::string(250, '1'), true);
    // Exactly 255 characters, and the group is as long as its result 65536, so replacing one by
    // the other keeps the length.
    Same("(B*B)" + std::string(250, '+'), true);
    std::string groups;
    while (groups.size() < 260) groups += "(B)+";
    // The text is 260 characters, and its first 255 end just after the closing parenthesis of the
    // 64th group.
    Same(groups, true);
    // A single number and a single name, each longer than the cut, with no operator to split them.
    Same(std::string(300, '1'), true);
    Same(std::string(300, 'A'), true);
}

TEST_F(EvaluatorDifferentialTest, GeneratedOperandsMatchTheReference) {
    // The fixed seed lets a failing operand turn up again on the next run of the same build.
    OperandGenerator gen(20240607u);
    int failures = 0;
    constexpr int kOperands = 200000;
    // Ten differences end the loop, so one broken rule does not fill the log with thousands of
    // messages.
    for (int i = 0; i < kOperands && failures < 10; ++i) {
        std::string operand = gen.Next();
        // Every fourth operand passes a null prepared text, so the evaluators also run without
        // one.
        if (!Same(operand, i % 4 != 0)) ++failures;
    }
}

// Remembered results across passes: the same statements evaluated again
// after symbols change their values, names become defined, a statement's
// operands change order or a text changes. Every answer must be the one
// the reference gives on the spot.
TEST_F(EvaluatorDifferentialTest, RememberedResultsMatchTheReference) {
    OperandGenerator gen(20261221u);
    constexpr int kStatements = 20000;
    // The texts are made once and kept, since a remembered result can be used again only if later
    // passes bring the same statements back.
    std::vector<std::vector<std::string>> statements(kStatements);
    for (auto& operands : statements) {
        const int n = 1 + gen.Pick(3);
        for (int k = 0; k < n; ++k) operands.push_back(gen.Next());
    }
    koble::RunReuse reuse(ctx, true);
    // Record k belongs to statement k through all passes; both vectors keep their size, so the
    // pairing holds.
    std::vector<koble::RememberedStatement> records(kStatements);
    static constexpr std::int32_t kValues[] = {0, 1, -1, 2, 7, 255, 256, 0x8000, INT_MAX, INT_MIN, 0x12345678};
    int failures = 0;
    for (int pass = 1; pass <= 5 && failures < 10; ++pass) {
        for (int k = 0; k < kStatements && failures < 10; ++k) {
            auto& operands = statements[static_cast<std::size_t>(k)];
            // For a statement with a single operand the swap changes nothing. The edits stay in
            // the vector, so later passes see the changed order or text.
            if (pass >= 3 && gen.Chance(5)) std::swap(operands.front(), operands.back());
            if (pass >= 4 && gen.Chance(2)) operands.back() = gen.Next();
            // The scope covers all operands of one statement and ends before the next one opens
            // its own with another record.
            koble::ReuseScope scope(ctx, reuse, records[static_cast<std::size_t>(k)]);
            for (const auto& operand : operands)
                if (!Same(operand, false)) ++failures;
        }
        // Between passes: some symbols take other values, the anonymous
        // labels move, and names that were undefined become defined.
        for (std::int32_t i = 0; i < ctx.symbols.SymbolCount; ++i)
            if (gen.Chance(30)) ctx.symbols.SymbolPool[static_cast<std::size_t>(i)].value = gen.From(kValues);
        // The shifts add up: minus level 1 is 0x8001 in the first pass, 0x8002 in the second and
        // 0x8004 in the third, while the plus labels move down by the same steps.
        for (int level = 1; level <= 16; ++level) {
            ctx.symbols.MinusLabelTable[static_cast<std::size_t>(level)] += pass;
            ctx.symbols.PlusLabelTable[static_cast<std::size_t>(level)] -= pass;
        }
        // Pass 1 defines UNDEF, pass 2 NOPE and so on. The test against the table's size keeps the
        // index valid should the number of passes grow beyond the names.
        if (static_cast<std::size_t>(pass) <= sizeof kUndefined / sizeof kUndefined[0])
            Define(kUndefined[pass - 1], gen.From(kValues));
    }
    std::size_t remembered = 0;
    for (const auto& record : records)
        remembered += record.memo != 0 && (record.memo & koble::RememberedStatement::kEncoding) == 0;
    // Guards the test itself: if no record held such a memo at the end, the comparisons above
    // could all succeed without a remembered result being involved.
    EXPECT_GT(remembered, 0u);
}

}  // namespace
}  // namespace koble_test
