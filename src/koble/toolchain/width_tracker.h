// The register widths of the assembled program, behind the "register-width"
// and "far-call" warnings. The assembler itself keeps no model of the widths
// (operand sizes follow values and suffixes); this follows the instructions
// of the final pass as the processor would run them: fall-through (which
// BRA, BRL, JMP, JML, RTS, RTL, RTI and STP end), branches and jumps to
// their targets, calls to routines and back. Where paths meet with
// different widths the width is unknown there, and nothing is said about
// an unknown width.
//
// What it follows: REP and SEP (any mask), PHP and PLP (the flags saved and
// restored on each path), SEC/CLC then XCE (emulation mode: 8-bit registers),
// and the declarations in comments. A routine (the target of a JSR or JSL
// with a direct address) is followed once with its entry widths as a
// parameter: its entry width is what all its call sites agree on, its exit
// width what all its returns agree on, and a width it does not change passes
// through from each caller. The reset vector of an interrupt table starts in
// emulation mode, the other vectors with unknown widths. Computed jumps and
// calls (JMP (addr), JMP (addr,X), JSR (addr,X)) have no known target: code
// that nothing reaches is followed from unknown widths, in source order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace koble {

enum class RegisterWidth : std::uint8_t { Unknown, Eight, Sixteen };

// What set a width the tracker knows.
struct WidthOrigin {
    enum class Kind : std::uint8_t { None, Instruction, Call, Declaration, Reset };
    Kind kind = Kind::None;
    std::int32_t instruction = -1;  // the REP/SEP/PLP/XCE, the call, the declared or reset instruction
};

struct KnownWidth {
    RegisterWidth width = RegisterWidth::Unknown;
    WidthOrigin origin;
};

// One instruction of the final pass, in source order.
struct TrackedInstruction {
    std::int32_t address = 0;  // 24 bits
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t size = 0;  // 1 to 4
    std::string_view word;  // the mnemonic ("LDA")
    // A declaration in a comment: the widths from this instruction on
    // (Unknown: not declared).
    RegisterWidth declaredAccumulator = RegisterWidth::Unknown;
    RegisterWidth declaredIndex = RegisterWidth::Unknown;

    bool operator==(const TrackedInstruction&) const = default;
};

// For some instructions, a short list of instructions each: kept flat, since
// most instructions have none.
class InstructionLists {
public:
    InstructionLists() = default;
    // lists: each instruction with its list, an instruction at most once, in any order.
    explicit InstructionLists(std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> lists);
    // The list of instruction (empty: none).
    std::span<const std::int32_t> operator[](std::size_t instruction) const;

private:
    std::vector<std::int32_t> keys_;     // the instructions with a list, rising
    std::vector<std::uint32_t> starts_;  // where each key's list begins in items_, and the end
    std::vector<std::int32_t> items_;
};

struct WidthResults {
    // Per instruction: the widths in force when it begins.
    std::vector<KnownWidth> accumulator;
    std::vector<KnownWidth> index;
    // Per instruction: the widths it leaves to the instruction it leads to.
    std::vector<RegisterWidth> accumulatorAfter;
    std::vector<RegisterWidth> indexAfter;
    // Per instruction that begins a routine (else empty): the RTS and RTL
    // that end it.
    InstructionLists returns;
    // Per instruction that begins a routine: the call sites that reach it.
    InstructionLists callers;
};

// The interrupt vectors as the ROM image gets them: NMI, RESET, BRK, ABORT,
// COP, IRQ (0: not set); resetDeclared: the RESET vector comes from a table.
struct ProgramVectors {
    std::array<std::uint16_t, 6> vectors{};
    bool fromTable = false;

    bool operator==(const ProgramVectors&) const = default;
};

// The program last tracked and its widths, for a caller that assembles the
// same program again and again (an editor's server, after a change of a
// comment): the widths are a function of the program and the vectors alone.
struct WidthMemo {
    std::vector<TrackedInstruction> program;
    ProgramVectors vectors;
    std::shared_ptr<const WidthResults> results;
};

// The instructions of a program by address: the first one at each
// (mirrored) address.
class AddressIndex {
public:
    explicit AddressIndex(const std::vector<TrackedInstruction>& program);
    // The first instruction at address (as MirroredAddress sees it), -1: none.
    std::int32_t Find(std::int32_t address) const;

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> sorted_;  // mirrored address, instruction
};

// The direct target of a branch, jump or call at address, when it has one.
bool DirectTarget(const TrackedInstruction& ins, std::int32_t& target);
// The address as the LoROM mapping sees it: a ROM half in banks $80 and up
// is the same as the one 8 MB below.
std::int32_t MirroredAddress(std::int32_t address);

// 8, 16, or 0 for an unknown width.
constexpr int BitsOf(RegisterWidth w) { return w == RegisterWidth::Eight ? 8 : w == RegisterWidth::Sixteen ? 16 : 0; }

WidthResults TrackWidths(const std::vector<TrackedInstruction>& program, const ProgramVectors& vectors);
// The same, from memo when it holds this program and these vectors (and kept
// there; memo may be null).
std::shared_ptr<const WidthResults> TrackWidths(const std::vector<TrackedInstruction>& program,
                                                const ProgramVectors& vectors, WidthMemo* memo);

}  // namespace koble
