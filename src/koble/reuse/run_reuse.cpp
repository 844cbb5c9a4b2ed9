#include "reuse/run_reuse.h"

#include "symbols/symbol_record.h"

namespace koble {

// The mark of an encoding lies above every ref either memo gives.
static_assert(EvaluationMemo::MaxBytes / 4 < RememberedStatement::kEncoding &&
              EncodingMemo::MaxBytes / 4 < RememberedStatement::kEncoding);

bool RunReuse::Recall(std::string_view operand, std::int32_t& value, int& code) {
    // Only a statement's memo word may hold an encoding; no link in a chain does.
    const EvaluationMemo::Ref old = (*link_ & RememberedStatement::kEncoding) != 0 ? 0 : *link_;
    compared_ = old;
    sameText_ = false;
    if (old == 0) return false;
    const EvaluationMemo::Entry e = evaluations_.At(old);
    if (e.text != operand) return false;
    sameText_ = true;
    const SymbolRecord* pool = ctx_.symbols.SymbolPool.get();
    for (std::size_t i = 0; i < e.readCount; ++i)
        if (static_cast<std::uint32_t>(pool[e.reads[2 * i]].value) != e.reads[2 * i + 1]) return false;
    link_ = e.next;
    value = e.value;
    code = e.code;
    return true;
}

void RunReuse::Remember(std::string_view operand, std::int32_t value, int code, const SymbolReads& reads) {
    // The new result takes the place of the one compared in the chain.
    const EvaluationMemo::Ref old = compared_;
    const EvaluationMemo::Ref next = old != 0 ? *evaluations_.At(old).next : 0;
    const EvaluationMemo::Ref added = evaluations_.Add(operand, value, code, reads, next);
    if (added != 0) {
        *link_ = added;
        link_ = evaluations_.At(added).next;
    } else if (sameText_) {
        link_ = evaluations_.At(old).next;
    }
}

bool RunReuse::ReplayOrBeginEncoding(Context& ctx, int& code) {
    if (encoding_ == nullptr) return false;
    const std::uint32_t held = *encoding_;
    if ((held & RememberedStatement::kEncoding) != 0 &&
        encodings_.Replay(held & ~RememberedStatement::kEncoding, ctx, code))
        return true;
    encodingLocation_ = ctx.location.LocationCounter;
    reads_.count = 0;
    reads_.usable = true;
    encodingReads = &reads_;
    locationRead = false;
    // The encoding is remembered whole: its evaluations need not be as well
    // (and a remembered evaluation, not looked up again, would tell no reads).
    savedLink_ = link_;
    link_ = nullptr;
    return false;
}

void RunReuse::EndEncoding(Context& ctx, int code) {
    if (encoding_ == nullptr) return;
    link_ = savedLink_;
    encodingReads = nullptr;
    const std::uint32_t held = *encoding_;
    const EncodingMemo::Ref old =
        (held & RememberedStatement::kEncoding) != 0 ? held & ~RememberedStatement::kEncoding : 0;
    const EncodingMemo::Ref kept = encodings_.Store(old, encodingLocation_, locationRead, code, ctx, reads_);
    if (kept != 0) *encoding_ = kept | RememberedStatement::kEncoding;
}

}  // namespace koble
