// The evaluator against hand-worked cases: code, value and PreparedText.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/expression.h"
#include "symbols_fixture.h"

namespace koble_test {
namespace {

using koble::EvalMalformed;
using koble::EvalUndefinedSymbol;

// Runs operands through EvaluateExpression and compares the return code, the value, the prepared
// text and the console output with hand-worked results. SetUp puts three symbols and a few
// anonymous label levels into the context, and the tests hand lists of cases to Check, which makes
// one call per case on that shared context. The expected numbers follow the evaluator's own order:
// text is rewritten first, parentheses are resolved from the inside, then one operator kind after
// another is applied to the whole text.
constexpr std::int32_t kStart = 0x8000;
constexpr std::int32_t kLabel = 0x8123;
constexpr std::int32_t kMinus1 = 0x8010, kMinus2 = 0x8020, kMinus16 = 0x8160;
constexpr std::int32_t kPlus1 = 0x9010, kPlus2 = 0x9020;

struct EvalCase {
    std::string operand;
    int code;
    std::int32_t value;
    std::string prepared;
    int divisionMessages = 0;  // "Division by zero" lines expected
};

class ExpressionTest : public SymbolsTest {
protected:
    void SetUp() override {
        SymbolsTest::SetUp();
        Define("START", kStart);
        Define("LABEL", kLabel);
        // A name starting with a digit is defined with value 99, so a look-up by mistake would
        // give 99 instead of the 0 expected below.
        Define("1ST_LOOP", 99);
        auto& s = ctx.symbols;
        s.MinusLabelTable[1] = kMinus1;
        s.MinusLabelTable[2] = kMinus2;
        // Level 16 is the highest one a reference can reach: a run of 20 signs reads this entry.
        s.MinusLabelTable[16] = kMinus16;
        s.PlusLabelTable[1] = kPlus1;
        s.PlusLabelTable[2] = kPlus2;
    }

    void Check(const std::vector<EvalCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE("operand: " + c.operand);
            // Emptied before each call, so the comparison at the end sees the messages of this
            // case alone.
            console.str("");
            // Neither 12345 nor "unset" is expected in a case, so a call that leaves its outputs
            // untouched fails; error cases must still deliver 0 and the prepared text.
            std::int32_t value = 12345;
            koble::SourceText prepared("unset");
            int code = koble::EvaluateExpression(ctx, c.operand, value, &prepared);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(prepared.str(), c.prepared);
            std::string expectedConsole;
            for (int i = 0; i < c.divisionMessages; ++i) expectedConsole += "Division by zero\n";
            // The whole console text is compared, so an unexpected message fails a case just as a
            // missing one does.
            EXPECT_EQ(console.str(), expectedConsole);
        }
    }
};

// Operators go by kind, not by the usual precedence: in 1+2<<3 the shift comes before the
// addition, 2<<3 is 16 and the sum 17. In 2-(0-3) the group gives -3, leaving 2+--3; one minus is
// taken off as a sign, -3 is read and negated, and the sum is 5.
TEST_F(ExpressionTest, WorkedExamples) {
    Check({
        {"1+2*3", 0, 7, "1+2*3"},
        {"2*3+4", 0, 10, "2*3+4"},
        {"8/2*2", 0, 2, "8/2*2"},  // "*" first, then 8/4
        {"1+2<<3", 0, 17, "1+2<<3"},
        {"100/7.MOD.3", 0, 2, "100/7 MOD 3"},
        {"$FF&%1010", 0, 10, "$FF&%1010"},
        {"10-2-3", 0, 5, "10+-2+-3"},
        {"1-2-3-4", 0, -8, "1+-2+-3+-4"},
        {"LABEL-START", 0, 0x123, "LABEL+-START"},
        {"(1+2)*3", 0, 9, "(1+2)*3"},
        {"2-(0-3)", 0, 5, "2+-(0+-3)"},
        {"START+(1+1)*2", 0, 0x8004, "START+(1+1)*2"},
        {"<LABEL+0", 0, 0x23, "<LABEL+0"},
        {">LABEL+0", 0, 0x81, ">LABEL+0"},
        {"<$1234", 0, 0x34, "<$1234"},
        {">$1234", 0, 0x12, ">$1234"},
        {"'A'+0", 0, 65, "'A'+0"},
        {"'AB'+0", 0, 0x4241, "'AB'+0"},
        {"1 SHL 4", 0, 16, "1<<4"},
        {"$10 AND $1F", 0, 16, "$10&$1F"},
        {"3 OR 4 OR 8", 0, 3, "3|4OR8"},  // only the first " OR " is rewritten
        {"-1>>28", 0, 15, "-1>>28"},
        {"65536*65536", 0, 0, "65536*65536"},
        {"$FFFFFFFF", 0, -1, "$FFFFFFFF"},
        {"-<LABEL+0", 0, -0x23, "-<LABEL+0"},
    });
}

// Only the leading run of equal signs picks the table entry, so the X in --X is ignored. These
// operands return before any rewriting, which is why "++ label" keeps its blank and lower case.
TEST_F(ExpressionTest, AnonymousReferences) {
    Check({
        {"-", 0, kMinus1, "-"},
        {"--X", 0, kMinus2, "--X"},
        {"--", 0, kMinus2, "--"},
        {std::string(20, '-'), 0, kMinus16, std::string(20, '-')},
        {"+", 0, kPlus1, "+"},
        {"++", 0, kPlus2, "++"},
        {"++ label", 0, kPlus2, "++ label"},  // unchanged: not prepared
        {"---", 0, 0, "---"},                 // a level never defined
        {"-5", 0, -5, "-5"},                  // one sign and more: an expression
    });
}

// An operator at position 0 has no left operand and is malformed; (-3) fails that way because its
// minus follows "(" and gets a "+". In 5--3 the text becomes 5+-+-3: the lone "-" reads as 0, and
// 5+-3 gives 2.
TEST_F(ExpressionTest, SignsAndOperatorsAtTheStart) {
    Check({
        {"-3", 0, -3, "-3"},
        {"-5*2", 0, -10, "-5*2"},
        {"+5", EvalMalformed, 0, "+5"},
        {"*2", EvalMalformed, 0, "*2"},
        {"(-3)", EvalMalformed, 0, "(+-3)"},
        {"<-5", 0, -5, "<+-5"},  // empty low-byte operand plus -5
        {"5+", 0, 5, "5+"},
        {"1*+2", 0, 2, "1*+2"},  // "*" has an empty right operand: 0+2
        {"5--3", 0, 2, "5+-+-3"},
        {"2*-3", 0, -6, "2*-3"},
    });
}

// An undefined name inside parentheses comes back as malformed, since a failing group hides its
// own code. Parentheses are also settled before the outer names are read, so UNDEF+(1+2 is
// malformed rather than undefined.
TEST_F(ExpressionTest, UndefinedSymbolsAndMalformedTexts) {
    Check({
        {"UNDEF+1", EvalUndefinedSymbol, 0, "UNDEF+1"},
        {"1+UNDEF*2", EvalUndefinedSymbol, 0, "1+UNDEF*2"},
        {"(UNDEF+1)", EvalMalformed, 0, "(UNDEF+1)"},
        {"UNDEF+(1+2", EvalMalformed, 0, "UNDEF+(1+2"},
        {"", EvalMalformed, 0, ""},
        {"   ", EvalMalformed, 0, ""},
        {"(1+2", EvalMalformed, 0, "(1+2"},
        {"1+2)", EvalMalformed, 0, "1+2)"},
        {")(", EvalMalformed, 0, ")("},
        {"((2)", EvalMalformed, 0, "((2)"},
        {"(*2)+1", EvalMalformed, 0, "(*2)+1"},
        {"*+2", EvalMalformed, 0, "*+2"},
        {"UNDEF", EvalUndefinedSymbol, 0, "UNDEF"},
    });
}

// A zero divisor writes one message and yields 0, and the code stays 0. In 7 MOD -2 the text is
// 7.MOD.+-2: the divisor before the "+" is empty and reads as 0, and the remaining 0+-2 gives -2.
TEST_F(ExpressionTest, DivisionByZeroIsReportedAndEvaluationGoesOn) {
    Check({
        {"7/0", 0, 0, "7/0", 1},
        {"7 MOD 0", 0, 0, "7 MOD 0", 1},
        {"7/0+3", 0, 3, "7/0+3", 1},
        {"(1/0)+(2/0)", 0, 0, "(1/0)+(2/0)", 2},
        {"-7/2", 0, -3, "-7/2"},
        {"-7 MOD 2", 0, -1, "-7 MOD 2"},  // the remainder takes the sign of a
        // The "+" put before the minus sign leaves ".MOD." an empty divisor.
        {"7 MOD -2", 0, -2, "7 MOD +-2", 1},
    });
}

// Each operator's result goes back into the text as decimal. 2147483647+1 wraps to -2147483648,
// whose digits are beyond the decimal reader, so it reads as 0. A lone $80000000 skips that step
// and keeps its value, while $80000000+0 does not.
TEST_F(ExpressionTest, ValuesPassThroughDecimalText) {
    Check({
        {"2147483647+1", 0, 0, "2147483647+1"},
        {"2147483647", 0, 2147483647, "2147483647"},
        {"2147483648", 0, 0, "2147483648"},
        {"$80000000", 0, -2147483647 - 1, "$80000000"},
        {"$80000000+0", 0, 0, "$80000000+0"},
        {"%10000000000000000000000000000000", 0, -2147483647 - 1, "%10000000000000000000000000000000"},
        {"(2147483647+1)+5", 0, 5, "(2147483647+1)+5"},
        {"-2147483647-1", 0, 0, "-2147483647+-1"},
        {"12Z", 0, 0, "12Z"},
        {"12Z+1", 0, 1, "12Z+1"},
        {"1ST_LOOP", 0, 0, "1ST_LOOP"},  // a digit first: a number, not the symbol
        {"0012", 0, 12, "0012"},
        {"1 XOR 3", 0, 2, "1 XOR 3"},
        {"6|1", 0, 7, "6|1"},
        {"1<<33", 0, 2, "1<<33"},
        {"$F0000000>>4", 0, 0x0F000000, "$F0000000>>4"},
        {"$10000*$10001", 0, 0x10000, "$10000*$10001"},
    });
}

// Weights wrap modulo 2^32, so a ninth hex digit or a 33rd binary digit counts for nothing. In
// %1021 the 2 counts as 0 but keeps its place: 8+0+0+1 is 9.
TEST_F(ExpressionTest, DigitsOfBinaryAndHexNumbers) {
    Check({
        {"$123456789", 0, 0x23456789, "$123456789"},  // only the last 8 digits count
        {"%1" + std::string(32, '1'), 0, -1, "%1" + std::string(32, '1')},
        {"$abc", 0, 0xABC, "$ABC"},
        {"$1G", 0, 0x10, "$1G"},  // a non-digit is digit 0 and keeps its weight
        {"$1G+0", 0, 0x10, "$1G+0"},
        {"%1021", 0, 9, "%1021"},
        {"%1021+0", 0, 9, "%1021+0"},
        {"$", 0, 0, "$"},
        {"%", 0, 0, "%"},
    });
}

// The second character counts 256 times as a signed 16-bit amount: 'AB' is 65+66*256, or $4241,
// and a second byte of $80 adds -32768. A third character is ignored.
TEST_F(ExpressionTest, CharacterConstants) {
    Check({
        {"'A'", 0, 65, "'A'"},
        {"\"AB\"+0", 0, 0x4241, "\"AB\"+0"},
        {"'a'+0", 0, 97, "'a'+0"},  // quoted text keeps its case
        {"' '+0", 0, 32, "' '+0"},  // and its blanks
        {"'A\x80'+0", 0, 65 - 32768, "'A\x80'+0"},
        {"'ABC'+0", 0, 0x4241, "'ABC'+0"},
        {"-'A'", 0, -65, "-'A'"},
        {"'+'+0", 0, 0, "'+'+0"},  // the operator search does not skip quotes
    });
}

// With no operator left, the first character alone decides how the operand is read. "()" holds an
// empty group, which reads as 0, and <%100000001 keeps the low byte of 257, which is 1.
TEST_F(ExpressionTest, LoneOperands) {
    Check({
        {"START", 0, kStart, "START"},
        {"label+1", 0, kLabel + 1, "LABEL+1"},
        {"<LABEL", 0, 0x23, "<LABEL"},
        {">LABEL", 0, 0x81, ">LABEL"},
        {"-LABEL", 0, -kLabel, "-LABEL"},
        {"<UNDEF", EvalUndefinedSymbol, 0, "<UNDEF"},
        {"-UNDEF", EvalUndefinedSymbol, 0, "-UNDEF"},
        {"<%100000001", 0, 1, "<%100000001"},
        {"()", 0, 0, "()"},
        {"10 - 2", 0, 8, "10+-2"},
    });
}

TEST_F(ExpressionTest, EveryRewriteIsCutAt255Characters) {
    // 0-1-1-... of 255 characters grows to 382 when "+" goes before every
    // minus sign, and is cut to 0 and 84 times +-1 and a dangling +-.
    std::string operand = "0";
    for (int i = 0; i < 127; ++i) operand += "-1";
    ASSERT_EQ(operand.size(), 255u);
    std::string prepared = "0";
    for (int i = 0; i < 84; ++i) prepared += "+-1";
    prepared += "+-";
    ASSERT_EQ(prepared.size(), 255u);
    // The dangling "-" at the cut reads as 0, so the 84 complete terms alone make up -84.
    Check({{operand, 0, -84, prepared}});

    // An operand longer than 255 is cut before anything else.
    std::string longOperand = std::string(254, ' ') + "12";
    // 254 blanks leave room for one more character, so the 2 is lost and the operand is 1.
    Check({{longOperand, 0, 1, "1"}});
}

// Without the fourth argument no prepared text is written, but code and value are delivered as
// before: the 7 must be replaced by 0 when the name is undefined.
TEST_F(ExpressionTest, ValueAndPreparedTextAreOptional) {
    std::int32_t value = 7;
    EXPECT_EQ(koble::EvaluateExpression(ctx, "UNDEF*2", value), EvalUndefinedSymbol);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(koble::EvaluateExpression(ctx, "LABEL-START", value), 0);
    EXPECT_EQ(value, 0x123);
}

}  // namespace
}  // namespace koble_test
