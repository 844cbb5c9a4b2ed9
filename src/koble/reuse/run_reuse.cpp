#include "reuse/run_reuse.h"

#include "symbols/symbol_record.h"

namespace koble {

bool RunReuse::Recall(std::string_view operand, std::int32_t& value, int& code) {
    const EvaluationMemo::Ref old = *link_;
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
    if (*encoding_ != 0 && encodings_.Replay(*encoding_, ctx, code)) return true;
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
    *encoding_ = encodings_.Store(*encoding_, encodingLocation_, locationRead, code, ctx, reads_);
}

}  // namespace koble
