/*
 * Turns an operand's text into an addressing mode, a bare expression and finally operand bytes.
 * ClassifyOperand picks the mode, the strip functions cut away the text belonging to it, and the
 * size rules evaluate the rest. AnalyzeOperand does the first two steps ahead of time; ModeOf and
 * ExpressionOf use its result when the statement carries one and otherwise repeat the work. The
 * size rules expect an opcode in byte 0, write from byte 1 on and set byteCount;
 * EncodeSizedAddress also adjusts the opcode to the size it chooses.
 */
#include "encoder/operand.h"

#include <array>

#include "symbols/expression.h"

namespace koble {

namespace {

// The texts removed for each mode, first occurrence each, in this order.
struct StripEntry {
    AddressingMode mode;
    std::string_view first;
    std::string_view second;
};
// The second text is searched for in what the first removal left: "(12),Y" becomes "12),Y" and
// then "12". Modes without an entry keep their operand whole, which is why EncodeImmediate still
// finds the "#".
constexpr StripEntry kStripTable[] = {
    {ModeAddressX, ",X", {}},           {ModeAddressY, ",Y", {}},     {ModeStackRelative, ",S", {}},
    {ModeIndirect, "(", ")"},           {ModeIndirectX, "(", ",X)"},  {ModeIndirectY, "(", "),Y"},
    {ModeStackIndirectY, "(", ",S),Y"}, {ModeIndirectLong, "[", "]"}, {ModeIndirectLongY, "[", "],Y"},
};

void RemoveFirst(SourceText& text, std::string_view part) {
    if (part.empty()) return;
    std::size_t at = text.find(part);
    if (at == SourceText::npos) return;
    // The tail is copied out before the assign, which cuts it off the text.
    SourceText rest(text.view().substr(at + part.size()));
    text.assign(text.view().substr(0, at));
    text.append(rest);
}

struct SuffixEntry {
    std::string_view text;
    SizeSuffix suffix;
};
constexpr SuffixEntry kSuffixTable[] = {
    {".B", SizeSuffix::SuffixB},
    {".W", SizeSuffix::SuffixW},
    {".L", SizeSuffix::SuffixL},
    {".V", SizeSuffix::SuffixV},
};

// A negative value is outside every range, so -1 is not taken as 0xFF.
bool InRange(std::int32_t value, std::int32_t high) { return value >= 0 && value <= high; }

// Shifting the unsigned form gives a negative value its two's complement bytes. For 0x123456 a
// shift of 8 gives 0x34.
std::uint8_t ByteOf(std::int32_t value, int shift) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) >> shift) & 0xFFu);
}

std::uint8_t Bank(std::int32_t value) { return ByteOf(value, 16); }

// The operand bytes a rule may write start out 0, so a failed rule never
// leaves bytes of an earlier statement behind.
void ClearOperandBytes(RuleInput in, int count) {
    for (int i = 1; i <= count; ++i) in.Output().StatementBytes[static_cast<std::size_t>(i)] = 0;
}

// Low byte first: 0x1234 with a count of 2 puts 0x34 in byte 1 and 0x12 in byte 2. Byte 0, the
// opcode, is not touched.
void WriteOperandBytes(RuleInput in, std::int32_t value, int count) {
    for (int i = 0; i < count; ++i) in.Output().StatementBytes[static_cast<std::size_t>(i) + 1] = ByteOf(value, 8 * i);
}

// The characters ClassifyOperand stops at: brackets and the comma.
constexpr std::array<bool, 256> ModeMarks() {
    std::array<bool, 256> marks{};
    for (unsigned char c : std::string_view("()[],")) marks[c] = true;
    return marks;
}
constexpr std::array<bool, 256> kModeMark = ModeMarks();

}  // namespace

// An index letter counts only as a capital directly after its comma; a space between them leaves
// just the comma noted. The scan collects flags without deciding, so the precedence lies wholly in
// the order of the tests after it.
AddressingMode ClassifyOperand(std::string_view operand) {
    if (!operand.empty() && operand.front() == '#') return ModeImmediate;
    // Without brackets and commas no rule but the plain address applies.
    // One scan notes every text the rules look for anywhere in the operand.
    bool open = false, close = false, openSquare = false, closeSquare = false, comma = false;
    bool commaX = false, commaY = false, commaS = false, commaXClose = false, commaSCloseY = false;
    bool closeCommaY = false, squareCommaY = false;
    const std::size_t n = operand.size();
    // Reading past the end gives a NUL, which matches none of the texts, so the look-ahead of up
    // to four characters needs no length checks.
    auto at = [&](std::size_t i) { return i < n ? operand[i] : '\0'; };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = operand[i];
        // Letters, digits and operators are passed over at once.
        if (!kModeMark[static_cast<unsigned char>(c)]) continue;
        switch (c) {
            case '(':
                open = true;
                break;
            case ')':
                close = true;
                if (at(i + 1) == ',' && at(i + 2) == 'Y') closeCommaY = true;
                break;
            case '[':
                openSquare = true;
                break;
            case ']':
                closeSquare = true;
                if (at(i + 1) == ',' && at(i + 2) == 'Y') squareCommaY = true;
                break;
            case ',':
                comma = true;
                switch (at(i + 1)) {
                    case 'X':
                        commaX = true;
                        if (at(i + 2) == ')') commaXClose = true;
                        break;
                    case 'Y':
                        commaY = true;
                        break;
                    case 'S':
                        commaS = true;
                        if (at(i + 2) == ')' && at(i + 3) == ',' && at(i + 4) == 'Y') commaSCloseY = true;
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
    if (open && close) {
        // This has to come first: "(12,S),Y" also sets closeCommaY and would otherwise pass for
        // ModeIndirectY.
        if (commaSCloseY) return ModeStackIndirectY;
        if (commaXClose) return ModeIndirectX;
        if (closeCommaY) return ModeIndirectY;
        if (!comma) return ModeIndirect;
        // Reached when there is a comma but no known index text, as in "(12),X".
        return ModeIllegal;
    }
    if (openSquare && closeSquare) {
        if (commaS || commaX) return ModeIllegal;
        if (squareCommaY) return ModeIndirectLongY;
        // A ",Y" that does not directly follow the "]" is refused, so "[12,Y]" is illegal while
        // "[12],Y" was accepted above.
        if (!commaY) return ModeIndirectLong;
        return ModeIllegal;
    }
    // An operand with only one bracket of a pair also gets here and is judged by its commas alone.
    if (commaX) return ModeAddressX;
    if (commaY) return ModeAddressY;
    if (commaS) return ModeStackRelative;
    if (!comma) return ModeAddress;
    return ModeIllegal;
}

void StripModeText(SourceText& operand, AddressingMode mode) {
    for (const StripEntry& entry : kStripTable) {
        if (entry.mode != mode) continue;
        RemoveFirst(operand, entry.first);
        RemoveFirst(operand, entry.second);
        return;
    }
}

// The result points into operand or into scratch, so both must outlive it.
std::string_view StripModeView(std::string_view operand, AddressingMode mode, SourceText& scratch) {
    for (const StripEntry& entry : kStripTable) {
        if (entry.mode != mode) continue;
        // Texts removed at either end leave a part of the operand itself.
        std::string_view v = operand;
        for (std::string_view part : {entry.first, entry.second}) {
            if (part.empty()) continue;
            std::size_t at = v.find(part);
            if (at == std::string_view::npos) continue;
            if (at == 0) {
                v.remove_prefix(part.size());
            } else if (at + part.size() == v.size()) {
                v.remove_suffix(part.size());
            } else {
                // The text stands in the middle, as the ")" of "(12)+1", and no single view can
                // leave it out. The copy restarts from the whole operand because StripModeText
                // removes both texts itself.
                scratch = operand;
                StripModeText(scratch, mode);
                return scratch.view();
            }
        }
        return v;
    }
    return operand;
}

OperandForm AnalyzeOperand(std::string_view operand) {
    OperandForm form;
    const AddressingMode mode = ClassifyOperand(operand);
    form.mode = static_cast<std::int8_t>(mode);
    SourceText scratch;
    const std::string_view expression = StripModeView(operand, mode, scratch);
    // Tells whether the view lies within the operand or in the local scratch, which is gone after
    // the return. In the latter case inPlace is not set here and ExpressionOf strips again.
    // Offsets are kept instead of a pointer: "(12),Y" gives start 1 and length 2.
    if (expression.data() >= operand.data() &&
        expression.data() + expression.size() <= operand.data() + operand.size()) {
        form.inPlace = true;
        form.start = static_cast<std::uint8_t>(expression.data() - operand.data());
        form.length = static_cast<std::uint8_t>(expression.size());
    }
    return form;
}

AddressingMode ModeOf(const Statement& stmt) {
    // A negative mode means the operand has not been analysed. ModeIllegal is 0 and so counts as a
    // finished result.
    if (stmt.operandForm.mode >= 0) return static_cast<AddressingMode>(stmt.operandForm.mode);
    return ClassifyOperand(stmt.operand);
}

std::string_view ExpressionOf(const Statement& stmt, AddressingMode mode, SourceText& scratch) {
    const OperandForm& form = stmt.operandForm;
    // The stored range fits only the mode it was made for; a different mode is stripped afresh.
    if (form.mode == static_cast<std::int8_t>(mode) && form.inPlace)
        return stmt.operand.view().substr(form.start, form.length);
    return StripModeView(stmt.operand.view(), mode, scratch);
}

// The whole remainder must match: "LDA.W" gives SuffixW, but "LDA.WX" gives SuffixNone.
SizeSuffix ReadSizeSuffix(std::string_view mnemonic) {
    std::string_view rest = mnemonic.size() > 3 ? mnemonic.substr(3) : std::string_view{};
    for (const SuffixEntry& entry : kSuffixTable)
        if (rest == entry.text) return entry.suffix;
    return SizeSuffix::SuffixNone;
}

int EncodeImmediate(RuleInput in, std::string_view mnemonic, std::string_view operand) {
    SizeSuffix suffix = ReadSizeSuffix(mnemonic);
    bool sixteenBit = suffix == SizeSuffix::SuffixW || suffix == SizeSuffix::SuffixL || suffix == SizeSuffix::SuffixV;
    std::int32_t& byteCount = in.Output().byteCount;
    ClearOperandBytes(in, 2);
    // Drops the first character without looking at it; the caller has to pass an operand that
    // begins with "#".
    std::string_view expression = operand.empty() ? operand : operand.substr(1);
    std::int32_t value = 0;
    int code = EvaluateExpression(in, expression, value);
    if (code == 0) {
        if (sixteenBit) {
            if (InRange(value, 0xFFFF)) {
                WriteOperandBytes(in, value, 2);
                byteCount = 3;
                return 0;
            }
        } else if (InRange(value, 0xFF)) {
            WriteOperandBytes(in, value, 1);
            byteCount = 2;
            return 0;
        } else if (InRange(value, 0xFFFF)) {
            WriteOperandBytes(in, value, 2);
            byteCount = 3;
            return 0;
        }
        code = ErrorCode::OperandOutOfRange;
    }
    // A failed operand still gets a length, and it depends on the suffix alone because there is no
    // usable value.
    byteCount = sixteenBit ? 3 : 2;
    return code;
}

int EncodeSizedAddress(RuleInput in, std::string_view mnemonic, std::string_view expression) {
    const SizeExclusions& ex = in.FormExclusions();
    std::uint8_t& opcode = in.Output().StatementBytes[0];
    std::int32_t& byteCount = in.Output().byteCount;

    // A suffix for a size the form excludes means nothing, also for the
    // byteCount after a failure.
    SizeSuffix suffix = ReadSizeSuffix(mnemonic);
    if ((suffix == SizeSuffix::SuffixB && ex.NoDirectPage) || (suffix == SizeSuffix::SuffixW && ex.NoAbsolute) ||
        suffix == SizeSuffix::SuffixV)
        suffix = SizeSuffix::SuffixNone;

    byteCount = 3;
    ClearOperandBytes(in, 3);
    std::int32_t value = 0;
    int code = EvaluateExpression(in, expression, value);
    if (code == 0) {
        switch (suffix) {
            case SizeSuffix::SuffixL:
                byteCount = 4;
                // A ".L" on a form that excludes long is not dropped as ".B" and ".W" are; it ends
                // in OperandOutOfRange with a byteCount of 4.
                if (InRange(value, 0xFFFFFF) && !ex.NoLong) {
                    opcode = static_cast<std::uint8_t>(opcode + 0x02);
                    WriteOperandBytes(in, value, 3);
                    return 0;
                }
                break;
            case SizeSuffix::SuffixW:
                byteCount = 3;
                if (InRange(value, 0xFFFF)) {
                    WriteOperandBytes(in, value, 2);
                    return 0;
                }
                break;
            case SizeSuffix::SuffixB:
                byteCount = 2;
                // The opcode moves before the range test, so a value that is too large leaves the
                // direct-page opcode in byte 0. From 0xAD this gives 0xA5.
                opcode = static_cast<std::uint8_t>(opcode - 0x08);
                if (InRange(value, 0xFF)) {
                    WriteOperandBytes(in, value, 1);
                    return 0;
                }
                break;
            default:
                // Without a usable suffix the sizes are tried from the shortest up, and the first
                // that holds the value and is not excluded wins.
                if (InRange(value, 0xFF) && !ex.NoDirectPage) {
                    byteCount = 2;
                    opcode = static_cast<std::uint8_t>(opcode - 0x08);
                    WriteOperandBytes(in, value, 1);
                    return 0;
                }
                // A larger address also fits two bytes when its bank is that of the
                // LocationCounter. At 0x028000 the address 0x021234 is written as 0x34 0x12; from
                // another bank it needs the long form.
                if ((InRange(value, 0xFFFF) || Bank(value) == Bank(in.LocationCounter())) && !ex.NoAbsolute) {
                    byteCount = 3;
                    WriteOperandBytes(in, value, 2);
                    return 0;
                }
                if (InRange(value, 0xFFFFFF) && !ex.NoLong) {
                    byteCount = 4;
                    opcode = static_cast<std::uint8_t>(opcode + 0x02);
                    WriteOperandBytes(in, value, 3);
                    return 0;
                }
                break;
        }
        code = ErrorCode::OperandOutOfRange;
    }
    // Sets the length again for the failures, since a failed evaluation never reached the switch
    // above. It follows the suffix: 4 for ".L", 2 for ".B", otherwise 3.
    switch (suffix) {
        case SizeSuffix::SuffixL:
            byteCount = 4;
            break;
        case SizeSuffix::SuffixB:
            byteCount = 2;
            break;
        default:
            byteCount = 3;
            break;
    }
    return code;
}

int EncodeIndirectAddress(RuleInput in, std::string_view /*mnemonic*/, std::string_view expression) {
    const SizeExclusions& ex = in.FormExclusions();
    std::int32_t& byteCount = in.Output().byteCount;
    byteCount = 2;
    ClearOperandBytes(in, 2);
    std::int32_t value = 0;
    int code = EvaluateExpression(in, expression, value);
    if (code != 0) return code;
    // Both bytes are written before the size is known; byteCount decides how many of them count. A
    // value of 0x12 leaves byte 2 at 0 with a count of 2, or a count of 3 when the direct page is
    // excluded. A value out of range leaves its low 16 bits here and a count of 2.
    WriteOperandBytes(in, value, 2);
    if (InRange(value, 0xFF) && !ex.NoDirectPage) return 0;
    if (InRange(value, 0xFFFF) && !ex.NoAbsolute) {
        byteCount = 3;
        return 0;
    }
    return ErrorCode::OperandOutOfRange;
}

}  // namespace koble
