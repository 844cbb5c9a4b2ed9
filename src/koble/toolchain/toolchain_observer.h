// The reports of the long options as the language code's DiagnosticObserver:
// the GNU diagnostics of --diagnostics=gnu, the warnings of --warnings and
// the files read for --depfile. The driver makes one when an option asks for
// it and puts it in the context; its state stays outside the context.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "core/diagnostic_observer.h"
#include "toolchain/toolchain_state.h"

namespace koble {

class ToolchainObserver final : public DiagnosticObserver {
public:
    // color: whether the lines on standard error are coloured; currentFolder:
    // what the file names shown are relative to.
    ToolchainObserver(ToolchainOptions options, bool color, std::string currentFolder);

    void PassBegins(Context& ctx) override;
    void SourceIncluded(Context& ctx, std::string_view path) override;
    void BinaryIncluded(Context& ctx, std::string_view path) override;
    void LineBegins(Context& ctx) override;
    void StatementBegins(Context& ctx, std::uint32_t index) override;
    void ErrorReported(Context& ctx, int code, int errorClass, std::string_view text) override;
    void DivisionByZero(Context& ctx) override;
    void StatementDone(Context& ctx, int code, bool handled) override;
    void PassEnds(Context& ctx) override;

    ToolchainState state;
};

}  // namespace koble
