// Fuzz target: the expression evaluator, with a few symbols defined and the
// anonymous label tables filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "core/context.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ostringstream console, errors;
    koble::Context ctx(console, errors);
    ctx.run.pass = koble::Pass::Two;
    // A small pool is enough for the names below; the evaluator only reads it.
    ctx.symbols.SymbolPool = koble::MakeSymbolRecords(16);
    ctx.symbols.poolCapacity = 16;
    ctx.symbols.index.assign(koble::kIndexSlots, -1);
    koble::DefineSymbol(ctx, "START", 0x8000);
    koble::DefineSymbol(ctx, "LABEL", 0x8123);
    koble::DefineSymbol(ctx, "NEGATIVE", -5);
    koble::DefineSymbol(ctx, "BIG", 0x7FFFFFFF);
    koble::DefineSymbol(ctx, "ABCDEFGHIJKLMNOPQR", 18);
    koble::DefineSymbol(ctx, "_X", 1);
    for (int level = 1; level <= 16; ++level) {
        ctx.symbols.MinusLabelTable[static_cast<std::size_t>(level)] = 0x8000 + level;
        ctx.symbols.PlusLabelTable[static_cast<std::size_t>(level)] = 0x9000 + level;
    }

    // The operand as the caller cuts it out of a statement: at most 255 characters.
    std::string_view operand(reinterpret_cast<const char*>(data), size);
    if (operand.size() > koble::SourceText::kCapacity) operand = operand.substr(0, koble::SourceText::kCapacity);

    std::int32_t value = 12345;
    koble::SourceText prepared;
    int code = koble::EvaluateExpression(ctx, operand, value, &prepared);
    if (code != 0 && code != koble::EvalMalformed && code != koble::EvalUndefinedSymbol) std::abort();
    if (code != 0 && value != 0) std::abort();
    if (prepared.size() > koble::SourceText::kCapacity) std::abort();
    return 0;
}
