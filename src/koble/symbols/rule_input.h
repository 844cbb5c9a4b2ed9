// What the encoding rules and the operand evaluation are given of a run. A
// later pass replays a remembered result while everything it read still
// holds, so each read must be one the memo records: the input holds the
// context out of reach and offers only the reads that tell the statement's
// observer, plus the statement's output the rule fills. A rule that starts
// reading anything else does not compile until that read is added here, with
// its recording.
//
// The rules read besides: the statement's own fields and its mnemonic row,
// which a statement's memo record keeps for one statement of one prepared
// source (read once per run and never changed), and the constant tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/diagnostic_observer.h"
#include "core/messages.h"
#include "core/reuse_observer.h"
#include "core/symbol_record.h"
#include "symbols/symbol_table.h"

namespace koble {

class RuleInput {
public:
    explicit RuleInput(Context& ctx) : ctx_(&ctx) {}

    // What the rule writes: StatementBytes and byteCount, read back only
    // where the rule itself wrote them first.
    StatementOutput& Output() const { return ctx_->output; }
    // The size exclusions of the statement's form: none until the rule sets
    // its form's, and kept with the remembered encoding as part of its result.
    const SizeExclusions& FormExclusions() const { return ctx_->encoder.exclusions; }
    void SetFormExclusions(const SizeExclusions& exclusions) const { ctx_->encoder.exclusions = exclusions; }

    // The LocationCounter, noted as read: a remembered encoding is replayed
    // only at the same address.
    std::int32_t LocationCounter() const {
        if (ctx_->observer) ctx_->observer->locationRead = true;
        return ctx_->location.LocationCounter;
    }

    // The value of the first record named name (cut to 18 characters),
    // recorded as read. A name not found makes the result unrepeatable: a
    // later definition may give it. The record a name is found in stays its
    // record for the run (records are only appended), so its value is all a
    // replay has to compare.
    bool SymbolValue(std::string_view name, std::int32_t& value) const {
        ReuseObserver* const observer = ctx_->observer;
        std::int32_t i = 0;
        if (observer == nullptr) {
            if (!FindSymbol(*ctx_, name, i)) return false;
            value = ctx_->symbols.SymbolPool[static_cast<std::size_t>(i)].value;
            return true;
        }
        if (!FindSymbol(*ctx_, name, i, observer->lookupHint)) {
            observer->Unrepeatable();
            return false;
        }
        value = ctx_->symbols.SymbolPool[static_cast<std::size_t>(i)].value;
        observer->SymbolRead(i, value);
        return true;
    }

    // The address of an anonymous label level (0 to 16). The levels move as
    // anonymous labels are defined: an evaluation that reads one is not
    // remembered, but an encoding replays while the level holds.
    std::int32_t AnonymousLevel(bool plus, std::size_t level) const {
        const SymbolState& s = ctx_->symbols;
        const std::int32_t value = plus ? s.PlusLabelTable[level] : s.MinusLabelTable[level];
        if (ReuseObserver* const observer = ctx_->observer) {
            if (observer->evaluationReads) observer->evaluationReads->usable = false;
            if (observer->encodingReads) observer->encodingReads->Read(SymbolReads::AnonymousKey(plus, level), value);
        }
        return value;
    }

    // Writes "Division by zero" count times. A result that writes messages
    // is not remembered: the messages must come again.
    void WriteDivisionByZero(int count) const {
        if (count > 0 && ctx_->observer) ctx_->observer->Unrepeatable();
        for (; count > 0; --count) {
            WriteMessage(*ctx_, "Division by zero");
            if (ctx_->diagnostics) ctx_->diagnostics->DivisionByZero(*ctx_);
        }
    }

    // Where the results of compound operands are recalled from and
    // remembered (null: nowhere).
    ReuseObserver* Observer() const { return ctx_->observer; }

private:
    Context* ctx_;
};

}  // namespace koble
