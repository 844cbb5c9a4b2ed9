/*
 * Checks the recorded program as a whole for code over the ROM header, immediates and calls that
 * disagree with the register widths, and calls and jumps that miss their bank or return wrongly.
 * Each check appends to one list of findings, which CheckProgram sorts by statement and passes to
 * Warn. An index into tc.program also serves tc.programInfo, tc.declarationsUsed and the width
 * tables. CheckProgram has to fill tc.widths before the width and far call checks run, since they
 * read it.
 */
#include "toolchain/program_checks.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "core/text_helpers.h"
#include "encoder/operand.h"
#include "toolchain/diagnostic_writer.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

// What the state keeps of an instruction, as the warnings show it.
std::string_view TextOf(const ToolchainState& tc, const ProgramStatement& info) {
    // A view into the one string that holds the text of the instructions; it is good only until
    // programText changes.
    return std::string_view(tc.programText).substr(info.textAt, info.textSize);
}
std::string_view MnemonicOf(const ToolchainState& tc, const ProgramStatement& info) {
    return TextOf(tc, info).substr(0, info.mnemonicSize);
}
// The target is the tail of the text. With targetSize 0 the view is empty, which CheckFarCalls
// takes as no named target.
std::string_view TargetOf(const ToolchainState& tc, const ProgramStatement& info) {
    const std::string_view text = TextOf(tc, info);
    return text.substr(text.size() - info.targetSize);
}
SourceLocus Locus(const Context& ctx, ToolchainState& tc, const ProgramStatement& info) {
    return LocusOf(ctx, tc, info.place);
}

// The warnings of the whole program, given in the order of their statements.
struct Finding {
    // The statement's position in the program, by which CheckProgram sorts the findings of all
    // checks together.
    std::uint64_t ordinal;
    Warning warning;
    SourceLocus place;
    std::string text;
    std::vector<Diagnostic> notes;
};
using Findings = std::vector<Finding>;
std::string FileLine(const Context& ctx, ToolchainState& tc, const PlaceRef& place) {
    return ShownName(ctx, tc, tc.placeFiles[place.file]) + ":" + std::to_string(place.line);
}
std::string FileLine(const Context& ctx, ToolchainState& tc, const ProgramStatement& info) {
    return FileLine(ctx, tc, info.place);
}

std::string Hex(std::int64_t value, int digits) {
    return "$" + std::string(HexText(static_cast<std::uint32_t>(value), digits).view());
}

// The assembled bytes in memory order, so a JSL to $018000 shows as "22 00 80 01".
std::string Bytes(const TrackedInstruction& ins) {
    std::string text;
    for (std::size_t i = 0; i < ins.size; ++i) {
        if (i > 0) text += ' ';
        text += std::string(HexText(ins.bytes[i], 2).view());
    }
    return text;
}

// The header area ($7FC0 to $7FFF of the first bank): 36 bytes of header,
// then from here the vectors, which the image takes from the interrupt table
// only when the source has one.
constexpr std::int64_t kVectorsStart = 0x7FE4;

// Where the cartridge sees an ObjectFile offset.
std::string RomAddress(std::int64_t offset) { return Hex((offset / 0x8000) << 16 | (0x8000 + offset % 0x8000), 6); }

// Overlaps are half-open ranges of image offsets. Without an interrupt table the range is cut at
// kVectorsStart: 0x7FD0 to 0x7FF0 becomes 0x7FD0 to 0x7FE4, reported as 20 bytes from $00FFD0 to
// $00FFE3.
void CheckHeaderOverlaps(const Context& ctx, const ToolchainState& tc, Findings& out) {
    const bool vectors = ctx.directives.InterruptTableDefined;
    for (const HeaderOverlap& o : tc.headerOverlaps) {
        const std::int64_t from = o.from;
        const std::int64_t to = vectors ? o.to : std::min(o.to, kVectorsStart);
        // Drops an overlap that lies wholly in the vectors when there is no table, as the cut
        // leaves nothing of it.
        if (from >= to) continue;
        const std::int64_t count = to - from;
        // The middle case needs an interrupt table, because without one the end has been cut to
        // kVectorsStart at most.
        std::string what = from >= kVectorsStart ? "the interrupt vectors"
                           : to > kVectorsStart  ? "the ROM header and the interrupt vectors"
                                                 : "the ROM header";
        const std::string text = o.text + ": " + std::to_string(count) + " of its bytes" + " (" + RomAddress(from) +
                                 " to " + RomAddress(to - 1) + ") " + (count == 1 ? "is" : "are") + " replaced by " +
                                 what +
                                 " in the .smc and .sfc images, which then differ from the .bin; keep $00FFC0 to "
                                 "$00FFFF free of code and data";
        out.push_back(Finding{o.ordinal, Warning::HeaderOverlap, o.place, text, {}});
    }
}

std::string RegisterName(bool accumulator) { return accumulator ? "the accumulator" : "the index registers"; }
std::string WidthName(RegisterWidth w) { return w == RegisterWidth::Sixteen ? "16 bits" : "8 bits"; }

// "REP #$20 at main.asm:3": what set a width, for the warning's text.
std::string OriginText(const Context& ctx, ToolchainState& tc, const WidthOrigin& origin) {
    // Means something only for the kinds that name an instruction; the None case does not use it.
    const auto i = static_cast<std::size_t>(origin.instruction);
    switch (origin.kind) {
        case WidthOrigin::Kind::Instruction:
        case WidthOrigin::Kind::Call:
            return std::string(TextOf(tc, tc.programInfo[i])) + " at " + FileLine(ctx, tc, tc.programInfo[i]);
        case WidthOrigin::Kind::Declaration:
            // The index selects the instruction that the declaration applies to, while the place
            // shown is that of the declaration itself.
            return "declared at " + FileLine(ctx, tc, tc.declarationsUsed[i].place);
        case WidthOrigin::Kind::Reset:
            return "the reset in emulation mode at " + FileLine(ctx, tc, tc.programInfo[i]);
        case WidthOrigin::Kind::None:
            break;
    }
    return "unknown";
}

// Must not be called for an origin of kind None: the default case would then look up an
// instruction that the origin does not name. CheckImmediates tests for this first.
Diagnostic OriginNote(const Context& ctx, ToolchainState& tc, const WidthOrigin& origin, bool accumulator,
                      RegisterWidth w) {
    const auto i = static_cast<std::size_t>(origin.instruction);
    const std::string reg = RegisterName(accumulator);
    switch (origin.kind) {
        case WidthOrigin::Kind::Declaration:
            return NoteAt(LocusOf(ctx, tc, tc.declarationsUsed[i].place),
                          "the declaration makes " + reg + " " + WidthName(w) + " wide");
        case WidthOrigin::Kind::Reset:
            return NoteAt(Locus(ctx, tc, tc.programInfo[i]),
                          "the processor starts here in emulation mode, with 8-bit registers");
        case WidthOrigin::Kind::Call:
            return NoteAt(Locus(ctx, tc, tc.programInfo[i]), std::string(TextOf(tc, tc.programInfo[i])) +
                                                                 " returns with " + reg + " " + WidthName(w) + " wide");
        default:
            return NoteAt(Locus(ctx, tc, tc.programInfo[i]),
                          std::string(TextOf(tc, tc.programInfo[i])) + " makes " + reg + " " + WidthName(w) + " wide");
    }
}

// Opcodes whose immediate operand is one or two bytes long according to the accumulator's width.
// An opcode left out here is not checked by CheckImmediates.
constexpr std::array<std::uint8_t, 8> AccumulatorImmediates = {0x69, 0x29, 0x89, 0xC9, 0x49, 0xA9, 0x09, 0xE9};
// The same for the immediates that follow the width of the index registers.
constexpr std::array<std::uint8_t, 4> IndexImmediates = {0xE0, 0xC0, 0xA2, 0xA0};

template <std::size_t N>
bool OneOf(const std::array<std::uint8_t, N>& table, std::uint8_t opcode) {
    return std::find(table.begin(), table.end(), opcode) != table.end();
}

// Compares the length of each immediate as assembled with the width the registers are known to
// have there. On a mismatch the processor takes the wrong number of bytes and reads the following
// code out of step.
void CheckImmediates(const Context& ctx, ToolchainState& tc, Findings& out) {
    for (std::size_t i = 0; i < tc.program.size(); ++i) {
        const TrackedInstruction& ins = tc.program[i];
        if (ins.size != 2 && ins.size != 3) continue;
        const bool accumulator = OneOf(AccumulatorImmediates, ins.bytes[0]);
        if (!accumulator && !OneOf(IndexImmediates, ins.bytes[0])) continue;
        const KnownWidth& known = accumulator ? tc.widths->accumulator[i] : tc.widths->index[i];
        // A width that could not be worked out gives no warning.
        if (known.width == RegisterWidth::Unknown) continue;
        const bool wide = known.width == RegisterWidth::Sixteen;
        const int immediate = ins.size - 1;
        // Skips the matching pairs, two bytes with 16 bits and one byte with 8. An instruction of
        // 2 bytes has a one-byte immediate, so with 16 bits known the test is false and the
        // warning says that the processor reads one byte more.
        if ((immediate == 2) == wide) continue;
        // The bit of the status register that REP clears and SEP sets for this width: $20 for the
        // accumulator, $10 for the index registers.
        const std::string flag = accumulator ? "#$20" : "#$10";
        std::string text = immediate == 1 ? "one-byte immediate" : "two-byte immediate";
        text += " while " + RegisterName(accumulator) + (accumulator ? " is " : " are ") + WidthName(known.width) +
                " wide (" + OriginText(ctx, tc, known.origin) + "): the processor reads one byte ";
        const std::string word(ins.word);
        if (wide)
            text += "more; write " + word + ".W, or SEP " + flag + " before it";
        else
            text += "less; write " + word + ".B if the value fits in a byte, or REP " + flag + " before it";
        Finding f{tc.programInfo[i].ordinal, Warning::RegisterWidth, Locus(ctx, tc, tc.programInfo[i]), text, {}};
        if (known.origin.kind != WidthOrigin::Kind::None)
            f.notes.push_back(OriginNote(ctx, tc, known.origin, accumulator, known.width));
        out.push_back(std::move(f));
    }
}

// Falls back to the address, such as $018000, when the call was recorded without a written target.
std::string NameOf(const ToolchainState& tc, std::size_t call, std::int32_t target) {
    const ProgramStatement& info = tc.programInfo[call];
    return info.targetSize == 0 ? Hex(target, 6) : std::string(TargetOf(tc, info));
}

// A call site whose widths contradict the declared entry widths of its routine.
void CheckDeclaredEntries(const Context& ctx, ToolchainState& tc, Findings& out) {
    // Goes from each declared entry to its callers, so a routine that no tracked call reaches
    // gives nothing.
    for (std::size_t entry = 0; entry < tc.program.size(); ++entry) {
        const Declaration d = tc.declarationsUsed[entry];
        if (!d.Any()) continue;
        for (const std::int32_t site : tc.widths->callers[entry]) {
            const auto c = static_cast<std::size_t>(site);
            // The two widths are checked separately: one call can give two findings, and a
            // declaration of one width leaves the other unchecked.
            for (bool accumulator : {true, false}) {
                const RegisterWidth declared = accumulator ? d.accumulator : d.index;
                const KnownWidth& known = accumulator ? tc.widths->accumulator[c] : tc.widths->index[c];
                if (declared == RegisterWidth::Unknown || known.width == RegisterWidth::Unknown ||
                    known.width == declared)
                    continue;
                std::int32_t target = 0;
                // The target serves only to name the routine by its address if the call has no
                // written one.
                DirectTarget(tc.program[c], target);
                const std::string text = std::string(TextOf(tc, tc.programInfo[c])) + " with " +
                                         RegisterName(accumulator) + " " + WidthName(known.width) + " wide (" +
                                         OriginText(ctx, tc, known.origin) + "), but " + NameOf(tc, c, target) +
                                         " declares " + WidthName(declared) +
                                         " on entry; set the width before the call";
                out.push_back(Finding{tc.programInfo[c].ordinal,
                                      Warning::RegisterWidth,
                                      Locus(ctx, tc, tc.programInfo[c]),
                                      text,
                                      {NoteAt(LocusOf(ctx, tc, d.place), "the entry widths are declared here")}});
            }
        }
    }
}

// The bank after mirroring, so that two addresses which MirroredAddress maps into one bank are not
// taken as far apart.
std::int32_t Bank(std::int32_t address) { return MirroredAddress(address) >> 16; }

// Makes two separate checks of each direct call: whether the short word as written suits the bank
// of its label, and whether the routine's return matches the kind of call. Jumps get only the
// first. A call can therefore give a finding from each.
void CheckFarCalls(const Context& ctx, ToolchainState& tc, Findings& out) {
    const AddressIndex byAddress(tc.program);
    for (std::size_t i = 0; i < tc.program.size(); ++i) {
        const TrackedInstruction& ins = tc.program[i];
        const ProgramStatement& info = tc.programInfo[i];
        const std::uint8_t op = ins.bytes[0];
        // JSR and JSL with a direct address, then JMP and JML likewise. Indirect forms are passed
        // over, since their bytes do not hold the final target.
        const bool call = op == 0x20 || op == 0x22;
        const bool jump = op == 0x4C || op == 0x5C;
        if (!call && !jump) continue;
        const bool writtenShort = ins.word == "JSR" || ins.word == "JMP";
        const std::string_view targetName = TargetOf(tc, info);
        const std::int32_t value = info.targetValue & 0xFFFFFF;
        if (!targetName.empty() && info.targetIsLabel && writtenShort) {
            const std::string name(targetName);
            // Four bytes under a short word mean that the long form was chosen for the programmer.
            // With the suffix for long it was asked for, and there is nothing to say.
            const bool sizeRuleMadeLong = ins.size == 4 && ReadSizeSuffix(MnemonicOf(tc, info)) != SizeSuffix::SuffixL;
            // A call made long is reported whatever the bank, because the long form needs another
            // return instruction. For a jump only a change of bank matters.
            if (sizeRuleMadeLong && (call || Bank(value) != Bank(ins.address))) {
                const std::string longWord = call ? "JSL" : "JML";
                std::string text = std::string(TextOf(tc, info)) + ": " + name + " is at " + Hex(value, 6) +
                                   ", in another bank, so " + std::string(ins.word) + " assembles as " + longWord +
                                   " (" + Bytes(ins) + ")";
                text += call ? ": " + name + " must return with RTL; write JSL " + name
                             : "; write JML " + name + " to say so";
                out.push_back(Finding{info.ordinal, Warning::FarCall, Locus(ctx, tc, info), text, {}});
            } else if (ins.size == 3) {
                // A three-byte form holds 16 bits of the address and stays in the bank it runs in.
                // JSR at $018000 to a label at $028100 holds $8100 and so reaches $018100.
                const std::int32_t reached = (ins.address & 0xFF0000) | (value & 0xFFFF);
                // Compared after mirroring: a different bank number does no harm when both
                // addresses mean the same memory.
                if (MirroredAddress(reached) != MirroredAddress(value)) {
                    std::string text = std::string(TextOf(tc, info)) + ": " + name + " is at " + Hex(value, 6) +
                                       ", but " + std::string(ins.word) + " from bank " + Hex(ins.address >> 16, 2) +
                                       " reaches " + Hex(reached, 6);
                    text += call ? "; write JSL " + name + " (" + name + " must then return with RTL)"
                                 : "; write JML " + name;
                    out.push_back(Finding{info.ordinal, Warning::FarCall, Locus(ctx, tc, info), text, {}});
                }
            }
        }
        // Both ends seen: the return must match the call.
        std::int32_t target = 0;
        // Unlike the check above, this one needs no label and applies to JSL as written too; jumps
        // push no return address and leave here.
        if (!call || !DirectTarget(ins, target)) continue;
        const std::int32_t callee = byAddress.Find(target);
        // No tracked instruction starts at the target, so there are no returns to compare.
        if (callee < 0) continue;
        for (const std::int32_t r : tc.widths->returns[static_cast<std::size_t>(callee)]) {
            const std::uint8_t back = tc.program[static_cast<std::size_t>(r)].bytes[0];
            // JSL pushes three bytes and RTS pulls two, which leaves one on the stack; JSR pushes
            // two and RTL pulls three, one too many. Either way the stack is off by a byte after
            // the return.
            const bool wrong = (op == 0x22 && back == 0x60) || (op == 0x20 && back == 0x6B);
            if (!wrong) continue;
            const ProgramStatement& ret = tc.programInfo[static_cast<std::size_t>(r)];
            const std::string calleeName = NameOf(tc, i, target);
            const std::string text = op == 0x22
                                         ? std::string(TextOf(tc, info)) + ": " + calleeName + " returns with RTS (" +
                                               FileLine(ctx, tc, ret) +
                                               "), which pulls two of the three bytes that JSL pushes; end it "
                                               "with RTL"
                                         : std::string(TextOf(tc, info)) + ": " + calleeName + " returns with RTL (" +
                                               FileLine(ctx, tc, ret) +
                                               "), which pulls three bytes where JSR pushed two; call it with JSL";
            out.push_back(Finding{info.ordinal,
                                  Warning::FarCall,
                                  Locus(ctx, tc, info),
                                  text,
                                  {NoteAt(Locus(ctx, tc, ret), calleeName + " returns here")}});
            // One wrong return is enough; further ones in the same routine would repeat the
            // warning for this call.
            break;
        }
    }
}

}  // namespace

void CheckProgram(Context& ctx, ToolchainState& tc) {
    Findings findings;
    if (WarningOn(tc, Warning::HeaderOverlap)) CheckHeaderOverlaps(ctx, tc, findings);
    // The far call check needs the tracking as well, for the returns of each routine, so either
    // warning starts it.
    if (WarningOn(tc, Warning::RegisterWidth) || WarningOn(tc, Warning::FarCall)) {
        ProgramVectors vectors;
        vectors.fromTable = ctx.directives.InterruptTableDefined;
        // The vectors are handed over only when the source has a table; otherwise fromTable tells
        // TrackWidths that there are none from it.
        if (vectors.fromTable) vectors.vectors = ctx.directives.romHeader.InterruptVectors;
        tc.widths = TrackWidths(tc.program, vectors, tc.widthMemo);
        if (WarningOn(tc, Warning::RegisterWidth)) {
            CheckImmediates(ctx, tc, findings);
            CheckDeclaredEntries(ctx, tc, findings);
        }
        if (WarningOn(tc, Warning::FarCall)) CheckFarCalls(ctx, tc, findings);
    }
    // The sort is stable so that findings of one statement keep the order of the checks: header
    // overlap, immediates, declared entries, far calls.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.ordinal < b.ordinal; });
    for (const Finding& f : findings) Warn(ctx, tc, f.warning, f.place, f.text, f.notes);
}

}  // namespace koble
