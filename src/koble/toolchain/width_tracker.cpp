#include "toolchain/width_tracker.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "core/mnemonic_table.h"

namespace koble {

namespace {

constexpr std::uint8_t kFlagAccumulator = 0x20;  // M
constexpr std::uint8_t kFlagIndex = 0x10;        // X
constexpr std::uint8_t kFlagCarry = 0x01;        // C
constexpr std::size_t kMaxSavedFlags = 32;       // PHP without PLP in a loop stops growing here

enum class Flow : std::uint8_t {
    Next,          // falls through
    Branch,        // conditional: target and fall-through
    Always,        // BRA, BRL, JMP, JML: target only
    Computed,      // JMP (addr), JMP (addr,X), JML [addr]: no known target
    Call,          // JSR addr, JSL long
    ComputedCall,  // JSR (addr,X)
    Return,        // RTS, RTL
    Stop,          // RTI, STP
};

struct FlowRow {
    std::uint8_t opcode;
    Flow flow;
};
constexpr std::array<FlowRow, 21> FlowTable{{
    {0x10, Flow::Branch},   {0x30, Flow::Branch},       {0x50, Flow::Branch},   {0x70, Flow::Branch},
    {0x90, Flow::Branch},   {0xB0, Flow::Branch},       {0xD0, Flow::Branch},   {0xF0, Flow::Branch},
    {0x80, Flow::Always},   {0x82, Flow::Always},       {0x4C, Flow::Always},   {0x5C, Flow::Always},
    {0x6C, Flow::Computed}, {0x7C, Flow::Computed},     {0xDC, Flow::Computed}, {0x20, Flow::Call},
    {0x22, Flow::Call},     {0xFC, Flow::ComputedCall}, {0x60, Flow::Return},   {0x6B, Flow::Return},
    {0x40, Flow::Stop},
}};
constexpr std::uint8_t kOpcodeStop = 0xDB;

// The flow of every opcode, from the table above.
constexpr std::array<Flow, 256> kFlowByOpcode = [] {
    std::array<Flow, 256> flows{};
    flows.fill(Flow::Next);
    for (const FlowRow& row : FlowTable) flows[row.opcode] = row.flow;
    return flows;
}();

Flow FlowOf(const TrackedInstruction& ins) {
    const std::uint8_t op = ins.bytes[0];
    if (op == kOpcodeStop && ins.size == 1) return Flow::Stop;
    return kFlowByOpcode[op];
}

// The instructions that change the carry other than SEC, CLC, REP, SEP, XCE, PLP.
constexpr std::array<std::string_view, 9> CarryWords = {"ADC", "SBC", "CMP", "CPX", "CPY", "ASL", "LSR", "ROL", "ROR"};

// The table above as packed words (core's PackWord), so that every
// instruction's word is compared with it as integers.
constexpr std::array<std::uint64_t, CarryWords.size()> kPackedCarryWords = [] {
    std::array<std::uint64_t, CarryWords.size()> packed{};
    for (std::size_t k = 0; k < CarryWords.size(); ++k) packed[k] = PackWord(CarryWords[k]);
    return packed;
}();

bool ChangesCarry(std::string_view word) {
    // Longer words pack only their last seven characters: never one of these.
    if (word.size() != 3) return false;
    const std::uint64_t key = PackWord(word);
    return std::find(kPackedCarryWords.begin(), kPackedCarryWords.end(), key) != kPackedCarryWords.end();
}

// A flag's value on a path. Entry: what it was when the routine was
// entered (the routine's parameter).
enum class Bit : std::uint8_t { None, Clear, Set, Unknown, Entry };

// Kept flat (8 bytes, not 12 with a WidthOrigin inside): a state holds
// four, and the walk copies and compares states at every step.
struct Value {
    std::int32_t instruction = -1;  // the origin's instruction
    WidthOrigin::Kind kind = WidthOrigin::Kind::None;
    Bit bit = Bit::None;

    constexpr Value() = default;
    constexpr Value(Bit b, WidthOrigin origin) : instruction(origin.instruction), kind(origin.kind), bit(b) {}

    WidthOrigin Origin() const { return WidthOrigin{kind, instruction}; }
    void SetOrigin(const WidthOrigin& origin) {
        kind = origin.kind;
        instruction = origin.instruction;
    }
    bool operator==(const Value& o) const { return bit == o.bit && kind == o.kind && instruction == o.instruction; }
};
static_assert(sizeof(Value) == 8, "a flag's value in one word");

Value Join(const Value& a, const Value& b) {
    if (a.bit == Bit::None) return b;
    if (b.bit == Bit::None || a.bit == b.bit) return a;
    return Value{Bit::Unknown, {}};
}

// M and X set mean 8 bits; E set means emulation mode.
struct Flags {
    Value m, x, c, e;
    bool operator==(const Flags& o) const { return m == o.m && x == o.x && c == o.c && e == o.e; }
};

Flags Join(const Flags& a, const Flags& b) {
    return Flags{Join(a.m, b.m), Join(a.x, b.x), Join(a.c, b.c), Join(a.e, b.e)};
}

// One flag value as a number, for hashing.
std::uint64_t Packed(const Value& v) {
    return (std::uint64_t{static_cast<std::uint8_t>(v.bit)} << 40) |
           (std::uint64_t{static_cast<std::uint8_t>(v.kind)} << 32) | static_cast<std::uint32_t>(v.instruction);
}

// The flags PHP saved on the paths, as stacks shared by every state that
// holds them: equal stacks are one entry, so a state copies and compares its
// stack as a number (a path behind a PHP with no PLP carries a deep one).
class SavedStacks {
public:
    static constexpr std::int32_t kEmpty = -1;

    std::size_t Depth(std::int32_t s) const { return s < 0 ? 0 : nodes_[static_cast<std::size_t>(s)].depth; }
    const Flags& Top(std::int32_t s) const { return nodes_[static_cast<std::size_t>(s)].top; }
    std::int32_t Below(std::int32_t s) const { return nodes_[static_cast<std::size_t>(s)].below; }

    std::int32_t Push(std::int32_t below, const Flags& top) {
        const Key key{{Packed(top.m), Packed(top.x), Packed(top.c), Packed(top.e)}, below};
        const auto [it, fresh] = index_.try_emplace(key, static_cast<std::int32_t>(nodes_.size()));
        if (fresh) nodes_.push_back(Node{top, below, static_cast<std::uint32_t>(Depth(below) + 1)});
        return it->second;
    }

    // The stack without its bottom entry.
    std::int32_t DropBottom(std::int32_t s) {
        std::vector<Flags> entries = TopDown(s);
        entries.pop_back();
        return Build(entries);
    }

    // Entry by entry, of two stacks of one depth.
    std::int32_t Join(std::int32_t a, std::int32_t b) {
        if (a == b) return a;
        const std::uint64_t pair = (std::uint64_t{static_cast<std::uint32_t>(a)} << 32) | static_cast<std::uint32_t>(b);
        if (const auto it = joins_.find(pair); it != joins_.end()) return it->second;
        std::vector<Flags> entries = TopDown(a);
        const std::vector<Flags> other = TopDown(b);
        for (std::size_t k = 0; k < entries.size(); ++k) entries[k] = koble::Join(entries[k], other[k]);
        const std::int32_t joined = Build(entries);
        joins_.emplace(pair, joined);
        return joined;
    }

private:
    struct Node {
        Flags top;
        std::int32_t below;
        std::uint32_t depth;
    };
    struct Key {
        std::array<std::uint64_t, 4> top;
        std::int32_t below;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = static_cast<std::uint32_t>(k.below);
            for (const std::uint64_t v : k.top) h = (h ^ v) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };

    std::vector<Flags> TopDown(std::int32_t s) const {
        std::vector<Flags> entries;
        for (; s >= 0; s = Below(s)) entries.push_back(Top(s));
        return entries;
    }
    std::int32_t Build(const std::vector<Flags>& topDown) {
        std::int32_t s = kEmpty;
        for (auto it = topDown.rbegin(); it != topDown.rend(); ++it) s = Push(s, *it);
        return s;
    }

    std::vector<Node> nodes_;
    std::unordered_map<Key, std::int32_t, KeyHash> index_;
    std::unordered_map<std::uint64_t, std::int32_t> joins_;
};

struct State {
    bool reached = false;
    bool savedUnknown = false;                 // the paths met with other saves
    std::int32_t saved = SavedStacks::kEmpty;  // by PHP, the last on top
    Flags flags;
    bool operator==(const State& o) const {
        return reached == o.reached && flags == o.flags && saved == o.saved && savedUnknown == o.savedUnknown;
    }
};

State Join(const State& a, const State& b, SavedStacks& stacks) {
    if (!a.reached) return b;
    if (!b.reached) return a;
    State s;
    s.reached = true;
    s.flags = Join(a.flags, b.flags);
    if (a.savedUnknown || b.savedUnknown || stacks.Depth(a.saved) != stacks.Depth(b.saved))
        s.savedUnknown = true;
    else
        s.saved = stacks.Join(a.saved, b.saved);
    return s;
}

WidthOrigin At(WidthOrigin::Kind kind, std::int32_t instruction) { return WidthOrigin{kind, instruction}; }

// In emulation mode M and X are always set.
void ForceEmulation(Flags& f, const WidthOrigin& origin) {
    if (f.e.bit != Bit::Set) return;
    if (f.m.bit != Bit::Set) f.m = Value{Bit::Set, origin};
    if (f.x.bit != Bit::Set) f.x = Value{Bit::Set, origin};
}

Value Substitute(const Value& v, const Value& entry) { return v.bit == Bit::Entry ? entry : v; }

Flags Substitute(const Flags& f, const Flags& entry) {
    Flags out{Substitute(f.m, entry.m), Substitute(f.x, entry.x), Substitute(f.c, entry.c), Substitute(f.e, entry.e)};
    ForceEmulation(out, out.e.Origin());
    return out;
}

RegisterWidth WidthOf(Bit b) {
    if (b == Bit::Set) return RegisterWidth::Eight;
    if (b == Bit::Clear) return RegisterWidth::Sixteen;
    return RegisterWidth::Unknown;
}

Bit BitOf(RegisterWidth w) { return w == RegisterWidth::Eight ? Bit::Set : Bit::Clear; }

struct Walk {
    const std::vector<TrackedInstruction>& program;
    AddressIndex byAddress;
    std::vector<bool> changesCarry;  // per instruction: one of CarryWords

    // The state of an instruction in a context. An instruction is reached in
    // one context or a few, so each keeps its first slot in place (the walk
    // goes through them mostly in order) and a short list of the others,
    // rather than each context a map of its instructions.
    static constexpr std::uint32_t kNoContext = 0xFFFFFFFF;
    struct Slot {
        std::uint32_t context = kNoContext;
        std::int32_t next = -1;  // the instruction's next slot in others, -1: none
        State state;
    };
    std::vector<Slot> firstSlots;  // per instruction
    std::vector<Slot> others;

    struct Context {
        std::int32_t entry;
        bool routine;
        Flags start;
        // Routines: what the returns agree on, and who calls.
        Flags exit;
        bool returns = false;
        std::vector<std::int32_t> returnSites;
        std::vector<std::pair<std::size_t, std::int32_t>> callers;  // (context, instruction)
        Flags concreteEntry;
    };
    std::vector<Context> contexts;
    // Per instruction: the context of the routine it begins, -1: none.
    std::vector<std::int64_t> routineOf;
    std::deque<std::pair<std::size_t, std::int32_t>> work;
    std::vector<bool> reached;
    // What After, a const look, saves by PHP joins the shared stacks too.
    mutable SavedStacks stacks;

    // Per instruction: the one behind it without a gap, and the one its
    // direct target is (-1: none), worked out once rather than at each step.
    std::vector<std::int32_t> next;
    std::vector<std::int32_t> targetOf;

    explicit Walk(const std::vector<TrackedInstruction>& p)
        : program(p),
          byAddress(p),
          changesCarry(p.size(), false),
          firstSlots(p.size()),
          routineOf(p.size(), -1),
          reached(p.size(), false),
          next(p.size(), -1),
          targetOf(p.size(), -1) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            changesCarry[i] = ChangesCarry(p[i].word);
            next[i] = NextOf(static_cast<std::int32_t>(i));
            std::int32_t target = 0;
            if (DirectTarget(p[i], target)) targetOf[i] = Find(target);
        }
    }

    // The routine context that instruction i begins, -1: none.
    std::int64_t RoutineAt(std::int32_t i) const { return i < 0 ? -1 : routineOf[static_cast<std::size_t>(i)]; }

    std::int32_t Find(std::int32_t address) const { return byAddress.Find(address); }

    // The slot of instruction i in context k, made when there is none.
    State& StateOf(std::size_t k, std::int32_t i) {
        Slot& first = firstSlots[static_cast<std::size_t>(i)];
        const auto context = static_cast<std::uint32_t>(k);
        if (first.context == context) return first.state;
        if (first.context == kNoContext) {
            first.context = context;
            return first.state;
        }
        for (std::int32_t s = first.next; s >= 0; s = others[static_cast<std::size_t>(s)].next)
            if (others[static_cast<std::size_t>(s)].context == context)
                return others[static_cast<std::size_t>(s)].state;
        others.push_back(Slot{context, first.next, State{}});
        first.next = static_cast<std::int32_t>(others.size() - 1);
        return others.back().state;
    }
    const State& StoredState(std::size_t k, std::int32_t i) const {
        const Slot& first = firstSlots[static_cast<std::size_t>(i)];
        const auto context = static_cast<std::uint32_t>(k);
        if (first.context == context) return first.state;
        for (std::int32_t s = first.next; s >= 0; s = others[static_cast<std::size_t>(s)].next)
            if (others[static_cast<std::size_t>(s)].context == context)
                return others[static_cast<std::size_t>(s)].state;
        throw std::out_of_range("no state of the instruction in the context");
    }

    // The instruction behind i, when it follows without a gap.
    std::int32_t Next(std::int32_t i) const { return next[static_cast<std::size_t>(i)]; }
    std::int32_t NextOf(std::int32_t i) const {
        const auto n = static_cast<std::size_t>(i) + 1;
        if (n >= program.size()) return -1;
        const TrackedInstruction& ins = program[static_cast<std::size_t>(i)];
        const std::int32_t after = ins.address + ins.size;
        const std::int32_t next = program[n].address;
        // The bank rule moves the address into the next bank's ROM half.
        if (next == after || next == (after | 0x8000)) return static_cast<std::int32_t>(n);
        return -1;
    }

    std::size_t AddContext(std::int32_t entry, bool routine, const Flags& start) {
        Context c;
        c.entry = entry;
        c.routine = routine;
        c.start = start;
        contexts.push_back(std::move(c));
        const std::size_t k = contexts.size() - 1;
        State s;
        s.reached = true;
        s.flags = start;
        Propagate(k, entry, s);
        return k;
    }

    void Propagate(std::size_t k, std::int32_t i, const State& incoming) {
        if (i < 0) return;
        State& stored = StateOf(k, i);
        State joined = Join(stored, incoming, stacks);
        if (joined == stored) return;
        stored = joined;
        reached[static_cast<std::size_t>(i)] = true;
        work.emplace_back(k, i);
    }

    // The state an instruction begins with: a declaration on it overrides.
    State Effective(std::size_t k, std::int32_t i) const {
        State s = StoredState(k, i);
        const TrackedInstruction& ins = program[static_cast<std::size_t>(i)];
        const WidthOrigin declared = At(WidthOrigin::Kind::Declaration, i);
        if (ins.declaredAccumulator != RegisterWidth::Unknown)
            s.flags.m = Value{BitOf(ins.declaredAccumulator), declared};
        if (ins.declaredIndex != RegisterWidth::Unknown) s.flags.x = Value{BitOf(ins.declaredIndex), declared};
        return s;
    }

    void ApplyEffect(State& s, std::int32_t i) const {
        const TrackedInstruction& ins = program[static_cast<std::size_t>(i)];
        Flags& f = s.flags;
        const WidthOrigin here = At(WidthOrigin::Kind::Instruction, i);
        const std::uint8_t op = ins.bytes[0];
        if ((op == 0xC2 || op == 0xE2) && ins.size == 2) {  // REP, SEP
            const Bit to = op == 0xC2 ? Bit::Clear : Bit::Set;
            const std::uint8_t mask = ins.bytes[1];
            // In emulation mode REP cannot clear M and X.
            const bool widthsMove = f.e.bit != Bit::Set;
            if ((mask & kFlagAccumulator) != 0 && widthsMove) f.m = Value{to, here};
            if ((mask & kFlagIndex) != 0 && widthsMove) f.x = Value{to, here};
            if ((mask & kFlagCarry) != 0) f.c = Value{to, here};
        } else if (op == 0x38 && ins.size == 1) {  // SEC
            f.c = Value{Bit::Set, here};
        } else if (op == 0x18 && ins.size == 1) {  // CLC
            f.c = Value{Bit::Clear, here};
        } else if (op == 0xFB && ins.size == 1) {  // XCE: exchange carry and emulation
            // An entry value of one flag is not the other's.
            const Bit newE = f.c.bit == Bit::Entry ? Bit::Unknown : f.c.bit;
            const Bit newC = f.e.bit == Bit::Entry ? Bit::Unknown : f.e.bit;
            const Bit oldE = f.e.bit;
            const Value eight{Bit::Set, here};
            if (newE == Bit::Set || oldE == Bit::Set) {
                f.m = f.m.bit == Bit::Set ? f.m : eight;
                f.x = f.x.bit == Bit::Set ? f.x : eight;
            } else if (!(newE == Bit::Clear && oldE == Bit::Clear)) {
                f.m = Join(f.m, eight);
                f.x = Join(f.x, eight);
            }
            f.e = Value{newE, here};
            f.c = Value{newC, here};
        } else if (op == 0x08 && ins.size == 1) {  // PHP
            if (stacks.Depth(s.saved) == kMaxSavedFlags) s.saved = stacks.DropBottom(s.saved);
            s.saved = stacks.Push(s.saved, f);
        } else if (op == 0x28 && ins.size == 1) {  // PLP
            if (s.saved != SavedStacks::kEmpty && !s.savedUnknown) {
                const Flags back = stacks.Top(s.saved);
                s.saved = stacks.Below(s.saved);
                auto restore = [&](Value& v, const Value& from) {
                    v = from;
                    if (v.bit == Bit::Set || v.bit == Bit::Clear) v.SetOrigin(here);
                };
                restore(f.m, back.m);
                restore(f.x, back.x);
                restore(f.c, back.c);
            } else {
                // What the caller pushed, or paths that disagree.
                if (s.saved != SavedStacks::kEmpty) s.saved = stacks.Below(s.saved);
                f.m = f.x = f.c = Value{Bit::Unknown, {}};
            }
            ForceEmulation(f, here);
        } else if (changesCarry[static_cast<std::size_t>(i)]) {
            f.c = Value{Bit::Unknown, {}};
        }
    }

    // The state behind a call to routine context r, from the state s before it.
    static State AfterCall(const State& s, const Context& r, std::int32_t call) {
        State after = s;
        const WidthOrigin by = At(WidthOrigin::Kind::Call, call);
        auto apply = [&](Value& v, const Value& exit) {
            if (exit.bit == Bit::Entry) return;
            v = exit;
            if (v.bit == Bit::Set || v.bit == Bit::Clear) v.SetOrigin(by);
        };
        apply(after.flags.m, r.exit.m);
        apply(after.flags.x, r.exit.x);
        apply(after.flags.c, r.exit.c);
        apply(after.flags.e, r.exit.e);
        ForceEmulation(after.flags, by);
        return after;
    }

    // The state behind instruction i, as the next instruction in the flow
    // gets it, from s, the state it begins with (Effective).
    State After(State s, std::int32_t i) const {
        const TrackedInstruction& ins = program[static_cast<std::size_t>(i)];
        switch (FlowOf(ins)) {
            case Flow::Next:
                ApplyEffect(s, i);
                break;
            case Flow::Call: {
                const std::int64_t r = RoutineAt(targetOf[static_cast<std::size_t>(i)]);
                if (r >= 0 && contexts[static_cast<std::size_t>(r)].returns)
                    return AfterCall(s, contexts[static_cast<std::size_t>(r)], i);
                s.flags.m = s.flags.x = s.flags.c = Value{Bit::Unknown, {}};
                break;
            }
            case Flow::ComputedCall:
                s.flags.m = s.flags.x = s.flags.c = Value{Bit::Unknown, {}};
                break;
            default:
                break;
        }
        return s;
    }

    void Step(std::size_t k, std::int32_t i) {
        const TrackedInstruction& ins = program[static_cast<std::size_t>(i)];
        State s = Effective(k, i);
        switch (FlowOf(ins)) {
            case Flow::Next:
                ApplyEffect(s, i);
                Propagate(k, Next(i), s);
                break;
            case Flow::Branch:
                Propagate(k, Next(i), s);
                Propagate(k, targetOf[static_cast<std::size_t>(i)], s);
                break;
            case Flow::Always:
                Propagate(k, targetOf[static_cast<std::size_t>(i)], s);
                break;
            case Flow::Computed:
            case Flow::Stop:
                break;
            case Flow::Call: {
                const std::int64_t r = RoutineAt(targetOf[static_cast<std::size_t>(i)]);
                if (r < 0) {
                    // Code the tracker does not see: whatever it leaves.
                    s.flags.m = s.flags.x = s.flags.c = Value{Bit::Unknown, {}};
                    Propagate(k, Next(i), s);
                    break;
                }
                Context& routine = contexts[static_cast<std::size_t>(r)];
                const std::pair<std::size_t, std::int32_t> site{k, i};
                if (std::find(routine.callers.begin(), routine.callers.end(), site) == routine.callers.end())
                    routine.callers.push_back(site);
                if (routine.returns) Propagate(k, Next(i), AfterCall(s, routine, i));
                break;
            }
            case Flow::ComputedCall:
                s.flags.m = s.flags.x = s.flags.c = Value{Bit::Unknown, {}};
                Propagate(k, Next(i), s);
                break;
            case Flow::Return: {
                Context& c = contexts[k];
                if (!c.routine) break;
                if (std::find(c.returnSites.begin(), c.returnSites.end(), i) == c.returnSites.end())
                    c.returnSites.push_back(i);
                const Flags joined = c.returns ? Join(c.exit, s.flags) : s.flags;
                if (c.returns && joined == c.exit) break;
                c.exit = joined;
                c.returns = true;
                for (const auto& [caller, site] : c.callers) work.emplace_back(caller, site);
                break;
            }
        }
    }

    void Drain() {
        while (!work.empty()) {
            const auto [k, i] = work.front();
            work.pop_front();
            Step(k, i);
        }
    }

    // The widths the callers bring, for each routine, until they settle: a
    // routine whose entry changes is worked out again for the routines its
    // body calls.
    void SettleEntries() {
        std::vector<std::vector<std::size_t>> calledFrom(contexts.size());  // context: routines it calls
        for (std::size_t r = 0; r < contexts.size(); ++r) {
            Context& c = contexts[r];
            if (!c.routine) {
                c.concreteEntry = c.start;
                continue;
            }
            for (const auto& [caller, site] : c.callers) calledFrom[caller].push_back(r);
        }
        std::deque<std::size_t> queue;
        std::vector<bool> queued(contexts.size(), false);
        for (std::size_t r = 0; r < contexts.size(); ++r) {
            if (!contexts[r].routine) continue;
            queue.push_back(r);
            queued[r] = true;
        }
        while (!queue.empty()) {
            const std::size_t r = queue.front();
            queue.pop_front();
            queued[r] = false;
            Context& c = contexts[r];
            Flags entry;
            for (const auto& [caller, site] : c.callers)
                entry = Join(entry, Substitute(Effective(caller, site).flags, contexts[caller].concreteEntry));
            if (entry == c.concreteEntry) continue;
            c.concreteEntry = entry;
            for (const std::size_t callee : calledFrom[r]) {
                if (queued[callee]) continue;
                queue.push_back(callee);
                queued[callee] = true;
            }
        }
    }
};

}  // namespace

InstructionLists::InstructionLists(std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> lists) {
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(lists.size());
    starts_.reserve(lists.size() + 1);
    for (const auto& [instruction, list] : lists) {
        keys_.push_back(instruction);
        starts_.push_back(static_cast<std::uint32_t>(items_.size()));
        items_.insert(items_.end(), list.begin(), list.end());
    }
    starts_.push_back(static_cast<std::uint32_t>(items_.size()));
}

std::span<const std::int32_t> InstructionLists::operator[](std::size_t instruction) const {
    const auto it = std::lower_bound(keys_.begin(), keys_.end(), static_cast<std::int64_t>(instruction),
                                     [](std::int32_t key, std::int64_t wanted) { return key < wanted; });
    if (it == keys_.end() || *it != static_cast<std::int64_t>(instruction)) return {};
    const auto k = static_cast<std::size_t>(it - keys_.begin());
    return std::span<const std::int32_t>(items_).subspan(starts_[k], starts_[k + 1] - starts_[k]);
}

AddressIndex::AddressIndex(const std::vector<TrackedInstruction>& program) {
    sorted_.reserve(program.size());
    for (std::size_t i = 0; i < program.size(); ++i)
        sorted_.emplace_back(MirroredAddress(program[i].address), static_cast<std::int32_t>(i));
    // By address, the first instruction first: it is the one found. A
    // program's addresses mostly rise already.
    if (!std::is_sorted(sorted_.begin(), sorted_.end())) std::sort(sorted_.begin(), sorted_.end());
}

std::int32_t AddressIndex::Find(std::int32_t address) const {
    const std::int32_t mirrored = MirroredAddress(address);
    const auto it =
        std::lower_bound(sorted_.begin(), sorted_.end(), std::pair<std::int32_t, std::int32_t>{mirrored, -1});
    return it != sorted_.end() && it->first == mirrored ? it->second : -1;
}

std::int32_t MirroredAddress(std::int32_t address) {
    address &= 0xFFFFFF;
    if ((address & 0x8000) != 0) address &= 0x7FFFFF;
    return address;
}

bool DirectTarget(const TrackedInstruction& ins, std::int32_t& target) {
    const std::int32_t bank = ins.address & 0xFF0000;
    const std::uint8_t op = ins.bytes[0];
    const std::int32_t word = ins.size >= 3 ? ins.bytes[1] | (ins.bytes[2] << 8) : 0;
    switch (FlowOf(ins)) {
        case Flow::Branch:
            if (ins.size != 2) return false;
            target = bank | ((ins.address + 2 + static_cast<std::int8_t>(ins.bytes[1])) & 0xFFFF);
            return true;
        case Flow::Always:
        case Flow::Call:
            if (op == 0x80 && ins.size == 2) {
                target = bank | ((ins.address + 2 + static_cast<std::int8_t>(ins.bytes[1])) & 0xFFFF);
                return true;
            }
            if (op == 0x82 && ins.size == 3) {
                target = bank | ((ins.address + 3 + static_cast<std::int16_t>(word)) & 0xFFFF);
                return true;
            }
            if ((op == 0x4C || op == 0x20) && ins.size == 3) {
                target = bank | word;
                return true;
            }
            if ((op == 0x5C || op == 0x22) && ins.size == 4) {
                target = word | (ins.bytes[3] << 16);
                return true;
            }
            return false;
        default:
            return false;
    }
}

WidthResults TrackWidths(const std::vector<TrackedInstruction>& program, const ProgramVectors& vectors) {
    Walk walk(program);
    const Value entry{Bit::Entry, {}};
    const Value unknown{Bit::Unknown, {}};
    // Every direct call target is a routine, followed with its entry widths
    // as a parameter.
    std::vector<std::int32_t> routineEntries;
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (FlowOf(program[i]) != Flow::Call) continue;
        const std::int32_t callee = walk.targetOf[i];  // -1 without a direct target
        if (callee >= 0 && walk.routineOf[static_cast<std::size_t>(callee)] < 0) {
            walk.routineOf[static_cast<std::size_t>(callee)] = 0;
            routineEntries.push_back(callee);
        }
    }
    std::sort(routineEntries.begin(), routineEntries.end());
    for (std::int32_t callee : routineEntries)
        walk.routineOf[static_cast<std::size_t>(callee)] =
            static_cast<std::int64_t>(walk.AddContext(callee, true, Flags{entry, entry, entry, entry}));

    // The vectors: reset in emulation mode, the others unknown.
    constexpr std::size_t kResetVector = 1;
    for (std::size_t v = 0; v < vectors.vectors.size(); ++v) {
        if (vectors.vectors[v] == 0) continue;
        const std::int32_t handler = walk.Find(vectors.vectors[v]);
        if (handler < 0) continue;
        Flags start{unknown, unknown, unknown, unknown};
        if (v == kResetVector && vectors.fromTable) {
            const WidthOrigin reset = At(WidthOrigin::Kind::Reset, handler);
            start = Flags{Value{Bit::Set, reset}, Value{Bit::Set, reset}, unknown, Value{Bit::Set, reset}};
        }
        walk.AddContext(handler, false, start);
    }
    walk.Drain();
    // Code that nothing reaches (after a jump table, a computed jump, or a
    // program without vectors): followed from unknown widths, in source order.
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (walk.reached[i]) continue;
        walk.AddContext(static_cast<std::int32_t>(i), false, Flags{unknown, unknown, unknown, unknown});
        walk.Drain();
    }
    walk.SettleEntries();

    WidthResults results;
    results.accumulator.resize(program.size());
    results.index.resize(program.size());
    results.accumulatorAfter.resize(program.size());
    results.indexAfter.resize(program.size());
    std::vector<std::size_t> contextsOf;
    for (std::size_t at = 0; at < program.size(); ++at) {
        // The instruction's contexts in their order (the first known origin
        // of a width is the one kept); most instructions have one.
        contextsOf.clear();
        const Walk::Slot& first = walk.firstSlots[at];
        if (first.context != Walk::kNoContext) contextsOf.push_back(first.context);
        for (std::int32_t s = first.next; s >= 0; s = walk.others[static_cast<std::size_t>(s)].next)
            contextsOf.push_back(walk.others[static_cast<std::size_t>(s)].context);
        if (contextsOf.size() > 1) std::sort(contextsOf.begin(), contextsOf.end());
        const auto i = static_cast<std::int32_t>(at);
        Flags f, after;
        for (const std::size_t k : contextsOf) {
            const Walk::Context& c = walk.contexts[k];
            const State begins = walk.Effective(k, i);
            f = Join(f, Substitute(begins.flags, c.concreteEntry));
            after = Join(after, Substitute(walk.After(begins, i).flags, c.concreteEntry));
        }
        results.accumulator[at] = KnownWidth{WidthOf(f.m.bit), f.m.Origin()};
        results.index[at] = KnownWidth{WidthOf(f.x.bit), f.x.Origin()};
        if (results.accumulator[at].width == RegisterWidth::Unknown) results.accumulator[at].origin = {};
        if (results.index[at].width == RegisterWidth::Unknown) results.index[at].origin = {};
        results.accumulatorAfter[at] = WidthOf(after.m.bit);
        results.indexAfter[at] = WidthOf(after.x.bit);
    }
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> returns, callers;
    for (std::size_t k = 0; k < walk.contexts.size(); ++k) {
        const Walk::Context& c = walk.contexts[k];
        if (!c.routine) continue;
        std::vector<std::int32_t> back = c.returnSites;
        std::sort(back.begin(), back.end());
        returns.emplace_back(c.entry, std::move(back));
        std::vector<std::int32_t> sites;
        for (const auto& [caller, site] : c.callers)
            if (std::find(sites.begin(), sites.end(), site) == sites.end()) sites.push_back(site);
        std::sort(sites.begin(), sites.end());
        callers.emplace_back(c.entry, std::move(sites));
    }
    results.returns = InstructionLists(std::move(returns));
    results.callers = InstructionLists(std::move(callers));
    return results;
}

std::shared_ptr<const WidthResults> TrackWidths(const std::vector<TrackedInstruction>& program,
                                                const ProgramVectors& vectors, WidthMemo* memo) {
    if (memo && memo->results && memo->vectors == vectors && memo->program == program) return memo->results;
    auto results = std::make_shared<const WidthResults>(TrackWidths(program, vectors));
    if (memo) {
        memo->program = program;
        memo->vectors = vectors;
        memo->results = results;
    }
    return results;
}

}  // namespace koble
