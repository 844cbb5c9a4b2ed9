// The copy-free stripping must give the text that StripModeText gives.
#include <gtest/gtest.h>

#include "encoder/operand.h"

namespace {

TEST(StripModeView, SameAsStripModeText) {
    const char* operands[] = {"$12,X", "LABEL,Y", "3,S",     "($12)",  "($12,X)",   "($12),Y", "($05,S),Y",
                              "[$12]", "[$12],Y", "(2+3)*4", "A,XB,X", "(A+(B),X)", "((1)),Y", ",X",
                              "(",     "[]",      "X,Y,X",   "$1234",  "#$12",      ""};
    const koble::AddressingMode modes[] = {
        koble::ModeAddressX,      koble::ModeAddressY,  koble::ModeStackRelative,  koble::ModeIndirect,
        koble::ModeIndirectX,     koble::ModeIndirectY, koble::ModeStackIndirectY, koble::ModeIndirectLong,
        koble::ModeIndirectLongY, koble::ModeAddress,   koble::ModeImmediate,      koble::ModeIllegal,
    };
    for (const char* operand : operands)
        for (koble::AddressingMode mode : modes) {
            koble::SourceText expected(operand);
            koble::StripModeText(expected, mode);
            koble::SourceText scratch;
            EXPECT_EQ(koble::StripModeView(operand, mode, scratch), expected.view())
                << operand << " mode " << static_cast<int>(mode);
        }
}

}  // namespace
