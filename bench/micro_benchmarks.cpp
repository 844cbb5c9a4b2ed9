// Micro-benchmarks of the hot path: line preparation and splitting, the
// expression evaluator, one pass over a source and one whole run.
//
// The pass and run benchmarks assemble a built-in source of about 10,000
// lines; set KOBLE_BENCH_SOURCE to the main file of a generated source
// (bench/generate_source.py) to measure that instead. Its folder is used as it
// is: the run writes its output files next to it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "assembly/statement_loop.h"
#include "core/context.h"
#include "core/text_helpers.h"
#include "driver/koble.h"
#include "driver/pass_driver.h"
#include "driver/run.h"
#include "driver/setup.h"
#include "encoder/operand.h"
#include "source/splitter.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace {

using koble::Context;

// Swallows everything and never fails, like a console sent to /dev/null.
class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return c == EOF ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::ostream& NullStream() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

// Lines as they come in real sources: labels, tabs, lower case, comments,
// quotes, several statements on a line.
const std::vector<std::string>& TypicalLines() {
    static const std::vector<std::string> lines = {
        "MAIN_LOOP   LDA #$12            ; load the counter",
        "\tlda\tzp_0012,x\t; index into the table",
        "        STA WRAM_0100+2,Y",
        "        JSR DRAW_SPRITE_0042",
        "-       LDA (ZP_PTR),Y",
        "        BNE -               ; loop until done",
        "        DCB $01,$02,'Game Over',0",
        "        DCW TABLE_0007&$FFFF,(K_0003*4)+1",
        "K_0012       = ($40<<2)|(%1010.XOR.3)   ; a constant",
        "        PHA:PHX:PHY",
        "SCROLL_01AB:",
        "; a comment line with several words in it",
        "",
        "        LDA.L LRAM_0021,X",
        "        REP #$30",
        "        MVN $7E,$00",
    };
    return lines;
}

void BM_PrepareLine(benchmark::State& state) {
    const auto& lines = TypicalLines();
    for (auto _ : state) {
        for (const std::string& raw : lines) {
            koble::SourceText line = koble::PrepareLine(raw);
            benchmark::DoNotOptimize(line);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_PrepareLine);

void BM_PrepareAndSplitLine(benchmark::State& state) {
    const auto& lines = TypicalLines();
    koble::Statement stmt;
    std::int16_t index = koble::MnemonicNotFound;
    for (auto _ : state) {
        for (const std::string& raw : lines) {
            koble::SourceText line = koble::PrepareLine(raw);
            while (!line.empty()) {
                int code = koble::SplitStatement(line, stmt, index);
                benchmark::DoNotOptimize(code);
                benchmark::DoNotOptimize(stmt);
            }
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_PrepareAndSplitLine);

// A context with the symbol pool reserved and a few symbols defined.
std::unique_ptr<Context> EvaluatorContext() {
    auto ctx = std::make_unique<Context>(NullStream(), NullStream());
    koble::AllocateSymbolPool(*ctx, koble::SymbolPoolSize);
    const std::pair<const char*, std::int32_t> symbols[] = {
        {"START", 0x008000}, {"LABEL", 0x008123},   {"ZP_PTR", 0x10},      {"TABLE_0007", 0x02A100},
        {"K_0003", 5},       {"WRAM_0100", 0x0300}, {"SCREEN_WIDTH", 256}, {"PLAYER_X", 0x0200},
    };
    for (const auto& [name, value] : symbols) koble::DefineSymbol(*ctx, name, value);
    // A realistic table size: the lookups run against 8000 names.
    for (int i = 0; i < 7992; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "SYMBOL_%04X", i);
        koble::DefineSymbol(*ctx, name, i * 3);
    }
    return ctx;
}

const std::vector<std::string>& TypicalOperands() {
    static const std::vector<std::string> operands = {
        "$1234",
        "LABEL",
        "ZP_PTR+2",
        "SYMBOL_1F40",
        "LABEL-START",
        "(K_0003*4)+1",
        "TABLE_0007&$FFFF",
        "10-2-3",
        "'A'+0",
        "%10100101",
        "<LABEL+0",
        "(($40<<2)|(%1010.XOR.3))/2",
        "SCREEN_WIDTH*2+PLAYER_X",
        "-",
    };
    return operands;
}

void BM_EvaluateExpression(benchmark::State& state) {
    auto ctx = EvaluatorContext();
    const std::string& operand = TypicalOperands()[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) {
        std::int32_t value = 0;
        int code = koble::EvaluateExpression(*ctx, operand, value);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(value);
    }
    state.SetLabel(operand);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateExpression)->DenseRange(0, 13);

void BM_EvaluateTypicalMix(benchmark::State& state) {
    auto ctx = EvaluatorContext();
    const auto& operands = TypicalOperands();
    for (auto _ : state) {
        for (const std::string& operand : operands) {
            std::int32_t value = 0;
            benchmark::DoNotOptimize(koble::EvaluateExpression(*ctx, operand, value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * operands.size()));
}
BENCHMARK(BM_EvaluateTypicalMix);

// The built-in source: one bank of code in blocks that each define a label,
// use constants in several addressing modes, call earlier and later labels
// and hold a small data table.
std::string BuiltInSource(int& lines) {
    std::ostringstream s;
    s << "; built-in benchmark source\n"
         "        ORG $8000\n"
         "ZP_PTR       = $10\n"
         "ZP_TMP       = $12\n"
         "WRAM_BUF     = $0300\n"
         "LRAM_BIG     = $7E2000\n"
         "K_COUNT      = ($40<<2)|(%1010.XOR.3)\n"
         "K_MASK       = $F0&$3C\n"
         "START   SEI\n"
         "        CLC\n"
         "        XCE\n";
    lines = 11;
    const int blocks = 400;
    char buf[128];
    for (int b = 0; b < blocks; ++b) {
        std::snprintf(buf, sizeof buf, "BLOCK_%04d  LDA #$%02X          ; block %d\n", b, b & 0xFF, b);
        s << buf;
        s << "\tlda\tzp_tmp,x\n"
             "        STA WRAM_BUF+2,Y\n"
             "        LDA (ZP_PTR),Y\n"
             "        LDA.L LRAM_BIG,X\n"
             "        AND #K_MASK\n"
             "        LDX #K_COUNT\n"
             "-       DEX\n"
             "        BNE -               ; loop until done\n";
        std::snprintf(buf, sizeof buf, "        JSR BLOCK_%04d\n", b > 0 ? b - 1 : 0);
        s << buf;
        std::snprintf(buf, sizeof buf, "        JSR BLOCK_%04d\n", b + 1 < blocks ? b + 1 : b);
        s << buf;
        s << "        PHA:PHX:PHY\n"
             "        REP #$30\n"
             "        SEP #$20\n";
        std::snprintf(buf, sizeof buf, "        DCW BLOCK_%04d&$FFFF,(ZP_TMP*4)+1\n", b);
        s << buf;
        s << "        DCB $01,$02,'Game Over',0\n"
             "; a comment line with several words in it\n"
             "\n"
             "        PLY:PLX:PLA\n"
             "        RTS\n";
        lines += 20;
    }
    s << "        RTS\n";
    ++lines;
    return s.str();
}

// The source under test, written once into a scratch folder (or the
// generated one named by KOBLE_BENCH_SOURCE); the process works in its folder.
struct BenchSource {
    std::filesystem::path folder;
    std::string mainName;
    int lines = 0;
    bool scratch = false;  // a folder of our own, removed at exit
    ~BenchSource() {
        std::error_code ignored;
        if (scratch) std::filesystem::remove_all(folder, ignored);
    }
};

const BenchSource& Source() {
    static const BenchSource source = [] {
        BenchSource s;
        if (const char* given = std::getenv("KOBLE_BENCH_SOURCE"); given && *given) {
            std::filesystem::path p = std::filesystem::absolute(given);
            s.folder = p.parent_path();
            s.mainName = p.filename().string();
            std::ifstream in(p);
            std::string line;
            while (std::getline(in, line)) ++s.lines;
        } else {
            char pattern[] = "/tmp/koble_bench_XXXXXX";
            const char* made = mkdtemp(pattern);
            if (!made) std::abort();
            s.folder = made;
            s.mainName = "micro.asm";
            s.scratch = true;
            std::ofstream(s.folder / s.mainName) << BuiltInSource(s.lines);
        }
        std::filesystem::current_path(s.folder);
        return s;
    }();
    return source;
}

void RunPass(koble::Run& run, koble::Pass pass) {
    Context& ctx = run.ctx;
    ctx.run.pass = pass;
    ctx.source.LineNumber = 0;
    ctx.source.LineCount = 0;
    ctx.source.StatementCount = 0;
    ctx.source.StatementInLine = 0;
    ctx.source.ErrorCount = 0;
    ctx.location.LocationCounter = ctx.location.StartAddress;
    koble::PassTools tools;
    tools.reuse = &run.reuse;
    koble::AssembleSource(ctx, tools);
}

// One pass with every symbol already known (pass 2 after a pass 1), the
// steady state of the three passes.
void BM_AssemblePass(benchmark::State& state) {
    const BenchSource& src = Source();
    std::vector<std::string> args = {src.mainName};
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<koble::Run>(NullStream(), NullStream(), nullptr, true);
        run->ctx.source.analyzeOperand = &koble::AnalyzeOperand;
        if (koble::StartUp(*run, args) >= 0) {
            state.SkipWithError("set-up failed");
            break;
        }
        koble::FindStartAddress(run->ctx);
        RunPass(*run, koble::Pass::One);
        state.ResumeTiming();
        RunPass(*run, koble::Pass::Two);
        state.PauseTiming();
        benchmark::DoNotOptimize(run->ctx.source.ErrorCount);
        koble::CloseErrorListing(*run);
        run.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * src.lines);
    state.SetLabel("lines/s of one pass");
}
BENCHMARK(BM_AssemblePass)->Unit(benchmark::kMillisecond);

// The whole program: set-up, three passes, ROM image, report.
void BM_WholeRun(benchmark::State& state) {
    const BenchSource& src = Source();
    std::vector<std::string> args = {src.mainName};
    for (auto _ : state) {
        int status = koble::RunKoble(args, NullStream(), NullStream());
        if (status != 0) {
            state.SkipWithError("koble failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * src.lines);
    state.SetLabel("source lines/s of whole runs");
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
