/*
 * Decides for one statement at a time whether a result of an earlier pass can stand in for working
 * it out again, and records the new result when it cannot. The statement's single memo word drives
 * this: its top bit tells an encoding from the head of a chain of evaluations, and link_ walks
 * that chain operand by operand. The calls go in pairs, Recall then Remember,
 * ReplayOrBeginEncoding then EndEncoding, the second following when the first gives false. With
 * check_ set, a result that still holds is set aside, reported as not found, and compared in the
 * second call.
 */
#include "reuse/run_reuse.h"

#include <algorithm>
#include <string>

#include "core/run_error.h"
#include "core/symbol_record.h"
#include "core/text_helpers.h"

namespace koble {

// The mark of an encoding lies above every ref either memo gives.
static_assert(EvaluationMemo::kArenaBytes / 4 < RememberedStatement::kEncoding &&
              EncodingMemo::kArenaBytes / 4 < RememberedStatement::kEncoding);
// An encoding's ref lies below the inline mark, and an inline word as well.
static_assert(EncodingMemo::kArenaBytes / 4 < RememberedStatement::kInlineEncoding &&
              EncodingMemo::kInlineLimit <= RememberedStatement::kInlineEncoding);

// Needs a link_ that is not null, which RecallsEvaluations tells. One entry is looked at, the one
// link_ leads to; the rest of the chain is not searched.
bool RunReuse::Recall(std::string_view operand, std::int32_t& value, int& code) {
    // Only a statement's memo word may hold an encoding; no link in a chain does.
    const EvaluationMemo::Ref old = (*link_ & RememberedStatement::kEncoding) != 0 ? 0 : *link_;
    // Both are set before any return, since a Remember after a failed recall uses them to choose
    // the entry to replace.
    compared_ = old;
    sameText_ = false;
    if (old == 0) return false;
    const EvaluationMemo::Entry e = evaluations_.At(old);
    if (e.text != operand) return false;
    sameText_ = true;
    const SymbolRecord* pool = ctx_.symbols.SymbolPool.get();
    // Reads lie in pairs: for i = 1, word 2 is the index in the symbol pool and word 3 the value
    // it had. One changed value rejects the entry.
    for (std::size_t i = 0; i < e.readCount; ++i)
        if (static_cast<std::uint32_t>(pool[e.reads[2 * i]].value) != e.reads[2 * i + 1]) return false;
    if (check_) {
        // Worked out anew, then compared in Remember.
        evaluationHeld_ = true;
        heldValue_ = e.value;
        heldCode_ = e.code;
        // A pointer into the arena, which stays good while the operand is worked out because
        // blocks never move.
        heldNext_ = e.next;
        return false;
    }
    // Moves on to the link inside this entry, so the next operand meets the result that followed
    // it.
    link_ = e.next;
    value = e.value;
    code = e.code;
    return true;
}

// Follows a Recall that gave false, with link_ unmoved since. A held result is only compared here;
// nothing is stored for it.
void RunReuse::Remember(std::string_view operand, std::int32_t value, int code, const SymbolReads& reads) {
    if (evaluationHeld_) {
        evaluationHeld_ = false;
        if (value != heldValue_ || code != heldCode_) {
            throw RuntimeIoError("replay check", std::string(ctx_.source.SourceName.view()),
                                 "line " + std::to_string(ctx_.source.LineNumber) + ": the operand " +
                                     std::string(operand) + " was remembered as " + std::to_string(heldValue_) +
                                     " (code " + std::to_string(heldCode_) + "), worked out anew it is " +
                                     std::to_string(value) + " (code " + std::to_string(code) + ")");
        }
        link_ = heldNext_;  // as a recall would have left it
        return;
    }
    // The new result takes the place of the one compared in the chain.
    const EvaluationMemo::Ref old = compared_;
    // Keeps the results behind the replaced one reachable: in a chain A, B, C where B no longer
    // holds, A then leads to the new B, and that to C. The old entry keeps its room in the arena
    // until Clear.
    const EvaluationMemo::Ref next = old != 0 ? *evaluations_.At(old).next : 0;
    const EvaluationMemo::Ref added = evaluations_.Add(operand, value, code, reads, next);
    if (added != 0) {
        *link_ = added;
        link_ = evaluations_.At(added).next;
    } else if (sameText_) {
        // Nothing was added, but the entry was for this same operand, so it is stepped over to
        // keep later operands in line. With another text link_ stays, and the next operand is
        // compared with the same entry.
        link_ = evaluations_.At(old).next;
    }
}

// True means the output is already in ctx and the encoder is not needed. False with a non-null
// encoding_ starts a recording that EndEncoding must close.
bool RunReuse::ReplayOrBeginEncoding(Context& ctx, int& code) {
    if (encoding_ == nullptr) return false;
    const std::uint32_t held = *encoding_;
    if ((held & RememberedStatement::kEncoding) != 0) {
        const bool inline_ = (held & RememberedStatement::kInlineEncoding) != 0;
        if (!check_) {
            if (inline_) {
                EncodingMemo::ReplayInline(held, ctx);
                code = 0;
                return true;
            }
            // An encoding that no longer holds falls through to the recording below; its ref stays
            // in the memo word, so EndEncoding can offer its room to Store.
            if (encodings_.Replay(held & ~RememberedStatement::kEncoding, ctx, code)) return true;
        } else {
            // Replayed aside, then encoded anew and compared in EndEncoding.
            const Replayed before = Capture(ctx, 0);
            int replayedCode = 0;
            if (inline_) EncodingMemo::ReplayInline(held, ctx);
            if (inline_ || encodings_.Replay(held & ~RememberedStatement::kEncoding, ctx, replayedCode)) {
                heldEncoding_ = Capture(ctx, replayedCode);
                encodingHeld_ = true;
                // Undoes the replay, so the encoder starts from the same output and exclusions as
                // it would without the check.
                Restore(ctx, before);
            }
        }
    }
    encodingLocation_ = ctx.location.LocationCounter;
    // reads_ serves one encoding after another, so the reads of the previous one are dropped
    // before it is handed out again.
    reads_.count = 0;
    reads_.usable = true;
    encodingReads = &reads_;
    locationRead = false;
    // The encoding is remembered whole: its evaluations need not be as well
    // (and a remembered evaluation, not looked up again, would tell no reads).
    savedLink_ = link_;
    // While this is null RecallsEvaluations gives false; EndEncoding puts the saved link back.
    link_ = nullptr;
    return false;
}

// The comparison comes first: when it throws, the memo word still holds the encoding that was
// found to differ.
void RunReuse::EndEncoding(Context& ctx, int code) {
    if (encoding_ == nullptr) return;
    if (encodingHeld_) {
        encodingHeld_ = false;
        CheckAgainst(ctx, heldEncoding_, code, "encoding");
    }
    link_ = savedLink_;
    encodingReads = nullptr;
    // An inline word of 5 is kept as 0xC0000005, both marks set above it.
    if (EncodingMemo::Inlinable(locationRead, code, ctx, reads_)) {
        *encoding_ =
            RememberedStatement::kEncoding | RememberedStatement::kInlineEncoding | EncodingMemo::InlineWord(ctx);
        return;
    }
    // Only an arena encoding has room to offer: 0x80000007 gives ref 7, while an inline word or a
    // chain head gives 0.
    const std::uint32_t held = *encoding_;
    const EncodingMemo::Ref old =
        (held & RememberedStatement::kEncoding) != 0 && (held & RememberedStatement::kInlineEncoding) == 0
            ? held & ~RememberedStatement::kEncoding
            : 0;
    const EncodingMemo::Ref kept = encodings_.Store(old, encodingLocation_, locationRead, code, ctx, reads_);
    if (kept != 0) *encoding_ = kept | RememberedStatement::kEncoding;
}

RunReuse::Replayed RunReuse::Capture(const Context& ctx, int code) {
    Replayed r;
    r.bytes = ctx.output.StatementBytes;
    r.byteCount = ctx.output.byteCount;
    r.exclusions = ctx.encoder.exclusions;
    r.code = code;
    return r;
}

// The code is not put back, as a replay under check_ writes it to a local variable.
void RunReuse::Restore(Context& ctx, const Replayed& before) {
    ctx.output.StatementBytes = before.bytes;
    ctx.output.byteCount = before.byteCount;
    ctx.encoder.exclusions = before.exclusions;
}

namespace {

// Shows at most 16 bytes: a count of 20 gives 16 hex pairs, then " ..." and "(20 bytes)". The
// count is printed unclamped, so an odd one remains visible in the message.
std::string BytesText(const std::array<std::uint8_t, 256>& bytes, std::int32_t count) {
    std::string s;
    const std::int32_t shown = std::clamp<std::int32_t>(count, 0, 16);
    for (std::int32_t i = 0; i < shown; ++i) {
        if (i > 0) s += ' ';
        s += HexText(bytes[static_cast<std::size_t>(i)], 2).view();
    }
    if (count > shown) s += " ...";
    return s + " (" + std::to_string(count) + " bytes)";
}

}  // namespace

void RunReuse::CheckAgainst(const Context& ctx, const Replayed& replayed, int code, const char* what) const {
    const StatementOutput& out = ctx.output;
    const SizeExclusions& ex = ctx.encoder.exclusions;
    // Bytes past the count are no part of the result and may differ; the clamp keeps the
    // comparison inside the 256-byte arrays.
    const std::size_t compared = static_cast<std::size_t>(std::clamp<std::int32_t>(out.byteCount, 0, 256));
    const bool same =
        code == replayed.code && out.byteCount == replayed.byteCount &&
        std::equal(out.StatementBytes.begin(), out.StatementBytes.begin() + compared, replayed.bytes.begin()) &&
        ex.NoDirectPage == replayed.exclusions.NoDirectPage && ex.NoAbsolute == replayed.exclusions.NoAbsolute &&
        ex.NoLong == replayed.exclusions.NoLong;
    if (same) return;
    throw RuntimeIoError("replay check", std::string(ctx.source.SourceName.view()),
                         "line " + std::to_string(ctx.source.LineNumber) + ": the remembered " + what + " gave " +
                             BytesText(replayed.bytes, replayed.byteCount) + ", code " + std::to_string(replayed.code) +
                             "; worked out anew: " + BytesText(out.StatementBytes, out.byteCount) + ", code " +
                             std::to_string(code));
}

}  // namespace koble
