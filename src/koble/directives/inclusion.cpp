// Inclusion: INCBIN copies a binary file into the ObjectFile; INCSRC makes
// the statement loop read another source file next.
#include <cstdint>
#include <vector>

#include "core/address_space.h"
#include "core/diagnostic_observer.h"
#include "core/messages.h"
#include "core/object_output.h"
#include "directives/directive_handlers.h"
#include "platform/dos_files.h"
#include "source/include_lookup.h"
#include "source/include_stack.h"

namespace koble {

namespace {

constexpr std::size_t kCopyBlockSize = 32768;

}  // namespace

int IncludeBinary(Context& ctx, const Statement& stmt) {
    ctx.output.DirectOutput = true;
    const SourceText fileName = UnquotedOperand(stmt.operand.view());
    InputByteFile file;
    const auto opened = OpenIncludedFile(ctx, fileName.view(),
                                         [&](const std::string& name) { return file.Open(name, FileSystemOf(ctx)); });
    if (!opened) return ErrorCode::UnableToAppendBinary;
    if (ctx.diagnostics) ctx.diagnostics->BinaryIncluded(ctx, *opened);
    // Every pass places the file by its size and the writing pass copies it:
    // a file changed in between would give bytes of no one version of it.
    const auto [first, added] = ctx.directives.binaryFiles.try_emplace(*opened, file.Identity());
    if (!added && !(first->second == file.Identity()))
        throw RuntimeIoError("read", *opened, "the file changed during the run");

    // Every whole 32 KB of the file fills one bank's ROM half.
    const std::int64_t size = file.Size();
    std::int64_t span = (size / 32768) * 0x10000 + size % 32768;
    // Only inside a lower half (a BASE block, or a start address there) can
    // the end stay below the ROM half; move it up as the bank rule would.
    if ((ctx.location.LocationCounter & 0xFFFF) + span < kRomHalf) span += kRomHalf;
    // A file that would run past $FFFFFF is not copied at all.
    if (!AdvanceFits(ctx, span)) return ErrorCode::OperandOutOfRange;
    ctx.output.byteCount = static_cast<std::int32_t>(span);

    if (WritesObjectBytes(ctx)) {
        // Copy the size measured above and no more: a file that grows while
        // it is read (INCBIN of the ObjectFile itself) would never end.
        std::vector<std::uint8_t> block(kCopyBlockSize);
        std::int64_t left = size;
        while (left > 0) {
            const std::size_t want =
                left < static_cast<std::int64_t>(block.size()) ? static_cast<std::size_t>(left) : block.size();
            const std::size_t got = file.Read(block.data(), want);
            if (got == 0) break;
            EmitObjectBytes(ctx, block.data(), got);
            left -= static_cast<std::int64_t>(got);
        }
        if (left > 0 || !file.Unchanged()) throw RuntimeIoError("read", *opened, "the file changed while it was read");
    }
    file.Close();
    return 0;
}

int IncludeSource(Context& ctx, const Statement& stmt) {
    ctx.output.DirectOutput = true;
    const SourceText fileName = UnquotedOperand(stmt.operand.view());
    return IncludeSourceFile(ctx, fileName.view());
}

}  // namespace koble
