// The kernel's file system, as the file layer reads it.
#pragma once

#include "core/context.h"
#include "core/file_system.h"

namespace koble {

// One for the whole process: it holds no state.
FileSystem& SystemFileSystem();

// The file system a run reads from: the one the context names, else the kernel's.
inline FileSystem& FileSystemOf(const Context& ctx) {
    return ctx.source.fileSystem ? *ctx.source.fileSystem : SystemFileSystem();
}

}  // namespace koble
