// The encoders of jumps, branches, block moves, pushes and flag operations.
#include <gtest/gtest.h>

#include "encoder_harness.h"

namespace {

using encoder_test::EncoderContext;
using encoder_test::ExpectCase;
using encoder_test::ExpectCases;

// Each row runs on a new context, so UNDEF has no value in any of them. The target's bank is
// compared with the statement's: $128000 takes the long opcode from $008000 but shrinks to 4C 00
// 80 from $128000. An indirect operand that is too large reports 108 and still keeps its low bytes
// 56 34, while a direct one leaves zeros.
TEST(EncodeJmp, Forms) {
    ExpectCases({
        {"JMP", "$9000", "4C 00 90"},
        {"JMP", "$12", "4C 12 00"},  // no direct page
        {"JMP", "$128000", "5C 00 80 12"},
        {"JMP", "$128000", "4C 00 80", 0, 0x128000},
        {"JMP.L", "$9000", "5C 00 90 00"},
        {"JMP.W", "$9000", "4C 00 90"},
        {"JMP.B", "$12", "4C 12 00"},  // ".B" is ignored
        {"JMP", "($1234)", "6C 34 12"},
        {"JMP", "($12)", "6C 12 00"},
        {"JMP", "($1234,X)", "7C 34 12"},
        {"JMP", "($12,X)", "7C 12 00"},
        {"JMP", "($123456)", "6C 56 34", 108},
        {"JMP", "(UNDEF)", "6C 00 00", 104},
        {"JMP", "[$1234]", "", 109},
        {"JMP", "$1234,X", "", 109},
        {"JMP", "#$1234", "", 109},
        {"JMP", "", "", 107},
        {"JMP", "UNDEF", "4C 00 00", 104},
        {"JMP.L", "UNDEF", "5C 00 00 00", 104},  // four bytes: the long opcode
        {"JMP", "$1000000", "4C 00 00", 108, 0x018000},
        {"JMP.L", "$1000000", "5C 00 00 00", 108},
    });
}

// Unlike JMP, a target in the statement's own bank stays long: $128000 from bank $12 still gives
// four bytes. The indirect form holds a two-byte pointer address, hence three bytes in all.
TEST(EncodeJml, AlwaysLong) {
    ExpectCases({
        {"JML", "$123456", "5C 56 34 12"},
        {"JML", "$1234", "5C 34 12 00"},
        {"JML", "$12", "5C 12 00 00"},
        {"JML", "$128000", "5C 00 80 12", 0, 0x128000},
        {"JML.W", "$1234", "5C 34 12 00"},  // ".W.L" counts as no suffix; only long is allowed
        {"JML.L", "$1234", "5C 34 12 00"},
        {"JML", "UNDEF", "5A 00 00 00", 104},  // the appended ".L" keeps four bytes
        {"JML.W", "UNDEF", "5A 00 00", 104},
        {"JML", "$1000000", "5A 00 00 00", 108},
        {"JML", "($1234)", "DC 34 12"},
        {"JML", "($12)", "DC 12 00"},
        {"JML", "($123456)", "DC 56 34", 108},
        {"JML", "[$1234]", "", 109},
        {"JML", "($1234,X)", "", 109},
        {"JML", "", "", 107},
    });
}

// The bank rule is that of JMP, with 20 for the near call and 22 for the far one. Indirection
// needs the X index; plain ($1234) is refused without bytes.
TEST(EncodeJsr, Forms) {
    ExpectCases({
        {"JSR", "$9000", "20 00 90"},
        {"JSR", "$12", "20 12 00"},
        {"JSR", "$128000", "22 00 80 12"},
        {"JSR", "$128000", "20 00 80", 0, 0x128000},
        {"JSR.L", "$9000", "22 00 90 00"},
        {"JSR", "($1234,X)", "FC 34 12"},
        {"JSR", "($12,X)", "FC 12 00"},
        {"JSR", "($123456,X)", "FC 56 34", 108},
        {"JSR", "($1234)", "", 109},
        {"JSR", "UNDEF", "20 00 00", 104},
        {"JSR", "", "", 107},
    });
}

// A resolved target takes four bytes even in its own bank, but an unresolved one counts three. A
// forward reference therefore grows by one byte once its symbol is known, and the code behind it
// moves.
TEST(EncodeJsl, Forms) {
    ExpectCases({
        {"JSL", "$9000", "22 00 90 00"},
        {"JSL", "$12", "22 12 00 00"},
        {"JSL", "$128000", "22 00 80 12", 0, 0x128000},
        {"JSL.W", "$9000", "22 00 90 00"},  // ".W" on a form without absolute is ignored
        {"JSL.L", "$9000", "22 00 90 00"},
        {"JSL", "UNDEF", "20 00 00", 104},  // three bytes while undefined
        {"JSL", "$1000000", "20 00 00", 108},
        {"JSL", "($1234)", "", 109},
        {"JSL", "", "", 107},
    });
}

// The displacement is target minus (statement address + 2) and must lie in -128 to 127: $8081 -
// $8002 = $7F fits, $7F82 - $8002 = -$80 gives 80, and one step beyond either end is 106. Each
// failing row keeps two bytes with a zero displacement, so the statement's size does not depend on
// success.
TEST(EncodeBranch, DisplacementFromTheStatement) {
    ExpectCases({
        {"BRA", "$8002", "80 00"},
        {"BRA", "$8000", "80 FE"},
        {"BNE", "$8081", "D0 7F"},
        {"BNE", "$8082", "D0 00", 106},
        {"BEQ", "$7F82", "F0 80"},
        {"BEQ", "$7F81", "F0 00", 106},
        {"BCC", "$8010", "90 0E"},
        {"BCS", "$8010", "B0 0E"},
        {"BMI", "$8010", "30 0E"},
        {"BPL", "$8010", "10 0E"},
        {"BVC", "$8010", "50 0E"},
        {"BVS", "$8010", "70 0E"},
        {"BRA", "$128010", "80 0E", 0, 0x128000},
        {"BRA", "$8010", "80 00", 106, 0x128000},  // other bank: far away
        {"BRA.W", "$8002", "80 00"},
        {"BRA", "", "80 00", 107},
        {"BNE", "LATER", "D0 00", 104},
        {"BNE", "*2", "D0 00", 1},
        {"BRA", "$7FFFFFFF", "80 00", 106},
    });
}

TEST(EncodeBranch, AnonymousLabels) {
    EncoderContext ec;
    // The tables are indexed by the number of signs: one minus reads entry 1, two pluses read
    // entry 2.
    ec.ctx.symbols.MinusLabelTable[1] = 0x8000;
    ec.ctx.symbols.PlusLabelTable[2] = 0x8020;
    // Both cases share the context, since Encode resets the output but leaves the symbols. From
    // $8002 the base is $8004, so - gives $8000 - $8004 = -4, FC, and ++ gives $8020 - $8004 =
    // $1C.
    ExpectCase(ec, {"BRA", "-", "80 FC", 0, 0x8002});
    ExpectCase(ec, {"BNE", "++", "D0 1C", 0, 0x8002});
}

// The instruction is three bytes long, so the base is $8003 and the low byte comes first: $8000
// gives -3, FD FF. The limits are $10002 - $8003 = $7FFF and $3 - $8003 = -$8000.
TEST(EncodeBranchLong, DisplacementAfterTheInstruction) {
    ExpectCases({
        {"BRL", "$8003", "82 00 00"},
        {"BRL", "$8000", "82 FD FF"},
        {"BRL", "$10002", "82 FF 7F"},
        {"BRL", "$10003", "82 00 00", 106},
        {"BRL", "$3", "82 00 80"},
        {"BRL", "$2", "82 00 00", 106},
        {"BRL", "", "82 00 00", 107},
        {"BRL", "LATER", "82 00 00", 104},
        {"BRL", "$128003", "82 00 00", 0, 0x128000},
    });
}

// The banks go out in the order they are written, each from 0 to $FF. Every failing row still
// counts three bytes with both banks zero, even those with a missing operand or a missing second
// bank, where PEA would yield nothing.
TEST(EncodeBlockMove, DestinationBankFirst) {
    ExpectCases({
        {"MVN", "$7E,$00", "54 7E 00"},
        {"MVP", "$00,$7E", "44 00 7E"},
        {"MVN", "1,2", "54 01 02"},
        {"MVN", "$FF,$FF", "54 FF FF"},
        {"MVN", "$7E", "54 00 00", 109},
        {"MVN", "$100,$00", "54 00 00", 108},
        {"MVN", "$00,$100", "54 00 00", 108},
        {"MVN", "-1,$00", "54 00 00", 108},
        {"MVN", "UNDEF,$00", "54 00 00", 104},
        {"MVN", "$00,UNDEF", "54 00 00", 104},
        {"MVN", "$00,", "54 00 00", 1},
        {"MVP", "", "44 00 00", 107},
    });
}

TEST(EncodeBlockMove, SymbolsAsBanks) {
    EncoderContext ec;
    // Two different banks are used, so that swapped operands would show.
    ec.Define("DST", 0x7E);
    ec.Define("SRC", 0x7F);
    ExpectCase(ec, {"MVN", "DST,SRC", "54 7E 7F"});
}

// The operand is a 16-bit value, low byte first. $123456 is accepted from bank $12, where the bank
// is dropped, and fails from bank $00. With .L the failed statement counts four bytes.
TEST(EncodePea, Forms) {
    ExpectCases({
        {"PEA", "$1234", "F4 34 12"},
        {"PEA", "$12", "F4 12 00"},
        {"PEA.B", "$12", "F4 12 00"},
        {"PEA", "$123456", "F4 00 00", 108},
        {"PEA", "$123456", "F4 56 34", 0, 0x128000},
        {"PEA.L", "$1234", "F4 00 00 00", 108},
        {"PEA", "#$1234", "", 109},
        {"PEA", "($12)", "", 109},
        {"PEA", "UNDEF", "F4 00 00", 104},
        {"PEA", "", "", 107},
    });
}

// The pointer address is one byte. ($1234) reports 108 but keeps its low byte 34, whereas an
// undefined symbol leaves zero.
TEST(EncodePei, Forms) {
    ExpectCases({
        {"PEI", "($12)", "D4 12"},
        {"PEI", "($FF)", "D4 FF"},
        {"PEI", "($1234)", "D4 34", 108},
        {"PEI", "(UNDEF)", "D4 00", 104},
        {"PEI", "$12", "", 109},
        {"PEI", "[$12]", "", 109},
        {"PEI", "", "", 107},
    });
}

// The mask must fit 0 to $FF, so both #$130 and #-1 are out of range. A bare # is malformed yet
// keeps the two-byte size.
TEST(EncodeImmediateOnly, FlagMasks) {
    ExpectCases({
        {"REP", "#$30", "C2 30"},
        {"SEP", "#$20", "E2 20"},
        {"SEP", "#$FF", "E2 FF"},
        {"REP.W", "#$30", "C2 30"},  // a suffix does not widen the mask
        {"REP", "#$130", "C2 00", 108},
        {"REP", "#-1", "C2 00", 108},
        {"SEP", "#UNDEF", "E2 00", 104},
        {"SEP", "#", "E2 00", 1},
        {"REP", "$30", "", 109},
        {"REP", "", "", 107},
    });
}

// The value after # is written as it stands, low byte first, and a small one is padded: #$10 gives
// 10 00. The range is 0 to $FFFF, and .B does not shorten it.
TEST(EncodeImmediateOnly, PerTakesTwoBytes) {
    ExpectCases({
        {"PER", "#$10", "62 10 00"},
        {"PER", "#$1234", "62 34 12"},
        {"PER", "#$10000", "62 00 00", 108},
        {"PER", "#-2", "62 00 00", 108},
        {"PER", "#UNDEF", "62 00 00", 104},
        {"PER.B", "#$10", "62 10 00"},
        {"PER", "$10", "", 109},
        {"PER", "", "", 107},
    });
}

}  // namespace
