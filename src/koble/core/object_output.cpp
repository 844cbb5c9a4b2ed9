/*
 * Passes statement bytes and runs of zeros to the object file's sink, adding each size to
 * objectBytesWritten so the count moves only with a write.
 */
#include "core/object_output.h"

#include <array>

#include "core/output_sink.h"

namespace koble {

void EmitObjectBytes(Context& ctx, const void* data, std::size_t size) {
    if (size == 0 || !WritesObjectBytes(ctx)) return;
    ctx.files.objectFile->Write(data, size);
    ctx.files.objectBytesWritten += static_cast<std::int64_t>(size);
}

void EmitZeroFill(Context& ctx, std::int64_t count) {
    // Every fill is written from one constant block of 32768 zero bytes.
    static constexpr std::array<std::uint8_t, 32768> ZeroBlock{};
    if (!WritesObjectBytes(ctx)) return;
    // A zero or negative count writes nothing.
    while (count > 0) {
        // The last chunk is the remainder: a count of 40000 goes out as 32768, then 7232 bytes.
        const std::size_t chunk =
            count < static_cast<std::int64_t>(ZeroBlock.size()) ? static_cast<std::size_t>(count) : ZeroBlock.size();
        ctx.files.objectFile->Write(ZeroBlock.data(), chunk);
        ctx.files.objectBytesWritten += static_cast<std::int64_t>(chunk);
        count -= static_cast<std::int64_t>(chunk);
    }
}

}  // namespace koble
