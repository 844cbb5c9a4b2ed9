// What the language code tells whoever reports on a run beyond the console
// and the ErrorListing: the diagnostics for editors, the opt-in warnings and
// the list of files read for a depfile. The context points to one only when
// an option asks for it; nothing it does may change a byte of the console,
// the ErrorListing or an output file.
#pragma once

#include <cstdint>
#include <string_view>

namespace koble {

struct Context;

class DiagnosticObserver {
public:
    // False when only errors and lines matter (--strict alone): then the
    // statements that later passes replay without error need not be told.
    bool seesEveryStatement = true;
    // The same for the passes before the writing one alone: false when those
    // matter only for their errors and the labels they define.
    bool seesEveryEarlierStatement = true;

    // A pass begins to read the main source (ctx.source.SourcePath).
    virtual void PassBegins(Context& ctx) = 0;
    // INCSRC opened its file as path and pushed the IncludeStack.
    virtual void SourceIncluded(Context& ctx, std::string_view path) = 0;
    // INCBIN opened its file as path.
    virtual void BinaryIncluded(Context& ctx, std::string_view path) = 0;
    // A line was read: its file is the one at ctx.source.LineDepth, its
    // number ctx.source.LineNumber.
    virtual void LineBegins(Context& ctx) = 0;
    // Statement index of the line (0-based, empty ones counted) is next.
    virtual void StatementBegins(Context& ctx, std::uint32_t index) = 0;
    // ReportError wrote text (empty: no line) for code of errorClass.
    virtual void ErrorReported(Context& ctx, int code, int errorClass, std::string_view text) = 0;
    // The evaluator wrote "Division by zero".
    virtual void DivisionByZero(Context& ctx) = 0;
    // The statement was handled and its error reported; its bytes are in
    // ctx.output and the LocationCounter has not moved on yet. handled is
    // false when the splitter's error kept it from its handler.
    virtual void StatementDone(Context& ctx, int code, bool handled) = 0;
    // The pass read its last line (not after a fatal stop).
    virtual void PassEnds(Context& ctx) = 0;

protected:
    ~DiagnosticObserver() = default;
};

}  // namespace koble
