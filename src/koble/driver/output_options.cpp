/*
 * Copies the emulator output settings from the parsed command line into the run's options.
 */
#include "driver/output_options.h"

#include "platform/dos_files.h"

namespace koble {

void ReadOutputOptions(Context& ctx, std::string_view baseName, const ToolchainOptions& given) {
    RunOptions& options = ctx.run.options;
    // An absent option leaves the name as it was, while one given without a file arrives as empty
    // text: with base name game, --sfc alone gives game.sfc.
    if (given.sfc) options.sfcFileName = given.sfc->empty() ? std::string(baseName) + ".sfc" : *given.sfc;
    options.debugSymbolFileName = given.debugSymbols;
    options.debugSymbolsAll = given.debugSymbolsAll;
    options.debugSymbolsRegisters = given.debugSymbolsRegisters;
    if (given.debugInfo)
        options.debugInfoFileName = given.debugInfo->empty() ? std::string(baseName) + ".dbg" : *given.debugInfo;
    options.debugLabelsFileName = given.debugLabels;
    options.mapFileName = given.map;
    options.mapPictureFileName = given.mapPicture;
}

}  // namespace koble
