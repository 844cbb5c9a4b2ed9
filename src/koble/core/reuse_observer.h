// What the evaluator and the encoders tell whoever keeps results from one
// pass for the next: what an evaluation read, and where a result worked out
// before may stand in. The statement loop puts one in the context for each
// statement (or none); nothing it does may change a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace koble {

struct Context;

// What an evaluation, or every evaluation of a statement, read: the symbols
// found (record, value) and the anonymous label levels (AnonymousKey,
// value). Not usable when a name was missed, a message was written or
// there were too many reads.
struct SymbolReads {
    static constexpr std::size_t kMaxReads = 16;
    // The key of an anonymous level: below every record number.
    static constexpr std::int32_t AnonymousKey(bool plus, std::size_t level) {
        return -1 - static_cast<std::int32_t>(level) - (plus ? 17 : 0);
    }
    std::int32_t keys[kMaxReads];
    std::int32_t values[kMaxReads];
    std::size_t count = 0;
    bool usable = true;
    void Read(std::int32_t key, std::int32_t value) {
        if (count < kMaxReads) {
            keys[count] = key;
            values[count] = value;
            ++count;
        } else {
            usable = false;
        }
    }
};

class ReuseObserver {
public:
    // Where the statement keeps the record its lookups found (-1: none yet):
    // the label's and the operand's. Null: nowhere.
    std::int16_t* labelHint = nullptr;
    std::int16_t* lookupHint = nullptr;
    // The reads of the evaluation being recorded, and of the encoding being
    // recorded (null: none is).
    SymbolReads* evaluationReads = nullptr;
    SymbolReads* encodingReads = nullptr;
    // The encoding being recorded read the LocationCounter.
    bool locationRead = false;

    // Tells every recording that the result cannot be repeated from its reads.
    void Unrepeatable() {
        if (evaluationReads) evaluationReads->usable = false;
        if (encodingReads) encodingReads->usable = false;
    }
    void SymbolRead(std::int32_t record, std::int32_t value) {
        if (evaluationReads) evaluationReads->Read(record, value);
        if (encodingReads) encodingReads->Read(record, value);
    }

    // Compound operands: true, with value and code, when a result kept for
    // this text still holds; else the evaluator works it out, recording
    // its reads, and hands the result to Remember.
    virtual bool RecallsEvaluations() const = 0;
    virtual bool Recall(std::string_view operand, std::int32_t& value, int& code) = 0;
    virtual void Remember(std::string_view operand, std::int32_t value, int code, const SymbolReads& reads) = 0;

    // Encodings of instructions and data lists: true, with the statement's
    // bytes, count, exclusions and code set, when the kept encoding still
    // holds; else the encoding runs next, then EndEncoding is told its code.
    virtual bool ReplayOrBeginEncoding(Context& ctx, int& code) = 0;
    virtual void EndEncoding(Context& ctx, int code) = 0;

protected:
    ~ReuseObserver() = default;
};

}  // namespace koble
