// The reuse of one run: what later passes take over from earlier ones.
// Each statement's evaluations and encoding are remembered with what they
// read, and replayed while every value read still holds, so each pass gives
// what working every statement out anew gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/context.h"
#include "core/reuse_observer.h"
#include "reuse/encoding_memo.h"
#include "reuse/evaluation_memo.h"
#include "reuse/remembered_statements.h"

namespace koble {

class RunReuse final : public ReuseObserver {
public:
    // remember false keeps only the lookup hints: every pass works every
    // statement out anew (tests compare the two). check: every result that
    // would be replayed is worked out anew as well and compared with it; the
    // first difference stops the run (a RuntimeIoError naming the statement).
    RunReuse(const Context& ctx, bool remember, bool check = false)
        : ctx_(ctx), remember_(remember), check_(remember && check) {}
    RunReuse(const RunReuse&) = delete;
    RunReuse& operator=(const RunReuse&) = delete;

    // The statement being handled, and its end.
    void Begin(RememberedStatement& statement) {
        labelHint = &statement.hints[0];
        lookupHint = &statement.hints[1];
        if (remember_) {
            link_ = &statement.memo;
            encoding_ = &statement.memo;
        }
    }
    void End() {
        labelHint = nullptr;
        lookupHint = nullptr;
        link_ = nullptr;
        encoding_ = nullptr;
    }

    RememberedStatements& Statements() { return statements_; }
    // The statement's remembered encoding again, as its handler would replay
    // it, when it still holds and ended without error: StatementBytes,
    // byteCount and the size exclusions. False changes nothing.
    bool ReplayStatement(Context& ctx, const RememberedStatement& statement) {
        const std::uint32_t memo = statement.memo;
        if (!remember_ || (memo & RememberedStatement::kEncoding) == 0) return false;
        if ((memo & RememberedStatement::kInlineEncoding) != 0) {
            EncodingMemo::ReplayInline(memo, ctx);
            return true;
        }
        return encodings_.ReplayClean(memo & ~RememberedStatement::kEncoding, ctx);
    }
    bool Checking() const { return check_; }

    // What a replay gave a statement, kept under the checking mode until the
    // statement has been worked out anew.
    struct Replayed {
        std::array<std::uint8_t, 256> bytes{};
        std::int32_t byteCount = 0;
        SizeExclusions exclusions;
        int code = 0;
    };
    static Replayed Capture(const Context& ctx, int code);
    // Puts back what the statement's output and exclusions were before a replay.
    static void Restore(Context& ctx, const Replayed& before);
    // Under the checking mode: stops the run when the statement worked out
    // anew (ctx's output and code) differs from what was replayed.
    void CheckAgainst(const Context& ctx, const Replayed& replayed, int code, const char* what) const;

    // After the last pass: everything remembered is given back.
    void Release() {
        End();
        statements_.Clear();
        evaluations_.Clear();
        encodings_.Clear();
        compared_ = 0;
    }

    bool RecallsEvaluations() const override { return link_ != nullptr; }
    bool Recall(std::string_view operand, std::int32_t& value, int& code) override;
    void Remember(std::string_view operand, std::int32_t value, int code, const SymbolReads& reads) override;
    bool ReplayOrBeginEncoding(Context& ctx, int& code) override;
    void EndEncoding(Context& ctx, int code) override;

private:
    const Context& ctx_;  // whose symbols a recall reads
    bool remember_;
    bool check_;
    // Under the checking mode: the evaluation recalled, compared in Remember
    // with the one worked out anew, and the encoding replayed, compared in
    // EndEncoding.
    bool evaluationHeld_ = false;
    std::int32_t heldValue_ = 0;
    int heldCode_ = 0;
    EvaluationMemo::Ref* heldNext_ = nullptr;
    bool encodingHeld_ = false;
    Replayed heldEncoding_;
    RememberedStatements statements_;
    EvaluationMemo evaluations_;
    EncodingMemo encodings_;
    // The link to the result the statement's next evaluation is compared
    // with, and where its encoding is kept, marked (null: nothing is
    // remembered). Both start at the statement's memo word: a head that is
    // an encoding is no evaluation, and the other way round.
    EvaluationMemo::Ref* link_ = nullptr;
    std::uint32_t* encoding_ = nullptr;
    // Between Recall and Remember: the result compared, and whether its text was the same.
    EvaluationMemo::Ref compared_ = 0;
    bool sameText_ = false;
    // While an encoding is recorded.
    SymbolReads reads_;
    std::int32_t encodingLocation_ = 0;
    EvaluationMemo::Ref* savedLink_ = nullptr;
};

// Puts the reuse of one statement in the context while it is handled.
class ReuseScope {
public:
    ReuseScope(Context& ctx, RunReuse& reuse, RememberedStatement& statement) : ctx_(ctx), reuse_(reuse) {
        reuse.Begin(statement);
        ctx.observer = &reuse;
    }
    ~ReuseScope() {
        ctx_.observer = nullptr;
        reuse_.End();
    }
    ReuseScope(const ReuseScope&) = delete;
    ReuseScope& operator=(const ReuseScope&) = delete;

private:
    Context& ctx_;
    RunReuse& reuse_;
};

}  // namespace koble
