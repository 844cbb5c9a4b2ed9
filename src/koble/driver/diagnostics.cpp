/*
 * Turns numeric error codes into message lines for the console and, while it is open, the error
 * listing. ReportError takes the wording from ErrorMessageText, puts the caller's prefix in front
 * and hands the line to WriteMessage. The wording depends on the error class and, for some codes,
 * on the pass number and an option in the context, so one code can read differently from pass to
 * pass.
 */
#include "driver/diagnostics.h"

#include <cerrno>

#include "source/text_helpers.h"

namespace koble {

namespace {

struct MessageEntry {
    int code;
    std::string_view text;
};

constexpr MessageEntry kSplitterMessages[] = {
    {1, "Missing quotation mark"},
    {2, "Too many fields in statement"},
    {3, "Illegal forced type"},
    {4, "Not a valid operator"},
};

// 100, 104 and 106 are worded below: their text depends on the code's details.
constexpr MessageEntry kHandlerMessages[] = {
    {101, "Symbol already exists, overwriting"},
    {102, "Bad operand"},
    {103, "Invalid symbol name"},
    {105, "No operand needed"},
    {107, "No operand in statment"},
    {108, "Operand out of range"},
    {109, "Illegal addressing mode"},
    {150, "Invalid character in statement"},
    {175, "Error in interrupt definition table"},
    {200, "Unable to append binary file"},
    {210, "Unable to append source file"},
};

constexpr std::string_view kOverflowMessage = "Overflow in symbols, maximum symbols=";

// N is deduced from the array, so a table can grow without a count to keep in step. On false, text
// is left as it was.
template <std::size_t N>
bool FindMessage(const MessageEntry (&table)[N], int code, std::string_view& text) {
    for (const auto& e : table)
        if (e.code == code) {
            text = e.text;
            return true;
        }
    return false;
}

void CheckConsole(Context& ctx) {
    // The stream records that it failed but not why, so EIO stands for the cause.
    if (!ctx.console) FailIo("write", "console", EIO);
}

}  // namespace

void WriteConsole(Context& ctx, std::string_view text) {
    ctx.console << text << '\n';
    CheckConsole(ctx);
}

void WriteMessage(Context& ctx, std::string_view text) {
    WriteConsole(ctx, text);
    if (ctx.driver.errorListing.IsOpen()) ctx.driver.errorListing.WriteLine(text);
}

// With LineNumber 12, StatementInLine 2 and StatementCount 40 the result is "Error in 12.2/42: ".
SourceText ErrorPrefix(const Context& ctx) {
    const SourceState& s = ctx.source;
    SourceText prefix("Error in ");
    prefix += DecimalText(s.LineNumber);
    prefix += '.';
    prefix += DecimalText(s.StatementInLine);
    prefix += '/';
    prefix += DecimalText(s.RunningStatementNumber());
    prefix += ": ";
    return prefix;
}

SourceText ErrorMessageText(const Context& ctx, int code, int errorClass) {
    std::string_view text;
    if (code == 100) {
        SourceText t(kOverflowMessage);
        t += DecimalText(SymbolPoolSize);
        return t;
    }
    // A splitter code outside its table, such as 5, skips the handler branches and becomes
    // "Unknown error #5".
    if (errorClass == SplitterClass) {
        if (FindMessage(kSplitterMessages, code, text)) return SourceText(text);
    } else if (code == 104) {
        if (ctx.driver.PassNumber > 1) return SourceText("Symbol does not exist");
        if (ctx.driver.options.showForwardReference) return SourceText("Symbol does not exist, forward reference?");
        // Empty text makes ReportError write no line at all.
        return SourceText();
    } else if (code == 106) {
        if (ctx.driver.PassNumber > 1) return SourceText("Branch out of range");
        return SourceText("Branch out of range, forward reference?");
    } else if (FindMessage(kHandlerMessages, code, text)) {
        return SourceText(text);
    }
    SourceText t("Unknown error #");
    t += DecimalText(code);
    return t;
}

int ReportError(Context& ctx, std::string_view prefix, int code, int errorClass) {
    SourceText text = ErrorMessageText(ctx, code, errorClass);
    if (!text.empty()) {
        SourceText line(prefix);
        line += text;
        WriteMessage(ctx, line);
    }
    return code == 100 ? 100 : 0;
}

}  // namespace koble
