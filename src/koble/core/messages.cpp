/*
 * Expands the message catalogue's macro lists into constant tables and searches them for the text
 * or rule of an error code. ReportError joins the caller's prefix to the text from
 * ErrorMessageText, passes the line through WriteMessage to the console and the error listing, and
 * then tells the diagnostics observer. Some lookups go by position rather than by code, so the
 * order of the rows matters.
 */
#include "core/messages.h"

#include "core/console_failure.h"
#include "core/diagnostic_observer.h"
#include "core/output_sink.h"
#include "core/run_error.h"
#include "core/text_helpers.h"

namespace koble {

namespace {

struct MessageEntry {
    int code;
    std::string_view text;
};

#define KOBLE_ENTRY(name, code, legacy, rule, modern, help) {code, legacy},
// Splitter and handler codes are kept in separate tables, so a code has a meaning only together
// with its error class.
constexpr MessageEntry kSplitterMessages[] = {KOBLE_SPLITTER_MESSAGES(KOBLE_ENTRY)};
constexpr MessageEntry kHandlerMessages[] = {KOBLE_HANDLER_MESSAGES(KOBLE_ENTRY)};
#undef KOBLE_ENTRY

// Pass 1 adds this to "Symbol does not exist" and "Branch out of range".
constexpr std::string_view kForwardReference = ", forward reference?";

// Leaves text untouched when no entry has the code, so callers must test the result.
template <std::size_t N>
bool FindMessage(const MessageEntry (&table)[N], int code, std::string_view& text) {
    for (const auto& e : table)
        if (e.code == code) {
            text = e.text;
            return true;
        }
    return false;
}

// Called after each console write, because a stream that has failed silently drops whatever is
// sent to it later.
void CheckConsole(Context& ctx) {
    if (!ctx.console) FailIo("write", "console", ConsoleFailure(ctx.console));
}

#define KOBLE_RULE_S(name, code, legacy, rule, modern, help) {code, SplitterClass, legacy, rule, modern, help},
#define KOBLE_RULE_H(name, code, legacy, rule, modern, help) {code, HandlerClass, legacy, rule, modern, help},
// A row with code 0 gets class 0 as well, since it stands for no particular handler code.
#define KOBLE_RULE_U(name, code, legacy, rule, modern, help) \
    {code, (code) == 0 ? 0 : HandlerClass, legacy, rule, modern, help},
// These rows carry code 0 and class 0 and are told apart by their last field, so RuleOf cannot
// find them by code.
#define KOBLE_RULE_W(name, warning, legacy, rule, modern, help) {0, 0, legacy, rule, modern, help, warning},
constexpr MessageRule kRules[] = {KOBLE_SPLITTER_MESSAGES(KOBLE_RULE_S) KOBLE_HANDLER_MESSAGES(KOBLE_RULE_H)
                                      KOBLE_UNNAMED_MESSAGES(KOBLE_RULE_U) KOBLE_OTHER_MESSAGES(KOBLE_RULE_W)};
// Where unknown-error stands: the fallback of RuleOf.
constexpr std::size_t kUnknownRule = std::size(kRules) - 3;
#undef KOBLE_RULE_S
#undef KOBLE_RULE_H
#undef KOBLE_RULE_U
#undef KOBLE_RULE_W

#define KOBLE_FORM(name, rule, text) {rule, text},
constexpr MessageFormRow kForms[] = {KOBLE_MESSAGE_FORMS(KOBLE_FORM)};
#undef KOBLE_FORM

// Every form belongs to a rule of the catalogue.
constexpr bool FormsHaveRules() {
    for (const MessageFormRow& f : kForms) {
        bool found = false;
        for (const MessageRule& r : kRules) found = found || r.rule == f.rule;
        if (!found) return false;
    }
    return true;
}
static_assert(FormsHaveRules());
// kUnknownRule is counted back from the end of the table, so a row appended to the catalogue would
// shift it; these checks then stop the build.
static_assert(kRules[kUnknownRule].rule == "unknown-error");
static_assert(kRules[kUnknownRule + 1].rule == "division-by-zero" && kRules[kUnknownRule + 2].rule == "runtime-error");

}  // namespace

std::span<const MessageRule> MessageRules() { return kRules; }

// Code 0 is kept from matching because several kinds of row use it as a filler; it ends at the
// unknown-error rule, as does a code the tables lack.
const MessageRule& RuleOf(int code, int errorClass) {
    for (const MessageRule& r : kRules)
        if (code != 0 && r.code == code && r.errorClass == errorClass) return r;
    // The splitter's overflow is the handler's.
    if (code == ErrorCode::SymbolOverflow) return RuleOf(code, HandlerClass);
    return kRules[kUnknownRule];
}

const MessageRule& DivisionByZeroRule() { return kRules[kUnknownRule + 1]; }
const MessageRule& RuntimeErrorRule() { return kRules[kUnknownRule + 2]; }

// The form's numeric value is the row index, so the enumeration and the list of forms must keep
// the same order.
const MessageFormRow& FormRow(MessageForm form) { return kForms[static_cast<std::size_t>(form)]; }

// Fills each {} in turn: "a {} b {}" with the single particular "x" gives "a x b ". Missing
// particulars leave nothing behind, surplus ones are ignored, and a lone brace is copied as it is.
std::string FormatMessage(MessageForm form, std::initializer_list<std::string_view> particulars) {
    const std::string_view text = FormRow(form).text;
    std::string out;
    auto next = particulars.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
            if (next != particulars.end()) out += *next++;
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

void WriteConsole(Context& ctx, std::string_view text) {
    ctx.console << text << '\n';
    CheckConsole(ctx);
}

void WriteMessage(Context& ctx, std::string_view text) {
    // The console comes first, so a console failure ends the run before the line reaches the
    // listing.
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
    if (errorClass == SplitterClass) {
        if (FindMessage(kSplitterMessages, code, text)) return SourceText(text);
    } else if (FindMessage(kHandlerMessages, code, text)) {
        SourceText t(text);
        const bool firstPass = PassNumberOf(ctx.run.pass) <= 1;
        switch (code) {
            case ErrorCode::SymbolOverflow:
                // The catalogue's text is completed with the pool size, so the message follows the
                // constant if it changes.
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
    // Reached from both classes when the table has no entry; code 99 gives "Unknown error #99".
    SourceText t("Unknown error #");
    t += DecimalText(code);
    return t;
}

// An empty text writes no line, yet the observer still hears of the error. Only SymbolOverflow is
// handed back to the caller; any other code becomes 0 once reported.
int ReportError(Context& ctx, std::string_view prefix, int code, int errorClass) {
    SourceText text = ErrorMessageText(ctx, code, errorClass);
    if (!text.empty()) {
        SourceText line(prefix);
        line += text;
        WriteMessage(ctx, line);
    }
    if (ctx.diagnostics) ctx.diagnostics->ErrorReported(ctx, code, errorClass, text.view());
    return code == ErrorCode::SymbolOverflow ? ErrorCode::SymbolOverflow : 0;
}

}  // namespace koble
