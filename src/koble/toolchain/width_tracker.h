// The REP/SEP width tracker behind the "register-width" warning: a heuristic
// that follows the most recent REP and SEP in source order and compares the
// size of each immediate operand with the accumulator or index width they
// set. The assembler itself keeps no model of the register widths (operand
// sizes follow values and suffixes); this only looks at the bytes a
// statement produced.
//
// Limits: it knows nothing of the flow of control. A routine is taken to
// begin at each label that is the target of a JSR, JSL, JMP or JML with a
// direct address (as this pass assembled them so far, for the calls before
// the label, and as the pass before did, for those behind it) or of an
// interrupt vector; there the widths become unknown. Branches, jump tables, PLP, RTI,
// XCE and code reached by falling through a label that nothing calls are not
// followed, so a routine entered with other widths than the text above it
// set can give false reports, and one whose widths are set by its caller
// gives none until its own REP or SEP.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace koble {

class WidthTracker {
public:
    enum class Register : std::uint8_t { Accumulator, Index };

    // What a REP or SEP does to the widths.
    struct FlagChange {
        bool sixteenBit;    // REP clears the flags: 16 bits wide
        std::uint8_t mask;  // bit 5 (M): accumulator, bit 4 (X): index
    };
    // An immediate whose size does not match the width in force.
    struct Mismatch {
        Register reg;
        int immediateBytes;         // 1 or 2
        bool registerIsSixteenBit;  // the width in force
        std::string setBy;          // the origin given to Apply
    };

    // A REP or SEP among the bytes of an instruction.
    static std::optional<FlagChange> AsFlagChange(const std::uint8_t* bytes, std::int32_t count);
    // The direct target of a JSR, JSL, JMP or JML at address location.
    static std::optional<std::int32_t> JumpTarget(const std::uint8_t* bytes, std::int32_t count,
                                                  std::int32_t location);

    // A new pass: the widths are unknown, and the targets collected in the
    // pass before become the routine entries of this one.
    void BeginPass();
    // A routine begins: the widths are unknown again.
    void ForgetWidths();
    void CollectTarget(std::int32_t address) { collecting_.insert(address & 0xFFFFFF); }
    // True when a label at address begins a routine: a target of this pass
    // so far or of the pass before, or one of the vectors (bank 0 or its
    // mirror $80).
    bool IsRoutineEntry(std::int32_t address, const std::array<std::uint16_t, 6>& vectors) const;

    void Apply(const FlagChange& change, const std::string& origin);
    // Compares an instruction's immediate with the width in force.
    std::optional<Mismatch> Check(const std::uint8_t* bytes, std::int32_t count) const;
    // The width in force for reg: 8 or 16 bits, 0 when unknown.
    int BitsOf(Register reg) const {
        const Width& w = reg == Register::Accumulator ? accumulator_ : index_;
        return w.known ? (w.sixteenBit ? 16 : 8) : 0;
    }

private:
    struct Width {
        bool known = false;
        bool sixteenBit = false;
        std::string setBy;
    };
    Width accumulator_;
    Width index_;
    std::unordered_set<std::int32_t> targets_;
    std::unordered_set<std::int32_t> collecting_;
};

}  // namespace koble
