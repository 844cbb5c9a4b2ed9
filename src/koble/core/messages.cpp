/*
 * Turns result codes into message text and writes it to the console and, when it is open, the
 * error listing. ReportError gets the text from ErrorMessageText, puts the caller's prefix before
 * it and hands the line to WriteMessage. The console is checked after each line, so a failed write
 * ends the run before the listing gets that line.
 */
#include "core/messages.h"

#include "core/console_failure.h"
#include "core/output_sink.h"
#include "core/run_error.h"
#include "core/text_helpers.h"

namespace koble {

namespace {

struct MessageEntry {
    int code;
    std::string_view text;
};

// Keeps the code and text of each list entry and drops its name.
#define KOBLE_ENTRY(name, code, text) {code, text},
constexpr MessageEntry kSplitterMessages[] = {KOBLE_SPLITTER_MESSAGES(KOBLE_ENTRY)};
constexpr MessageEntry kHandlerMessages[] = {KOBLE_HANDLER_MESSAGES(KOBLE_ENTRY)};
#undef KOBLE_ENTRY

// Pass 1 adds this to "Symbol does not exist" and "Branch out of range".
constexpr std::string_view kForwardReference = ", forward reference?";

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
    if (!ctx.console) FailIo("write", "console", ConsoleFailure(ctx.console));
}

}  // namespace

void WriteConsole(Context& ctx, std::string_view text) {
    ctx.console << text << '\n';
    CheckConsole(ctx);
}

void WriteMessage(Context& ctx, std::string_view text) {
    WriteConsole(ctx, text);
    if (ctx.files.errorListing) ctx.files.errorListing->WriteLine(text);
}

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
    // The class picks the table, and a code not found there falls through to "Unknown error #"
    // below.
    if (errorClass == SplitterClass) {
        if (FindMessage(kSplitterMessages, code, text)) return SourceText(text);
    } else if (FindMessage(kHandlerMessages, code, text)) {
        SourceText t(text);
        const bool firstPass = PassNumberOf(ctx.run.pass) <= 1;
        switch (code) {
            case ErrorCode::SymbolOverflow:
                t += DecimalText(SymbolPoolSize);
                break;
            case ErrorCode::SymbolMissing:
                // -f leaves the first pass's guesses unsaid.
                if (firstPass && !ctx.run.options.showForwardReference) return SourceText();
                if (firstPass) t += kForwardReference;
                break;
            case ErrorCode::BranchOutOfRange:
                if (firstPass) t += kForwardReference;
                break;
            default:
                break;
        }
        return t;
    }
    SourceText t("Unknown error #");
    t += DecimalText(code);
    return t;
}

int ReportError(Context& ctx, std::string_view prefix, int code, int errorClass) {
    SourceText text = ErrorMessageText(ctx, code, errorClass);
    // An empty text means the error stays unsaid: no line is written, not even the prefix.
    if (!text.empty()) {
        SourceText line(prefix);
        line += text;
        WriteMessage(ctx, line);
    }
    // Symbol overflow is the one code handed back to the caller; the others count as dealt with
    // once reported.
    return code == ErrorCode::SymbolOverflow ? ErrorCode::SymbolOverflow : 0;
}

}  // namespace koble
