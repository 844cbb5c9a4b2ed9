// Operand analysis: addressing modes, the removal of mode text, the size
// suffix and the three size rules (seen through the statements that use them).
#include <gtest/gtest.h>

#include "encoder/operand.h"
#include "encoder_harness.h"

namespace {

using encoder_test::Case;
using encoder_test::EncoderContext;
using encoder_test::ExpectCases;
using koble::AddressingMode;

// Checks the operand side of the encoder with tables of inputs and expected results. The first
// tests call classification, stripping and suffix reading directly. The encoding tests mostly run
// whole statements through the harness, where a row holds the mnemonic with its suffix, the
// operand, the expected bytes and, if needed, an error code and the statement's address. Rows that
// fail still list bytes, so the length and content left behind by an error are fixed here too.
struct ModeCase {
    const char* operand;
    AddressingMode mode;
};

TEST(ClassifyOperand, RulesInTheirOrder) {
    const ModeCase cases[] = {
        {"#$12", koble::ModeImmediate},
        {"#($12),Y", koble::ModeImmediate},  // "#" first wins over everything
        {"$12", koble::ModeAddress},
        {"LABEL+1", koble::ModeAddress},
        {"$12,X", koble::ModeAddressX},
        {"$12,Y", koble::ModeAddressY},
        {"3,S", koble::ModeStackRelative},
        {"$12,X,Y", koble::ModeAddressX},  // ",X" is looked for first
        {"$12,Z", koble::ModeIllegal},
        {"1,2", koble::ModeIllegal},
        {"($12)", koble::ModeIndirect},
        {"(2+3)*4", koble::ModeIndirect},  // grouping parentheses count too
        {"($12,X)", koble::ModeIndirectX},
        {"($12),Y", koble::ModeIndirectY},
        {"($12,S),Y", koble::ModeStackIndirectY},  // not (e),Y: ",S),Y" comes first
        {"($12),X", koble::ModeIllegal},
        {"($12,Y)", koble::ModeIllegal},
        {"(1),2", koble::ModeIllegal},
        {"[$12]", koble::ModeIndirectLong},
        {"[$12],Y", koble::ModeIndirectLongY},
        {"[$12,X]", koble::ModeIllegal},
        {"[$12],S", koble::ModeIllegal},
        {"[$12,Y]", koble::ModeIllegal},  // ",Y" without "],Y"
        {"[$12],X", koble::ModeIllegal},
        {"[$12", koble::ModeAddress},  // a lone bracket is no pair
        {"($12", koble::ModeAddress},
        {"$12),Y", koble::ModeAddressY},
        {"[1,2]", koble::ModeIndirectLong},  // a comma alone does not refuse the bracketed form
        {"", koble::ModeAddress},
    };
    for (const ModeCase& c : cases) EXPECT_EQ(koble::ClassifyOperand(c.operand), c.mode) << c.operand;
}

// From 10 upwards the tens digit gives the group (1 plain, 2 parentheses, 3 brackets) and the
// units digit the index: 0 none, 1 X, 2 Y, 3 a stack form. No mode is listed for 31, in line with
// "[$12,X]" being illegal.
TEST(ClassifyOperand, CodesAreFixed) {
    EXPECT_EQ(static_cast<int>(koble::ModeIllegal), 0);
    EXPECT_EQ(static_cast<int>(koble::ModeImmediate), 1);
    EXPECT_EQ(static_cast<int>(koble::ModeAddress), 10);
    EXPECT_EQ(static_cast<int>(koble::ModeAddressX), 11);
    EXPECT_EQ(static_cast<int>(koble::ModeAddressY), 12);
    EXPECT_EQ(static_cast<int>(koble::ModeStackRelative), 13);
    EXPECT_EQ(static_cast<int>(koble::ModeIndirect), 20);
    EXPECT_EQ(static_cast<int>(koble::ModeIndirectX), 21);
    EXPECT_EQ(static_cast<int>(koble::ModeIndirectY), 22);
    EXPECT_EQ(static_cast<int>(koble::ModeStackIndirectY), 23);
    EXPECT_EQ(static_cast<int>(koble::ModeIndirectLong), 30);
    EXPECT_EQ(static_cast<int>(koble::ModeIndirectLongY), 32);
}

// The mode is given with each row instead of being computed, so a classification error cannot
// disturb the stripping test.
struct StripCase {
    const char* operand;
    AddressingMode mode;
    const char* bare;
};

// Each text goes once, from the left: "((1+2))" loses its first "(" and its first ")", which
// leaves "(1+2)". The "#" of an immediate operand stays in the text.
TEST(StripModeText, RemovesTheFirstOccurrenceOfEachText) {
    const StripCase cases[] = {
        {"$12", koble::ModeAddress, "$12"},
        {"#$12", koble::ModeImmediate, "#$12"},
        {"$12,X", koble::ModeAddressX, "$12"},
        {"$12,Y", koble::ModeAddressY, "$12"},
        {"3,S", koble::ModeStackRelative, "3"},
        {"($12)", koble::ModeIndirect, "$12"},
        {"(2+3)*4", koble::ModeIndirect, "2+3*4"},
        {"((1+2))", koble::ModeIndirect, "(1+2)"},
        {"($12,X)", koble::ModeIndirectX, "$12"},
        {"($12),Y", koble::ModeIndirectY, "$12"},
        {"($12,S),Y", koble::ModeStackIndirectY, "$12"},
        {"[$12]", koble::ModeIndirectLong, "$12"},
        {"[$12],Y", koble::ModeIndirectLongY, "$12"},
        {"A,X+B,X", koble::ModeAddressX, "A+B,X"},
    };
    for (const StripCase& c : cases) {
        // StripModeText edits its argument in place, so every row starts from a new SourceText.
        koble::SourceText text(c.operand);
        koble::StripModeText(text, c.mode);
        EXPECT_EQ(text.str(), c.bare) << c.operand;
    }
}

// What follows the mnemonic must be exactly one known suffix. "JML.L.L" therefore has none,
// although it both starts and ends with ".L", and a name shorter than three letters has none
// either.
TEST(ReadSizeSuffix, OnlyTheWholeRemainderCounts) {
    using koble::SizeSuffix;
    EXPECT_EQ(koble::ReadSizeSuffix("LDA"), SizeSuffix::SuffixNone);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA.B"), SizeSuffix::SuffixB);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA.W"), SizeSuffix::SuffixW);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA.L"), SizeSuffix::SuffixL);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA.V"), SizeSuffix::SuffixV);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA.Q"), SizeSuffix::SuffixNone);
    EXPECT_EQ(koble::ReadSizeSuffix("LDA."), SizeSuffix::SuffixNone);
    EXPECT_EQ(koble::ReadSizeSuffix("JML.L.L"), SizeSuffix::SuffixNone);
    EXPECT_EQ(koble::ReadSizeSuffix("JML.W.L"), SizeSuffix::SuffixNone);
    EXPECT_EQ(koble::ReadSizeSuffix("JML.L"), SizeSuffix::SuffixL);
    EXPECT_EQ(koble::ReadSizeSuffix("LD"), SizeSuffix::SuffixNone);
}

TEST(EncodeImmediate, SizeByValueUnlessASuffixForcesTwoBytes) {
    ExpectCases({
        {"LDA", "#$12", "A9 12"},
        {"LDA", "#$1234", "A9 34 12"},
        {"LDA", "#$FF", "A9 FF"},
        {"LDA", "#$100", "A9 00 01"},
        {"LDA", "#$FFFF", "A9 FF FF"},
        {"LDA", "#0", "A9 00"},
        {"LDA.W", "#$12", "A9 12 00"},
        {"LDA.L", "#$12", "A9 12 00"},
        {"LDA.V", "#$12", "A9 12 00"},
        {"LDA.B", "#$1234", "A9 34 12"},  // ".B" does not limit immediates
        {"LDA.Q", "#$12", "A9 12"},       // no meaning: no suffix
        {"LDA", "#-1", "A9 00", 108},
        {"LDA", "#$10000", "A9 00", 108},
        {"LDA", "#$FFFFFFFF", "A9 00", 108},
        {"LDA.W", "#$10000", "A9 00 00", 108},
        {"LDA.W", "#-1", "A9 00 00", 108},
        {"LDA", "#LATER", "A9 00", 104},
        {"LDA.W", "#LATER", "A9 00 00", 104},
        {"LDA.V", "#LATER", "A9 00 00", 104},
        {"LDA", "#*2", "A9 00", 1},
        {"LDA", "#", "A9 00", 1},  // an empty expression is malformed
        {"LDA", "#2+3*4", "A9 0E"},
    });
}

TEST(EncodeSizedAddress, AutomaticChoiceDirectPageAbsoluteLong) {
    ExpectCases({
        {"LDA", "$12", "A5 12"},
        {"LDA", "$00", "A5 00"},
        {"LDA", "$FF", "A5 FF"},
        {"LDA", "$100", "AD 00 01"},
        {"LDA", "$1234", "AD 34 12"},
        {"LDA", "$FFFF", "AD FF FF"},
        {"LDA", "$10000", "AF 00 00 01"},
        {"LDA", "$123456", "AF 56 34 12"},
        {"LDA", "$123456", "AD 56 34", 0, 0x128000},  // same bank as the statement
        {"LDA", "$12FFFF", "AD FF FF", 0, 0x12FFFE},
        {"LDA", "$FFFFFF", "AF FF FF FF"},
        {"LDA", "$1000000", "AD 00 00"},  // bits 16 to 23 only
        {"LDA", "$1000000", "AD 00 00", 108, 0x018000},
        {"LDA", "-1", "AD FF FF", 0, 0xFF8000},  // a negative value passes only the bank test
        {"LDA", "-1", "AD 00 00", 108},
    });
}

TEST(EncodeSizedAddress, SuffixesForceTheSize) {
    ExpectCases({
        {"LDA.L", "$12", "AF 12 00 00"},
        {"LDA.L", "$123456", "AF 56 34 12", 0, 0x128000},
        {"LDA.L", "$1000000", "AD 00 00 00", 108},
        {"LDA.L", "-1", "AD 00 00 00", 108},
        {"LDA.W", "$12", "AD 12 00"},
        {"LDA.W", "$FFFF", "AD FF FF"},
        {"LDA.W", "$123456", "AD 00 00", 108, 0x128000},  // no bank test under ".W"
        {"LDA.B", "$12", "A5 12"},
        {"LDA.B", "$1234", "A5 00", 108},
        {"LDA.B", "-1", "A5 00", 108},
        {"LDA.V", "$1234", "AD 34 12"},  // ".V" means nothing for addresses
        {"LDA.V", "$12", "A5 12"},
        {"LDA.X", "$12", "A5 12"},
    });
}

TEST(EncodeSizedAddress, SuffixOfAnExcludedSizeIsIgnored) {
    ExpectCases({
        {"LDA.L", "$1234,Y", "B9 00 00 00", 108},  // ",Y" has no long form
        {"LDA.B", "$12,Y", "B9 12 00"},            // nor a direct-page form
        {"LDA.B", "$1234,Y", "B9 34 12"},
        {"LDA.B", "LATER,Y", "B9 00 00", 104},  // counted as no suffix
        {"STX.W", "$12,Y", "96 12"},
        {"STX.W", "LATER,Y", "9E 00 00", 104},
        {"LDA.W", "3,S", "A3 03"},
        {"LDA.L", "3,S", "AB 00 00 00", 108},
    });
}

// With no value to judge by, the suffix alone sets the length: three address bytes for ".L", one
// for ".B", otherwise two.
TEST(EncodeSizedAddress, FailedEvaluationCountsBySuffix) {
    ExpectCases({
        {"LDA", "LATER", "AD 00 00", 104},
        {"LDA.L", "LATER", "AD 00 00 00", 104},
        {"LDA.W", "LATER", "AD 00 00", 104},
        {"LDA.B", "LATER", "AD 00", 104},  // the opcode is not yet derived
        {"LDA", "*2", "AD 00 00", 1},
        {"LDA", "LATER,X", "BD 00 00", 104},
    });
}

TEST(EncodeSizedAddress, DefinedSymbolsAndExpressions) {
    // One context serves all the cases below, so both symbols stay defined from row to row.
    EncoderContext ec;
    ec.Define("ZP", 0x34);
    ec.Define("FAR", 0x7E2000);
    encoder_test::ExpectCase(ec, {"LDA", "ZP", "A5 34"});
    encoder_test::ExpectCase(ec, {"LDA", "ZP+$1000", "AD 34 10"});
    encoder_test::ExpectCase(ec, {"LDA", "FAR", "AF 00 20 7E"});
    encoder_test::ExpectCase(ec, {"LDA", "FAR,X", "BF 00 20 7E"});
    encoder_test::ExpectCase(ec, {"LDA", "FAR", "AD 00 20", 0, 0x7E8000});
    encoder_test::ExpectCase(ec, {"LDA", "(ZP),Y", "B1 34"});
    // The parentheses are taken as mode text and removed, so the expression becomes 2+3*4, which
    // is 14 or $0E, not 20.
    encoder_test::ExpectCase(ec, {"LDA", "(2+3)*4", "B2 0E"});
}

TEST(EncodeIndirectAddress, OneOrTwoBytesAsTheFormAllows) {
    ExpectCases({
        {"LDA", "($12)", "B2 12"},
        {"LDA", "($FF),Y", "B1 FF"},
        {"LDA", "($1234),Y", "B1 34", 108},  // bytes 1 and 2 are written before the range test
        {"LDA", "[$1234]", "A7 34", 108},
        {"LDA", "(-1)", "B2 FF", 108},
        {"LDA", "(LATER)", "B2 00", 104},
        {"LDA", "[*2],Y", "B7 00", 1},
        {"JMP", "($12)", "6C 12 00"},  // no direct page: two bytes
        {"JMP", "($FFFF)", "6C FF FF"},
        {"JMP", "($10000)", "6C 00 00", 108},
    });
}

TEST(EncodeIndirectAddress, NeverChangesTheOpcode) {
    EncoderContext ec;
    ec.ctx.output.StatementBytes[0] = 0x42;
    ec.ctx.encoder.exclusions = koble::SizeExclusions{false, false, false};
    int code = koble::EncodeIndirectAddress(koble::RuleInput(ec.ctx), "LDA.L", "$1234");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ec.ctx.output.byteCount, 3);
    EXPECT_EQ(ec.ctx.output.StatementBytes[0], 0x42);
    EXPECT_EQ(ec.ctx.output.StatementBytes[1], 0x34);
    EXPECT_EQ(ec.ctx.output.StatementBytes[2], 0x12);
}

}  // namespace
