// The encoders of the accumulator, index and read-modify-write groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "encoder_harness.h"
#include "opcode_map.h"

namespace {

using encoder_test::EncoderContext;
using encoder_test::ExpectCases;

using encoder_test::kColumns;
using encoder_test::kOpcodeMap;
using encoder_test::OpcodeRow;

// Crosses each mnemonic of the map with each operand column, on a new context every time, so that
// no result can lean on the one before it.
TEST(EncodeAccumulatorGroup, EveryOpcodeOfTheMap) {
    for (const OpcodeRow& row : kOpcodeMap) {
        // The bound must agree with the columns of kColumns and of each row's opcodes; the
        // end-to-end test repeats the same number.
        for (int i = 0; i < 15; ++i) {
            EncoderContext ec;
            encoder_test::Result r = ec.Encode(row.mnemonic, kColumns[i].operand);
            // All combinations fail at the same source lines, so the statement has to be named in
            // the message.
            std::string what = std::string(row.mnemonic) + " " + kColumns[i].operand;
            // Zero marks a form the mnemonic lacks. The value is free for this because opcode 00
            // belongs to BRK, which is not in this group. Such a form must be refused with 109 and
            // add no bytes.
            if (row.opcodes[i] == 0) {
                EXPECT_EQ(r.code, 109) << what;
                EXPECT_EQ(r.byteCount, 0) << what;
                continue;
            }
            // An unsigned of 32 bits prints as at most eight hex digits, and the ninth place holds
            // the terminator.
            char opcode[9];  // any unsigned fits, not only the one-byte opcodes
            // Upper case and two digits, as HexBytes writes them, since the comparison below is
            // one of text.
            std::snprintf(opcode, sizeof opcode, "%02X", row.opcodes[i]);
            EXPECT_EQ(r.code, 0) << what;
            EXPECT_EQ(r.bytes, std::string(opcode) + " " + kColumns[i].operandBytes) << what;
        }
    }
}

// Two ways of failing stand side by side. The bracketed and parenthesised forms keep two bytes and
// the low byte of the value, as in B1 34, while the plain ones leave zeros behind the opcode. A
// refused addressing mode gives no bytes at all. With Y there is no direct-page form, so $12,Y
// already takes three bytes.
TEST(EncodeAccumulatorGroup, EdgeCases) {
    ExpectCases({
        {"LDA", "3,S", "A3 03"},
        {"LDA", "$100,S", "AB 00 00", 108},  // no size left: absolute opcode, 3 bytes
        {"STA", "($05,S),Y", "93 05"},
        {"LDA", "[$12],Y", "B7 12"},
        {"LDA", "($12)", "B2 12"},
        {"LDA", "($1234),Y", "B1 34", 108},
        {"LDA", "[$1234]", "A7 34", 108},
        {"LDA", "($1234,X)", "A1 34", 108},
        {"LDA", "($1234,S),Y", "B3 34", 108},
        {"LDA", "[$1234],Y", "B7 34", 108},
        {"STA", "#1", "", 109},
        {"STA.W", "#1", "", 109},
        {"LDA", "$12,Y", "B9 12 00"},
        {"LDA", "$123456,Y", "B9 00 00", 108},  // no long form with ",Y"
        {"LDA", "$123456,Y", "B9 56 34", 0, 0x128000},
        {"LDA", "", "", 107},
        {"LDA", "[$12,X]", "", 109},
        {"LDA", "$12,Z", "", 109},
        {"LDA", "($12),X", "", 109},
        {"LDA", "UNDEF,Z", "", 109},  // refused before anything is evaluated
        {"LDA", "($12,S),Y", "B3 12"},
        {"LDA.L", "$12,X", "BF 12 00 00"},
        {"LDA.W", "$12,X", "BD 12 00"},
        {"STA.L", "$7E0000", "8F 00 00 7E"},
        {"LDA.L", "($12)", "B2 12"},  // the indirect rule reads no suffix
    });
}

// STX pairs with Y and STY with X; the other index is refused before the operand is evaluated, so
// UNDEF,X gives 109 and not 104. The indexed forms exist for the direct page alone: .W leaves
// $12,Y at two bytes, and $1234,Y fails with three, its opcode being the two-byte one plus 8, $96
// + 8 = $9E.
TEST(EncodeStoreIndex, Forms) {
    ExpectCases({
        {"STX", "$12", "86 12"},
        {"STX", "$1234", "8E 34 12"},
        {"STY", "$12", "84 12"},
        {"STY", "$1234", "8C 34 12"},
        {"STX", "$123456", "8E 00 00", 108},
        {"STX", "$123456", "8E 56 34", 0, 0x128000},
        {"STX.L", "$12", "8E 00 00 00", 108},
        {"STX.W", "$12", "8E 12 00"},
        {"STX", "$12,Y", "96 12"},
        {"STY", "$12,X", "94 12"},
        {"STX", "$1234,Y", "9E 00 00", 108},  // no absolute form
        {"STY", "$1234,X", "9C 00 00", 108},
        {"STX.W", "$12,Y", "96 12"},
        {"STX", "$12,X", "", 109},
        {"STY", "$12,Y", "", 109},
        {"STX", "UNDEF,X", "", 109},
        {"STX", "#$12", "", 109},
        {"STX", "($12)", "", 109},
        {"STX", "", "", 107},
    });
}

// An empty operand means the accumulator here and is no error, unlike the 107 of most other
// groups. For memory the opcodes lie 8 apart in the order direct page, absolute, direct page with
// X, absolute with X: 06, 0E, 16, 1E for ASL. AB is looked up as a symbol and therefore fails with
// 104.
TEST(EncodeShiftRotate, Forms) {
    ExpectCases({
        {"ASL", "", "0A"},
        {"ASL", "A", "0A"},
        {"LSR", "", "4A"},
        {"LSR", "A", "4A"},
        {"ROL", "", "2A"},
        {"ROL", "A", "2A"},
        {"ROR", "", "6A"},
        {"ROR", "A", "6A"},
        {"ASL", "$12", "06 12"},
        {"ASL", "$1234", "0E 34 12"},
        {"ASL", "$12,X", "16 12"},
        {"ASL", "$1234,X", "1E 34 12"},
        {"LSR", "$12", "46 12"},
        {"LSR", "$1234", "4E 34 12"},
        {"LSR", "$12,X", "56 12"},
        {"LSR", "$1234,X", "5E 34 12"},
        {"ROL", "$12", "26 12"},
        {"ROL", "$1234", "2E 34 12"},
        {"ROL", "$12,X", "36 12"},
        {"ROL", "$1234,X", "3E 34 12"},
        {"ROR", "$12", "66 12"},
        {"ROR", "$1234", "6E 34 12"},
        {"ROR", "$12,X", "76 12"},
        {"ROR", "$1234,X", "7E 34 12"},
        {"ASL.W", "$12", "0E 12 00"},
        {"ASL", "$123456", "0E 00 00", 108},
        {"ASL", "#1", "", 109},
        {"ASL", "$12,Y", "", 109},
        {"ASL", "AB", "0E 00 00", 104},  // only the whole text "A" is the accumulator
    });
}

// The accumulator opcodes need separate rows because they do not follow from the memory ones as
// those of the shifts do: ASL has 0A = 06 + 4, but INC has 1A beside E6. A suffix has no effect on
// the accumulator form. For memory, .L finds no long form and fails with four bytes counted.
TEST(EncodeIncDec, Forms) {
    ExpectCases({
        {"INC", "", "1A"},
        {"INC", "A", "1A"},
        {"INC.W", "", "1A"},
        {"DEC", "", "3A"},
        {"DEC", "A", "3A"},
        {"DEC.L", "A", "3A"},
        {"DEC", "$12", "C6 12"},
        {"DEC", "$1234", "CE 34 12"},
        {"DEC", "$12,X", "D6 12"},
        {"DEC", "$1234,X", "DE 34 12"},
        {"INC", "$12", "E6 12"},
        {"INC", "$1234", "EE 34 12"},
        {"INC", "$12,X", "F6 12"},
        {"INC", "$1234,X", "FE 34 12"},
        {"INC.L", "$12", "EE 00 00 00", 108},
        {"INC", "($12)", "", 109},
    });
}

// The size of an immediate follows its value, one byte for #$12 and two for #$1234, unless .W asks
// for two. One that fits neither, such as #$10000, fails with a single zero data byte. No indexed
// form is accepted.
TEST(EncodeCompareIndex, Forms) {
    ExpectCases({
        {"CPX", "#$12", "E0 12"},
        {"CPX", "#$1234", "E0 34 12"},
        {"CPX.W", "#$12", "E0 12 00"},
        {"CPY", "#$12", "C0 12"},
        {"CPY", "#$1234", "C0 34 12"},
        {"CPX", "$12", "E4 12"},
        {"CPX", "$1234", "EC 34 12"},
        {"CPY", "$12", "C4 12"},
        {"CPY", "$1234", "CC 34 12"},
        {"CPX", "$12,X", "", 109},
        {"CPY", "$12,Y", "", 109},
        {"CPX", "", "", 107},
        {"CPX", "#$10000", "E0 00", 108},
    });
}

// Each register is indexed by the other one, LDX by Y and LDY by X. Unlike STX and STY, these have
// absolute indexed forms too. The suffix .V widens a small immediate to two bytes, and .L on
// memory fails with four bytes counted.
TEST(EncodeLoadIndex, Forms) {
    ExpectCases({
        {"LDX", "#$12", "A2 12"},
        {"LDX", "#$1234", "A2 34 12"},
        {"LDX.V", "#1", "A2 01 00"},
        {"LDY", "#$12", "A0 12"},
        {"LDY", "#$1234", "A0 34 12"},
        {"LDX", "$12", "A6 12"},
        {"LDX", "$1234", "AE 34 12"},
        {"LDY", "$12", "A4 12"},
        {"LDY", "$1234", "AC 34 12"},
        {"LDX", "$12,Y", "B6 12"},
        {"LDX", "$1234,Y", "BE 34 12"},
        {"LDY", "$12,X", "B4 12"},
        {"LDY", "$1234,X", "BC 34 12"},
        {"LDX", "$12,X", "", 109},
        {"LDY", "$12,Y", "", 109},
        {"LDX", "$12,S", "", 109},
        {"LDX.L", "$1234,Y", "BE 00 00 00", 108},
        {"LDX", "", "", 107},
    });
}

// An unresolved immediate counts one data byte, so #LATER makes a two-byte statement. Should the
// symbol turn out to need two bytes, the statement grows in a later pass.
TEST(EncodeBit, Forms) {
    ExpectCases({
        {"BIT", "#$12", "89 12"},
        {"BIT", "#$1234", "89 34 12"},
        {"BIT.W", "#$12", "89 12 00"},
        {"BIT", "$12", "24 12"},
        {"BIT", "$1234", "2C 34 12"},
        {"BIT", "$12,X", "34 12"},
        {"BIT", "$1234,X", "3C 34 12"},
        {"BIT", "$12,Y", "", 109},
        {"BIT", "($12)", "", 109},
        {"BIT", "#LATER", "89 00", 104},
    });
}

// The opcodes 64 and 74 for the direct page have no fixed distance to 9C and 9E for absolute, so
// the choice follows the byte count, even after an error. LATER counts three bytes and shows 9C;
// with .B it counts two and shows 64.
TEST(EncodeStz, ReplacesTheDirectPageOpcode) {
    ExpectCases({
        {"STZ", "$12", "64 12"},
        {"STZ", "$1234", "9C 34 12"},
        {"STZ", "$12,X", "74 12"},
        {"STZ", "$1234,X", "9E 34 12"},
        {"STZ.W", "$12", "9C 12 00"},
        {"STZ.W", "$12,X", "9E 12 00"},
        {"STZ.B", "$12", "64 12"},
        {"STZ.B", "$1234", "64 00", 108},  // failed with two bytes: still the direct-page opcode
        {"STZ.B", "$1234,X", "74 00", 108},
        {"STZ.B", "LATER", "64 00", 104},
        {"STZ", "LATER", "9C 00 00", 104},
        {"STZ", "$123456", "9C 00 00", 108},
        {"STZ", "$12,Y", "", 109},
        {"STZ", "#0", "", 109},
        {"STZ", "", "", 107},
    });
}

// There are just two forms, 8 apart: 14 and 1C for TRB, 04 and 0C for TSB. A $12 address needs a
// statement in bank $12 to lose its bank byte.
TEST(EncodeTestBits, Forms) {
    ExpectCases({
        {"TRB", "$12", "14 12"},
        {"TRB", "$1234", "1C 34 12"},
        {"TSB", "$12", "04 12"},
        {"TSB", "$1234", "0C 34 12"},
        {"TSB", "$123456", "0C 00 00", 108},
        {"TSB", "$123456", "0C 56 34", 0, 0x128000},
        {"TSB", "$12,X", "", 109},
        {"TRB", "#$12", "", 109},
        {"TRB", "", "", 107},
    });
}

// An address below $10000 is not taken as one in bank $00: from bank $7E, $12 stays direct page
// and $1234 stays absolute. Above that the bank counts, so $7E1234 drops its bank byte and $7F1234
// needs the long form.
TEST(DataEncoders, AnotherBankDoesNotChangeSmallAddresses) {
    ExpectCases({
        {"LDA", "$12", "A5 12", 0, 0x7E8000},
        {"LDA", "$1234", "AD 34 12", 0, 0x7E8000},
        {"LDA", "$7E1234", "AD 34 12", 0, 0x7E8000},
        {"LDA", "$7F1234", "AF 34 12 7F", 0, 0x7E8000},
        {"STX", "$7E1234", "8E 34 12", 0, 0x7E8000},
    });
}

}  // namespace
