/*
 * Checks each output name for length before anything is written, throwing on the first that does
 * not fit.
 */
#include "driver/output_names.h"

#include <cerrno>
#include <string>

#include "platform/dos_files.h"
#include "platform/staged_file.h"

namespace koble {

void RefuseCutOutputNames(const Context& ctx, std::string_view baseName) {
    const RunOptions& o = ctx.run.options;
    // A listing or symbol file that was not asked for becomes an empty entry, which the loop
    // skips.
    const std::string_view written[] = {".err", ".bin", ".smc", o.generateSourceListing ? ".lst" : "",
                                        o.generateSymbolTable ? ".sym" : ""};
    for (std::string_view extension : written) {
        if (extension.empty()) continue;
        std::string name(baseName);
        name += extension;
        // With a limit of 255, a base name of 251 characters plus ".bin" just fits, and 252 is
        // refused.
        if (name.size() > SourceText::kCapacity) FailIo("create", name, ENAMETOOLONG);
        RefuseOverlongName(name, OutputPath(name));
    }
    for (const std::string& name : {o.sfcFileName, o.debugSymbolFileName, o.debugInfoFileName, o.debugLabelsFileName,
                                    o.mapFileName, o.mapPictureFileName})
        if (!name.empty()) RefuseOverlongName(name, OutputPath(name));
}

}  // namespace koble
