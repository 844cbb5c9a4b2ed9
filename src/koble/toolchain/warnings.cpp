#include "toolchain/warnings.h"

#include <string>

namespace koble {

void Warn(Context& ctx, ToolchainState& tc, Warning w, const SourceLocus& locus, std::string_view text) {
    if (!WarningOn(tc, w)) return;
    std::string key(WarningName(w));
    key += '\n';
    key += locus.file;
    key += '\n';
    key += std::to_string(locus.line);
    key += ':';
    key += std::to_string(locus.column);
    key += '\n';
    key += text;
    if (!tc.warned.insert(std::move(key)).second) return;
    ++tc.warningsGiven;
    if (tc.options.errorWarnings.test(WarningIndex(w))) ++tc.errorWarningsGiven;
    WriteDiagnostic(ctx, tc, locus, DiagnosticKind::Warning, text, WarningName(w));
}

void WarnAtStatement(Context& ctx, ToolchainState& tc, Warning w, std::string_view text) {
    if (!WarningOn(tc, w)) return;
    Warn(ctx, tc, w, StatementLocus(ctx, tc), text);
}

}  // namespace koble
