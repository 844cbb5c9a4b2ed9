#include "toolchain/warnings.h"

#include <string>

#include "toolchain/diagnostic_writer.h"

namespace koble {

bool Warn(Context& ctx, ToolchainState& tc, Warning w, const SourceLocus& locus, std::string_view text,
          std::vector<Diagnostic> notes) {
    if (!WarningOn(tc, w)) return false;
    std::string key(WarningName(w));
    key += '\n';
    key += locus.file;
    key += '\n';
    key += std::to_string(locus.line);
    key += ':';
    key += std::to_string(locus.column);
    key += '\n';
    key += text;
    if (!tc.warned.insert(std::move(key)).second) return false;
    ++tc.warningsGiven;
    if (tc.options.errorWarnings.test(WarningIndex(w))) ++tc.errorWarningsGiven;
    Diagnostic d;
    d.kind = DiagnosticKind::Warning;
    d.rule = std::string(WarningName(w));
    d.option = "-W" + d.rule;
    d.message = std::string(text);
    d.locus = locus;
    d.children = std::move(notes);
    EmitDiagnostic(ctx, tc, std::move(d));
    return true;
}

bool WarnAtStatement(Context& ctx, ToolchainState& tc, Warning w, std::string_view text) {
    if (!WarningOn(tc, w)) return false;
    return Warn(ctx, tc, w, StatementLocus(ctx, tc), text);
}

}  // namespace koble
