// Fuzz target: the evaluator against its reference copy (the plain
// text-rewriting form kept with the symbol tests). Code, value, PreparedText
// and the console lines must agree on every operand.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "core/context.h"
#include "reference_evaluator.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace {

struct Outcome {
    int code = 0;
    std::int32_t value = 12345;
    koble::SourceText prepared = koble::SourceText("unset");
    std::string console;
};

// Symbols of every kind of value, names that are keywords or hold operator
// characters, an 18-character name and a longer one cut to it, a name
// defined twice.
void DefineSymbols(koble::Context& ctx) {
    struct NamedValue {
        const char* name;
        std::int32_t value;
    };
    static constexpr NamedValue kSymbols[] = {
        {"START", 0x8000},
        {"LABEL", 0x8123},
        {"ZERO", 0},
        {"ONE", 1},
        {"NEG", -1},
        {"MINUS5", -5},
        {"BIG", INT_MAX},
        {"MIN", INT_MIN},
        {"HIGH", 0x12345678},
        {"FF", 255},
        {"A", 3},
        {"B", 0x100},
        {"_X", 7},
        {"ABCDEFGHIJKLMNOPQR", 18},
        {"ABCDEFGHIJKLMNOPQRST", 20},
        {"DUP", 1},
        {"DUP", 2},
        {"MOD", 5},
        {"AND", 6},
        {"A<<B", 11},
        {"X>>1", 12},
        {"Q-R", 14},
        {"M.N", 15},
    };
    constexpr int kCount = sizeof kSymbols / sizeof kSymbols[0];
    ctx.symbols.SymbolPool = koble::MakeSymbolRecords(kCount);
    ctx.symbols.poolCapacity = kCount;
    ctx.symbols.index.assign(koble::kIndexSlots, -1);
    for (const auto& s : kSymbols) koble::DefineSymbol(ctx, s.name, s.value);
    for (int level = 1; level <= 16; ++level) {
        ctx.symbols.MinusLabelTable[static_cast<std::size_t>(level)] = 0x8000 + level;
        ctx.symbols.PlusLabelTable[static_cast<std::size_t>(level)] = 0x9000 + level;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    ctx.run.pass = koble::Pass::Two;
    DefineSymbols(ctx);

    // Longer than a caller would cut out, so that the cut at 255 is met too.
    std::string_view operand(reinterpret_cast<const char*>(data), size);
    if (operand.size() > 300) operand = operand.substr(0, 300);

    Outcome got, want;
    got.code = koble::EvaluateExpression(ctx, operand, got.value, &got.prepared);
    got.console = console.str();
    console.str("");
    want.code = koble::reference::EvaluateExpression(ctx, operand, want.value, &want.prepared);
    want.console = console.str();

    if (got.code != want.code || got.value != want.value || !(got.prepared == want.prepared) ||
        got.console != want.console) {
        std::fprintf(stderr, "code %d/%d value %d/%d prepared \"%s\"/\"%s\" console \"%s\"/\"%s\"\n", got.code,
                     want.code, got.value, want.value, got.prepared.c_str(), want.prepared.c_str(), got.console.c_str(),
                     want.console.c_str());
        std::abort();
    }
    return 0;
}
