// Diagnostics: the one routine that writes a line to the console and the
// ErrorListing, the two message tables and the error prefix.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/context.h"

namespace koble {

enum ErrorClass { SplitterClass = 1, HandlerClass = 2 };

// Writes text and a line end to the console, then to the ErrorListing (when open).
void WriteMessage(Context& ctx, std::string_view text);
// Writes text and a line end to the console only.
void WriteConsole(Context& ctx, std::string_view text);
// "Error in L.S/N: " for the current statement.
SourceText ErrorPrefix(const Context& ctx);
// The message text of a code in a class; empty when no line is to be written.
SourceText ErrorMessageText(const Context& ctx, int code, int errorClass);
// Writes prefix + message (if any); returns 100 for code 100, else 0.
int ReportError(Context& ctx, std::string_view prefix, int code, int errorClass);

}  // namespace koble
