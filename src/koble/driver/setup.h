// Run set-up: banner, usage, the source name, the derived file names, the
// options, the SymbolPool and the ErrorListing.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "driver/run.h"
#include "platform/system_file_system.h"

namespace koble {

// The source parameter: the first one not beginning with "-" or "/", except
// that a "/" parameter naming an existing file (an absolute path) is taken.
std::string FindSourceParameter(const std::vector<std::string>& args, FileSystem& fs = SystemFileSystem());
// The source name with ".asm" appended when its last component holds no ".".
SourceText SourceNameFor(const std::string& parameter);
// The folder part and the last component's characters before its first ".".
SourceText BaseNameOf(std::string_view sourceName);
// The base name of the outputs: baseName, or its last component in
// outputFolder (--output-dir) when that is not empty.
SourceText OutputBaseName(std::string_view baseName, std::string_view outputFolder);
// The first banner line.
std::string_view Banner();
// Derives the names, resets the run state, sets the options and reserves the
// SymbolPool: 0, or 1 when the pool cannot be reserved.
int ReadOptions(Context& ctx, std::string_view baseName, const std::vector<std::string>& args);

// Start-up up to the created ErrorListing. Returns -1 to go on, or the exit
// status to end with (usage, invalid source name, not enough memory).
int StartUp(Run& run, const std::vector<std::string>& args);

}  // namespace koble
