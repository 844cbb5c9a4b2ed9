// The one path of object bytes to the ObjectFile: the statement loop, INCBIN
// and the zero fills all write through here, and only the writing pass writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/context.h"

namespace koble {

// True in the pass that writes the ObjectFile, while it is open.
inline bool WritesObjectBytes(const Context& ctx) {
    return IsWritingPass(ctx.run.pass) && ctx.files.objectFile != nullptr;
}

// Writes size bytes when WritesObjectBytes; nothing otherwise.
void EmitObjectBytes(Context& ctx, const void* data, std::size_t size);
// Writes count zero bytes when WritesObjectBytes; nothing otherwise.
void EmitZeroFill(Context& ctx, std::int64_t count);

}  // namespace koble
