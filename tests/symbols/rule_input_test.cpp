// The encoding rules and the evaluator reach the run only through RuleInput,
// whose every read is recorded for the memo: the rules cannot name the
// context, the input does not give it out, and each of its reads leaves its
// mark in what the statement's observer records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/reuse_observer.h"
#include "encoder/encoders.h"
#include "symbols/expression.h"
#include "symbols/rule_input.h"
#include "symbols/symbol_table.h"

namespace {

namespace fs = std::filesystem;

// The input hands out no context, by conversion or by member.
template <typename T>
concept ReachesTheContext = requires(T in) {
    in.ctx_;
};
static_assert(!ReachesTheContext<koble::RuleInput>);
static_assert(!std::is_convertible_v<koble::RuleInput, koble::Context&>);
static_assert(!std::is_convertible_v<koble::RuleInput, const koble::Context&>);
static_assert(!std::is_convertible_v<koble::RuleInput, koble::Context*>);
// The encoders are given the input, not the context; and the input costs no
// more to pass than the context did.
static_assert(std::is_same_v<koble::EncoderFunction,
                             int (*)(koble::RuleInput, const koble::Statement&, const koble::MnemonicRow&)>);
static_assert(sizeof(koble::RuleInput) == sizeof(void*));

// The files of the rules and of the evaluator: none of them names the
// context, so a helper cannot be handed it to read what the memo does not
// record.
TEST(RuleInput, TheRulesNameNoContext) {
    const fs::path root = fs::path(KOBLE_SOURCE_DIR) / "src" / "koble";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / "encoder")) files.push_back(entry.path());
    for (const char* name : {"expression.cpp", "flat_operands.cpp", "operand_values.cpp", "evaluator_parts.h"})
        files.push_back(root / "symbols" / name);
    ASSERT_GT(files.size(), 8u);
    const std::regex context(R"(\bContext\b|\bctx\b|\bctx_\b)");
    for (const fs::path& file : files) {
        std::ifstream in(file);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
            EXPECT_FALSE(std::regex_search(line, context)) << file.filename().string() << ":" << number << ": " << line;
    }
}

// Records what the evaluation and the encoding being recorded read.
class RecordingObserver final : public koble::ReuseObserver {
public:
    RecordingObserver() {
        encodingReads = &encoding;
        evaluationReads = &evaluation;
    }
    bool RecallsEvaluations() const override { return false; }
    bool Recall(std::string_view, std::int32_t&, int&) override { return false; }
    void Remember(std::string_view, std::int32_t, int, const koble::SymbolReads&) override {}
    bool ReplayOrBeginEncoding(koble::Context&, int&) override { return false; }
    void EndEncoding(koble::Context&, int) override {}
    koble::SymbolReads encoding;
    koble::SymbolReads evaluation;
};

class RuleInputReads : public ::testing::Test {
protected:
    RuleInputReads() : ctx(out, err) {
        koble::AllocateSymbolPool(ctx, koble::SymbolPoolSize);
        koble::DefineSymbol(ctx, "FIRST", 0x1234);
        koble::DefineSymbol(ctx, "SECOND", 0x7E0000);
        ctx.symbols.MinusLabelTable[2] = 0x8010;
        ctx.location.LocationCounter = 0x8123;
        ctx.observer = &observer;
    }
    ~RuleInputReads() override {
        ctx.observer = nullptr;
        koble::ReleaseSymbolPool(ctx);
    }
    std::ostringstream out, err;
    koble::Context ctx;
    RecordingObserver observer;
};

TEST_F(RuleInputReads, EachReadIsRecorded) {
    const koble::RuleInput in(ctx);
    std::int32_t value = 0;
    ASSERT_TRUE(in.SymbolValue("SECOND", value));
    EXPECT_EQ(value, 0x7E0000);
    EXPECT_EQ(in.AnonymousLevel(false, 2), 0x8010);
    EXPECT_FALSE(observer.locationRead);
    EXPECT_EQ(in.LocationCounter(), 0x8123);
    EXPECT_TRUE(observer.locationRead);

    // The symbol as (record 1, value); the level under its own key.
    ASSERT_EQ(observer.encoding.count, 2u);
    EXPECT_TRUE(observer.encoding.usable);
    EXPECT_EQ(observer.encoding.keys[0], 1);
    EXPECT_EQ(observer.encoding.values[0], 0x7E0000);
    EXPECT_EQ(observer.encoding.keys[1], koble::SymbolReads::AnonymousKey(false, 2));
    EXPECT_EQ(observer.encoding.values[1], 0x8010);
    // An evaluation that read a level is not remembered at all.
    EXPECT_FALSE(observer.evaluation.usable);
}

TEST_F(RuleInputReads, WhatCannotBeRepeatedIsMarkedSo) {
    const koble::RuleInput in(ctx);
    std::int32_t value = 0;
    EXPECT_FALSE(in.SymbolValue("LATER", value));  // a later definition may give it
    EXPECT_FALSE(observer.encoding.usable);
    EXPECT_FALSE(observer.evaluation.usable);

    RecordingObserver again;
    ctx.observer = &again;
    in.WriteDivisionByZero(1);  // the message must come again in the next pass
    EXPECT_FALSE(again.encoding.usable);
    EXPECT_FALSE(again.evaluation.usable);
    EXPECT_NE(out.str().find("Division by zero"), std::string::npos);
}

// Through the evaluator: an expression's symbols reach the recording.
TEST_F(RuleInputReads, TheEvaluatorReadsThroughTheInput) {
    std::int32_t value = 0;
    EXPECT_EQ(koble::EvaluateExpression(koble::RuleInput(ctx), "FIRST+2*SECOND", value), 0);
    EXPECT_EQ(value, static_cast<std::int32_t>(0x1234u + 2u * 0x7E0000u));
    ASSERT_EQ(observer.encoding.count, 2u);
    EXPECT_TRUE(observer.encoding.usable);
    const std::set<std::pair<std::int32_t, std::int32_t>> reads = {
        {observer.encoding.keys[0], observer.encoding.values[0]},
        {observer.encoding.keys[1], observer.encoding.values[1]}};
    EXPECT_EQ(reads, (std::set<std::pair<std::int32_t, std::int32_t>>{{0, 0x1234}, {1, 0x7E0000}}));
}

}  // namespace
