// ClassifyOperand scans once; these rules, written as plain text searches,
// must give the same mode for every operand.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encoder/operand.h"

namespace {

// An empty part would be found in any text, so each caller passes at least one character. A test
// for two parts, as with "(" and ")", says nothing about their order: ")1(" passes it too.
bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The order of the searches decides the mode. A leading "#" wins over everything, so "#(1),X" is
// immediate. ",S),Y" has to be looked for before "),Y", which it contains; otherwise "($1,S),Y"
// would come out as ModeIndirectY.
koble::AddressingMode ByTextSearches(std::string_view operand) {
    using namespace koble;
    if (!operand.empty() && operand.front() == '#') return ModeImmediate;
    if (Has(operand, "(") && Has(operand, ")")) {
        if (Has(operand, ",S),Y")) return ModeStackIndirectY;
        if (Has(operand, ",X)")) return ModeIndirectX;
        if (Has(operand, "),Y")) return ModeIndirectY;
        // A comma that none of the three searches above accounts for makes the operand illegal, as
        // in "($12),X".
        if (!Has(operand, ",")) return ModeIndirect;
        return ModeIllegal;
    }
    if (Has(operand, "[") && Has(operand, "]")) {
        // Tested before "],Y", so "[$12,X],Y" is illegal and not ModeIndirectLongY.
        if (Has(operand, ",S") || Has(operand, ",X")) return ModeIllegal;
        if (Has(operand, "],Y")) return ModeIndirectLongY;
        if (!Has(operand, ",Y")) return ModeIndirectLong;
        return ModeIllegal;
    }
    if (Has(operand, ",X")) return ModeAddressX;
    if (Has(operand, ",Y")) return ModeAddressY;
    if (Has(operand, ",S")) return ModeStackRelative;
    if (!Has(operand, ",")) return ModeAddress;
    return ModeIllegal;
}

TEST(ClassifyOperand, SameAsTextSearchesOnRandomOperands) {
    // Nine of the 18 characters are commas or round brackets, so the endings that decide a mode
    // turn up often. The array also holds the closing zero, hence the "- 1" below.
    const char alphabet[] = "(),[]XYS#$1A,,))((";
    // The fixed seed gives the same operands in every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; ++n) {
        std::string operand;
        int length = static_cast<int>(rng() % 10);
        for (int i = 0; i < length; ++i) operand += alphabet[rng() % (sizeof alphabet - 1)];
        ASSERT_EQ(koble::ClassifyOperand(operand), ByTextSearches(operand)) << operand;
    }
}

// The form kept with a prepared operand gives the mode and expression that
// classifying and stripping the statement's operand give.
TEST(AnalyzeOperand, SameModeAndExpressionAsWorkingThemOut) {
    const char alphabet[] = "(),[]XYS#$1A,,))((";
    std::mt19937 rng(8);
    for (int n = 0; n < 100000; ++n) {
        koble::Statement stmt;
        std::string operand;
        int length = static_cast<int>(rng() % 12);
        for (int i = 0; i < length; ++i) operand += alphabet[rng() % (sizeof alphabet - 1)];
        stmt.operand = operand;
        const koble::AddressingMode mode = koble::ClassifyOperand(operand);
        // Each call has a scratch of its own, so neither result can lean on text the other left
        // behind.
        koble::SourceText scratch, formScratch;
        const std::string expected(koble::StripModeView(operand, mode, scratch));
        stmt.operandForm = koble::AnalyzeOperand(operand);
        ASSERT_EQ(koble::ModeOf(stmt), mode) << operand;
        ASSERT_EQ(koble::ExpressionOf(stmt, mode, formScratch), expected) << operand;
    }
}

}  // namespace
