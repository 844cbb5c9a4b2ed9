// Whole runs of the assembler: every instruction row in every form, in bank
// $00 and (inside a BASE block) in bank $12, with forward references, and the
// encoder's error codes as the ErrorListing words them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/mnemonic_table.h"
#include "koble_test_support.h"
#include "opcode_map.h"

namespace {

using koble_test::Assemble;
using koble_test::Lines;
using koble_test::TempDir;

// One source line. "@" in label and statement stands for the section's label
// prefix. bank12 is empty when the bytes are the same in both banks.
struct Line {
    std::string label;
    std::string statement;
    // Also the expected bytes in bank $12 when bank12 is empty. The rows of Bank12Lines leave it
    // empty instead, because they are placed in the second section alone.
    std::string bank0;
    std::string bank12;
    bool forward = false;  // refers to a constant defined at the end of the source
};

std::string Hex(unsigned byte) {
    // Two digits and the terminator always fit, because the value is masked to one byte before
    // printing.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", byte & 0xFFu);
    return buf;
}

std::string Replace(std::string text, const std::string& prefix) {
    // The search resumes behind the inserted prefix, so the inserted text is not scanned again. In
    // BCS @2+2 with prefix L0_, the sign at index 4 is replaced and the search goes on at index 7.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + prefix.size()))
        text.replace(at, 1, prefix);
    return text;
}

// Both tests use this list. Its branches aim at their own labels and its other operands are
// constants, so the expected bytes depend on the bank and not on the address, and a line may be
// added without recomputing the others.
std::vector<Line> CommonLines() {
    std::vector<Line> lines;
    auto add = [&](std::string statement, std::string bank0, std::string bank12 = "", bool forward = false) {
        lines.push_back({"", std::move(statement), std::move(bank0), std::move(bank12), forward});
    };
    // Takes no second byte string: a displacement from a statement to itself is the same in either
    // bank.
    auto labelled = [&](std::string label, std::string statement, std::string bank0) {
        lines.push_back({std::move(label), std::move(statement), std::move(bank0), "", false});
    };

    // Class 0: one byte each.
    const char* implied[][2] = {
        {"BRK", "00"}, {"CLC", "18"}, {"CLD", "D8"}, {"CLI", "58"}, {"CLV", "B8"}, {"DEX", "CA"}, {"DEY", "88"},
        {"INX", "E8"}, {"INY", "C8"}, {"NOP", "EA"}, {"PHA", "48"}, {"PHB", "8B"}, {"PHD", "0B"}, {"PHK", "4B"},
        {"PHP", "08"}, {"PHX", "DA"}, {"PHY", "5A"}, {"PLA", "68"}, {"PLB", "AB"}, {"PLD", "2B"}, {"PLP", "28"},
        {"PLX", "FA"}, {"PLY", "7A"}, {"RTI", "40"}, {"RTL", "6B"}, {"RTS", "60"}, {"SEC", "38"}, {"SED", "F8"},
        {"SEI", "78"}, {"STP", "DB"}, {"SWA", "EB"}, {"TAD", "5B"}, {"TAS", "1B"}, {"TAX", "AA"}, {"TAY", "A8"},
        {"TCD", "5B"}, {"TCS", "1B"}, {"TDA", "7B"}, {"TDC", "7B"}, {"TSA", "3B"}, {"TSC", "3B"}, {"TSX", "BA"},
        {"TXA", "8A"}, {"TXS", "9A"}, {"TXY", "9B"}, {"TYA", "98"}, {"TYX", "BB"}, {"WAI", "CB"}, {"XBA", "EB"},
        {"XCE", "FB"},
    };
    // Mnemonics that share an opcode, such as SWA and XBA with EB, are all listed, since the row
    // test below looks up each word.
    for (const auto& row : implied) add(row[0], row[1]);

    // Class 1: the whole opcode map; long addresses in bank $12 are absolute there.
    for (const encoder_test::OpcodeRow& row : encoder_test::kOpcodeMap) {
        for (int i = 0; i < 15; ++i) {
            // A zero entry is a form the mnemonic does not have; it would be an error and spoil
            // the clean run this list is meant for.
            if (row.opcodes[i] == 0) continue;
            std::string statement = std::string(row.mnemonic) + " " + encoder_test::kColumns[i].operand;
            std::string bytes = Hex(row.opcodes[i]) + " " + encoder_test::kColumns[i].operandBytes;
            std::string bank12;
            // The operand of this column lies in bank $12, so there the bank byte falls away and
            // the absolute opcode is used: AF 56 34 12 for LDA becomes AD 56 34. The next line
            // does the same for the form with X.
            if (i == encoder_test::kColumnLong) bank12 = Hex(row.opcodes[encoder_test::kColumnAbsolute]) + " 56 34";
            if (i == encoder_test::kColumnLongX) bank12 = Hex(row.opcodes[encoder_test::kColumnAbsoluteX]) + " 56 34";
            add(statement, bytes, bank12);
        }
    }
    add("LDA.W $12", "AD 12 00");
    add("LDA.L $12", "AF 12 00 00");
    add("LDA.B $12", "A5 12");
    add("LDA.W #$12", "A9 12 00");
    // For an immediate, .L gives the same two data bytes as .W and .V.
    add("LDA.L #$12", "A9 12 00");
    add("LDA.V #$12", "A9 12 00");
    // On an immediate, .B does not limit the size: the value needs two bytes and gets them without
    // an error.
    add("LDA.B #$1234", "A9 34 12");
    add("LDA.B $12,Y", "B9 12 00");
    add("STA.L $12,X", "9F 12 00 00");
    // Bank $7E is the bank of neither section, so this line stays long in both.
    add("LDA $7E1234", "AF 34 12 7E");
    // The leading parenthesis selects the indirect opcode D2, and the operand byte is $0E, the 14
    // that 2 + 3 * 4 gives.
    add("CMP (2+3)*4", "D2 0E");

    // Class 2.
    add("STX $12", "86 12");
    add("STX $1234", "8E 34 12");
    add("STX $12,Y", "96 12");
    add("STX.W $12", "8E 12 00");
    // With Y there is no absolute form to widen to, so .W leaves two bytes.
    add("STX.W $12,Y", "96 12");
    add("STY $12", "84 12");
    add("STY $1234", "8C 34 12");
    add("STY $12,X", "94 12");

    // Classes 3 and 4.
    const char* readModifyWrite[][7] = {
        {"ASL", "0A", "06", "0E", "16", "1E"}, {"LSR", "4A", "46", "4E", "56", "5E"},
        {"ROL", "2A", "26", "2E", "36", "3E"}, {"ROR", "6A", "66", "6E", "76", "7E"},
        {"DEC", "3A", "C6", "CE", "D6", "DE"}, {"INC", "1A", "E6", "EE", "F6", "FE"},
    };
    // Behind the mnemonic stand the opcodes for the accumulator, direct page, absolute, direct
    // page with X and absolute with X; the indices below rely on that order.
    for (const auto& row : readModifyWrite) {
        std::string m = row[0];
        add(m, row[1]);
        add(m + " A", row[1]);
        add(m + " $12", std::string(row[2]) + " 12");
        add(m + " $1234", std::string(row[3]) + " 34 12");
        add(m + " $12,X", std::string(row[4]) + " 12");
        add(m + " $1234,X", std::string(row[5]) + " 34 12");
    }
    add("INC.W", "1A");
    add("ROR.W $12", "6E 12 00");

    // Classes 5 and 6.
    add("CPX #$12", "E0 12");
    add("CPX #$1234", "E0 34 12");
    add("CPX.W #$12", "E0 12 00");
    add("CPX $12", "E4 12");
    add("CPX $1234", "EC 34 12");
    add("CPY #$12", "C0 12");
    add("CPY #$1234", "C0 34 12");
    add("CPY $12", "C4 12");
    add("CPY $1234", "CC 34 12");
    add("LDX #$12", "A2 12");
    add("LDX #$1234", "A2 34 12");
    add("LDX $12", "A6 12");
    add("LDX $1234", "AE 34 12");
    add("LDX $12,Y", "B6 12");
    add("LDX $1234,Y", "BE 34 12");
    add("LDY #$12", "A0 12");
    add("LDY #$1234", "A0 34 12");
    add("LDY $12", "A4 12");
    add("LDY $1234", "AC 34 12");
    add("LDY $12,X", "B4 12");
    add("LDY $1234,X", "BC 34 12");

    // Classes 7 to 10: jumps and calls.
    add("JMP $9000", "4C 00 90");
    // The one target in bank $12 is far from the first section and near in the second, so both
    // byte strings are needed. JSR behaves alike, while JML and JSL stay long and need one.
    add("JMP $128000", "5C 00 80 12", "4C 00 80");
    add("JMP $7E8000", "5C 00 80 7E");
    add("JMP.L $9000", "5C 00 90 00");
    add("JMP ($1234)", "6C 34 12");
    add("JMP ($12)", "6C 12 00");
    add("JMP ($1234,X)", "7C 34 12");
    add("JML $123456", "5C 56 34 12");
    add("JML $1234", "5C 34 12 00");
    add("JML ($1234)", "DC 34 12");
    add("JSR $9000", "20 00 90");
    add("JSR $128000", "22 00 80 12", "20 00 80");
    add("JSR.L $9000", "22 00 90 00");
    add("JSR ($1234,X)", "FC 34 12");
    add("JSL $9000", "22 00 90 00");
    add("JSL $128000", "22 00 80 12");

    // Class 11.
    add("BIT #$12", "89 12");
    add("BIT #$1234", "89 34 12");
    add("BIT $12", "24 12");
    add("BIT $1234", "2C 34 12");
    add("BIT $12,X", "34 12");
    add("BIT $1234,X", "3C 34 12");

    // Classes 12 and 13: targets relative to a label on the branch itself.
    labelled("@1", "BCC @1", "90 FE");
    labelled("@2", "BCS @2+2", "B0 00");
    // The upper limit: $81 - 2 = $7F. The next line holds the lower one, -$7E - 2 = -$80.
    labelled("@3", "BEQ @3+$81", "F0 7F");
    labelled("@4", "BMI @4-$7E", "30 80");
    labelled("@5", "BNE @5+$10", "D0 0E");
    labelled("@6", "BPL @6", "10 FE");
    labelled("@7", "BRA @7+2", "80 00");
    labelled("@8", "BVC @8+$12", "50 10");
    labelled("@9", "BVS @9-$10", "70 EE");
    // The long branch has three bytes, so a jump to itself is -3, FD FF. The two lines after it
    // reach the limits: $8002 - 3 = $7FFF and -$7FFD - 3 = -$8000.
    labelled("@A", "BRL @A", "82 FD FF");
    labelled("@B", "BRL @B+$8002", "82 FF 7F");
    labelled("@C", "BRL @C-$7FFD", "82 00 80");

    // Classes 14 to 17.
    add("MVN $7E,$00", "54 7E 00");
    add("MVP $00,$7E", "44 00 7E");
    add("PEA $1234", "F4 34 12");
    add("PEA $12", "F4 12 00");
    add("PEI ($12)", "D4 12");
    add("PER #$10", "62 10 00");
    add("PER #$1234", "62 34 12");
    add("REP #$30", "C2 30");
    add("SEP #$20", "E2 20");

    // Classes 18 and 19.
    add("STZ $12", "64 12");
    add("STZ $1234", "9C 34 12");
    add("STZ $12,X", "74 12");
    add("STZ $1234,X", "9E 34 12");
    add("TRB $12", "14 12");
    add("TRB $1234", "1C 34 12");
    add("TSB $12", "04 12");
    add("TSB $1234", "0C 34 12");

    // Forward references: pass 1 counts by the rules for an unknown value.
    add("JMP FWD16", "4C 34 12", "", true);
    add("LDA FWDZP", "A5 12", "", true);  // 3 bytes in pass 1, 2 from pass 2 on
    // Counts four bytes in pass 1 already, so unlike JSL it does not move the code behind it.
    add("JML FWDFAR", "5C 56 34 12", "", true);
    add("JSL FWD16", "22 34 12 00", "", true);  // 3 bytes in pass 1, 4 from pass 2 on
    add("LDA #FWDZP", "A9 12", "", true);
    add("LDA.W #FWDZP", "A9 12 00", "", true);
    add("MVN FWDZP,FWDZP", "54 12 12", "", true);
    add("STZ FWDZP", "64 12", "", true);
    add("PEI (FWDZP)", "D4 12", "", true);
    add("LDA (FWDZP),Y", "B1 12", "", true);
    // Three bytes in pass 1. In the first section it grows to four once the bank is known; in the
    // second the bank matches and it stays at three.
    add("LDA FWDFAR", "AF 56 34 12", "AD 56 34", true);
    return lines;
}

// Forms that place a bank-$12 address only while the statement is in bank $12.
std::vector<Line> Bank12Lines() {
    // From bank $00 the forms other than JML would fail with 108, as they have no long opcode to
    // fall back on. JML $128000 is here to show that it stays long in its own bank.
    return {
        {"", "TSB $123456", "", "0C 56 34"},   {"", "STX $123456", "", "8E 56 34"},
        {"", "PEA $123456", "", "F4 56 34"},   {"", "LDA $123456,Y", "", "B9 56 34"},
        {"", "LDX $123456,Y", "", "BE 56 34"}, {"", "JML $128000", "", "5C 00 80 12"},
    };
}

struct Section {
    // Put in place of the @ signs, so that the same lines can define their labels once in each
    // section.
    std::string prefix;
    bool bank12;
    std::vector<Line> lines;
};

std::string SourceLine(const std::string& label, const std::string& statement) {
    std::string text = label;
    // Pads to eight columns, or by one blank after a longer label, so label and statement never
    // touch. An empty label gives eight blanks, which keeps the statement out of the first column.
    text.resize(text.size() < 8 ? 8 : text.size() + 1, ' ');
    return text + statement;
}

// Guards the list itself: a row of the mnemonic table that no line uses is named here, where the
// two-bank test would pass without noticing.
TEST(EncoderEndToEnd, TheSourceUsesEveryInstructionRow) {
    bool used[95] = {};
    for (const Line& l : CommonLines()) {
        // A statement without operand has no space; find then returns npos and substr takes the
        // whole text. A suffix stays on the word, as the lookup accepts it.
        std::string word = l.statement.substr(0, l.statement.find(' '));
        koble::LookupResult found = koble::MnemonicLookup(word);
        // Both checks must stop the test, because the row is used as an index into the array of 95
        // next.
        ASSERT_GE(found.row, 0) << word;
        ASSERT_LT(found.row, 95) << word;
        used[found.row] = true;
    }
    for (int row = 0; row < 95; ++row) EXPECT_TRUE(used[row]) << koble::MnemonicTable[row].word;
}

// Builds one source and, beside it, the bytes and pass 1 errors expected for each line, assembles
// it once, then walks the binary in source order.
TEST(EncoderEndToEnd, EveryRowInEveryFormInTwoBanks) {
    std::vector<Section> sections = {{"L0_", false, CommonLines()}, {"LC_", true, CommonLines()}};
    for (Line& l : Bank12Lines()) sections[1].lines.push_back(l);

    std::string source = SourceLine("", "ORG $8000") + "\n";
    // Counts the ORG line. Each line added below must raise this number, or all later expected
    // error lines are off by one.
    int lineNumber = 1;
    std::vector<std::string> expectedPass1;
    struct Expected {
        int lineNumber;
        std::string text;
        std::string bytes;
    };
    std::vector<Expected> expected;
    for (const Section& section : sections) {
        if (section.bank12) {
            // The block changes the bank in which statements are assembled; its bytes still follow
            // directly on those of the first section in the binary, as the walk below requires.
            source += SourceLine("", "BASE $128000") + "\n";
            ++lineNumber;
        }
        for (const Line& l : section.lines) {
            std::string text = SourceLine(Replace(l.label, section.prefix), Replace(l.statement, section.prefix));
            source += text + "\n";
            ++lineNumber;
            std::string bytes = section.bank12 && !l.bank12.empty() ? l.bank12 : l.bank0;
            expected.push_back({lineNumber, text, bytes});
            if (l.forward) {
                std::string n = std::to_string(lineNumber);
                // The line number appears twice in the message, and in this source both are equal.
                expectedPass1.push_back("Error in " + n + ".1/" + n + ": Symbol does not exist, forward reference?");
            }
        }
        if (section.bank12) {
            source += SourceLine("", "END") + "\n";
            ++lineNumber;
        }
    }
    // The constants must come last. Defined earlier, they would be known in pass 1, and neither
    // the expected errors nor the size changes would occur. They emit no bytes, and no expectation
    // refers to their lines, so lineNumber is left alone.
    source += SourceLine("FWD16", "= $1234") + "\n";
    source += SourceLine("FWDZP", "= $12") + "\n";
    source += SourceLine("FWDFAR", "= $123456") + "\n";

    TempDir dir;
    koble_test::RunResult run = Assemble(dir, source);
    // The forward references reported in pass 1 do not change the exit status.
    ASSERT_EQ(run.status, 0) << run.console;
    std::vector<std::uint8_t> bin = dir.ReadBytes("test.bin");

    std::size_t at = 0;
    for (const Expected& e : expected) {
        std::vector<std::uint8_t> want = koble_test::Bytes(e.bytes);
        // Stops before the loop below could read past the end of a binary that is too short.
        ASSERT_LE(at + want.size(), bin.size()) << "line " << e.lineNumber << ": " << e.text;
        std::string got;
        for (std::size_t i = 0; i < want.size(); ++i) got.append(i ? " " : "").append(Hex(bin[at + i]));
        EXPECT_EQ(got, e.bytes) << "line " << e.lineNumber << ": " << e.text;
        // Advances by the expected size. A wrong byte thus leaves the following lines aligned, but
        // a wrong length shifts them all, so the first mismatch is the one to look at.
        at += want.size();
    }
    // Nothing may follow the last statement.
    EXPECT_EQ(at, bin.size());

    // Only the forward references are reported, and only in pass 1.
    std::vector<std::string> errLines = Lines(dir.Read("test.err"));
    // Indexed by pass number 1 to 3; entry 0 stays empty.
    std::vector<std::string> reported[4];
    int pass = 0;
    for (const std::string& line : errLines) {
        // Errors belong to the latest pass heading above them. The pass is the single digit after
        // the word, and the range check on the next line keeps any other character from becoming
        // an index.
        if (line.rfind("Pass ", 0) == 0) pass = line[5] - '0';
        if (line.rfind("Error in ", 0) == 0 && pass >= 1 && pass <= 3) reported[pass].push_back(line);
    }
    EXPECT_EQ(reported[1], expectedPass1);
    EXPECT_TRUE(reported[2].empty());
    EXPECT_TRUE(reported[3].empty());
    // The final count leaves out the errors of pass 1 that were resolved later.
    EXPECT_NE(dir.Read("test.err").find("Errors=0"), std::string::npos);
}

TEST(EncoderEndToEnd, ErrorCodesWithTheirMessagesAndByteCounts) {
    // The DSB sizes put each BRA at the edge of its range. BACK1 in pass 1: 1 + 3 + 122 = 126
    // bytes back, plus the branch's own 2, is -128; JSL then grows and it is -129. BACK2 goes the
    // other way, from 1 + 3 + 123 + 2 = 129 to 128 as LDA shrinks. BACK3 has 1 + 4 + 122 + 2 = 129
    // in every pass.
    const char* source =
        "        ORG $8000\n"      // 1
        "        LDA UNDEFINED\n"  // 2  104
        "        LDA *2\n"         // 3  malformed
        "E1      BNE E1+$82\n"     // 4  106
        "        LDA\n"            // 5  107
        "        LDA #$10000\n"    // 6  108
        "        LDA [$12,X]\n"    // 7  109
        "        BRA\n"            // 8  107, still two bytes
        "        JML UNDEFINED\n"  // 9  104, four bytes
        "        MVN $100,$00\n"   // 10 108
        "        LDA.B $1234\n"    // 11 108, two bytes
        "        LDA.L $1234,Y\n"  // 12 108, four bytes
        "        PEI $12\n"        // 13 109
        "        REP #$130\n"      // 14 108
        "BACK1   NOP\n"            // 15
        "        JSL FWDA\n"       // 16 3 bytes in pass 1, then 4
        "        DSB 122\n"        // 17
        "        BRA BACK1\n"      // 18 -128 in pass 1, -129 later
        "BACK2   NOP\n"            // 19
        "        LDA FWDB\n"       // 20 3 bytes in pass 1, then 2
        "        DSB 123\n"        // 21
        "        BRA BACK2\n"      // 22 -129 in pass 1, -128 later
        "BACK3   NOP\n"            // 23
        "        JML FWDC\n"       // 24 4 bytes in every pass
        "        DSB 122\n"        // 25
        "        BRA BACK3\n"      // 26 -129 in every pass
        "FWDA    = $1234\n"        // 27
        "FWDB    = $12\n"          // 28
        "FWDC    = $123456\n";     // 29

    TempDir dir;
    koble_test::RunResult run = Assemble(dir, source);
    // The status is 0 even though errors remain in the last pass, so the listing has to show them.
    ASSERT_EQ(run.status, 0) << run.console;

    std::vector<std::string> errLines = Lines(dir.Read("test.err"));
    std::vector<std::string> reported[4];
    int pass = 0;
    for (const std::string& line : errLines) {
        if (line.rfind("Pass ", 0) == 0) pass = line[5] - '0';
        if (line.rfind("Error in ", 0) == 0 && pass >= 1 && pass <= 3) reported[pass].push_back(line);
    }
    const std::vector<std::string> pass1 = {
        "Error in 2.1/2: Symbol does not exist, forward reference?",
        "Error in 3.1/3: Unknown error #1",
        "Error in 4.1/4: Branch out of range, forward reference?",
        "Error in 5.1/5: No operand in statment",
        "Error in 6.1/6: Operand out of range",
        "Error in 7.1/7: Illegal addressing mode",
        "Error in 8.1/8: No operand in statment",
        "Error in 9.1/9: Symbol does not exist, forward reference?",
        "Error in 10.1/10: Operand out of range",
        "Error in 11.1/11: Operand out of range",
        "Error in 12.1/12: Operand out of range",
        "Error in 13.1/13: Illegal addressing mode",
        "Error in 14.1/14: Operand out of range",
        "Error in 16.1/16: Symbol does not exist, forward reference?",
        "Error in 20.1/20: Symbol does not exist, forward reference?",
        "Error in 22.1/22: Branch out of range, forward reference?",
        "Error in 24.1/24: Symbol does not exist, forward reference?",
        "Error in 26.1/26: Branch out of range, forward reference?",
    };
    // The forward references in 16, 20 and 24 are resolved and the branch in 22 now reaches, while
    // 18 has moved out of range.
    const std::vector<std::string> later = {
        "Error in 2.1/2: Symbol does not exist",  "Error in 3.1/3: Unknown error #1",
        "Error in 4.1/4: Branch out of range",    "Error in 5.1/5: No operand in statment",
        "Error in 6.1/6: Operand out of range",   "Error in 7.1/7: Illegal addressing mode",
        "Error in 8.1/8: No operand in statment", "Error in 9.1/9: Symbol does not exist",
        "Error in 10.1/10: Operand out of range", "Error in 11.1/11: Operand out of range",
        "Error in 12.1/12: Operand out of range", "Error in 13.1/13: Illegal addressing mode",
        "Error in 14.1/14: Operand out of range", "Error in 18.1/18: Branch out of range",
        "Error in 26.1/26: Branch out of range",
    };
    EXPECT_EQ(reported[1], pass1);
    EXPECT_EQ(reported[2], later);
    EXPECT_EQ(reported[3], later);
    // Equals the 15 errors of the last pass, not the sum over the passes.
    EXPECT_NE(dir.Read("test.err").find("Errors=15"), std::string::npos);

    // The failed statements keep their byteCounts, with zero operand bytes.
    std::string expected =
        "AD 00 00 "         // 2
        "AD 00 00 "         // 3
        "D0 00 "            // 4
        "A9 00 "            // 6
        "80 00 "            // 8
        "5A 00 00 00 "      // 9
        "54 00 00 "         // 10
        "A5 00 "            // 11
        "B9 00 00 00 "      // 12
        "C2 00 "            // 14
        "EA 22 34 12 00 ";  // 15, 16
    for (int i = 0; i < 122; ++i) expected += "00 ";
    expected += "80 00 EA A5 12 ";  // 18, 19, 20
    for (int i = 0; i < 123; ++i) expected += "00 ";
    // Here 80 80 is a good branch with displacement -128, in contrast to the failed 80 00 before
    // and after it.
    expected += "80 80 EA 5C 56 34 12 ";  // 22, 23, 24
    for (int i = 0; i < 122; ++i) expected += "00 ";
    // Ends without a blank, because the text built from the binary puts blanks only between bytes.
    expected += "80 00";  // 26
    std::vector<std::uint8_t> bin = dir.ReadBytes("test.bin");
    std::string got;
    for (std::size_t i = 0; i < bin.size(); ++i) got.append(i ? " " : "").append(Hex(bin[i]));
    EXPECT_EQ(got, expected);
}

}  // namespace
