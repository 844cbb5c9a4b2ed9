#include "driver/output_options.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/dos_files.h"

namespace koble {

namespace {

bool SameIdentity(const std::string& first, const std::string& second, bool& bothExist) {
    struct stat a {}, b {};
    bothExist = ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0;
    return bothExist && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Absolute, with ".", ".." and the links of the existing folders resolved.
std::filesystem::path Normalised(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::filesystem::path(path).lexically_normal();
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

bool IsTheSource(std::string_view sourceName, std::string_view outputName) {
    bool bothExist = false;
    return SameIdentity(ResolveDosPath(sourceName), OutputPath(outputName), bothExist);
}

struct NamedOutput {
    std::string_view name;
    std::string_view what;
};

}  // namespace

void ReadOutputOptions(Context& ctx, std::string_view baseName, const ToolchainOptions& given) {
    RunOptions& options = ctx.run.options;
    if (given.sfc) options.sfcFileName = given.sfc->empty() ? std::string(baseName) + ".sfc" : *given.sfc;
    options.debugSymbolFileName = given.debugSymbols;
    options.debugSymbolsAll = given.debugSymbolsAll;
}

bool SameOutputFile(std::string_view first, std::string_view second) {
    const std::string a = OutputPath(first);
    const std::string b = OutputPath(second);
    bool bothExist = false;
    if (SameIdentity(a, b, bothExist)) return true;
    if (bothExist) return false;
    return Normalised(a) == Normalised(b);
}

void RefuseSharedOutputNames(const Context& ctx) {
    const RunState& d = ctx.run;
    const RunOptions& o = d.options;
    if (o.sfcFileName.empty() && o.debugSymbolFileName.empty()) return;

    std::vector<NamedOutput> outputs{{d.errorFileName.view(), "the error listing"},
                                     {d.objectFileName.view(), "the object file"},
                                     {d.romFileName.view(), "the copier image"}};
    if (o.generateSourceListing) outputs.push_back({d.listingFileName.view(), "the source listing of -l"});
    if (o.generateSymbolTable) outputs.push_back({d.symbolFileName.view(), "the symbol file of -$"});
    const NamedOutput added[] = {{o.sfcFileName, "the image of --sfc"},
                                 {o.debugSymbolFileName, "the file of --debug-symbols"}};
    for (const NamedOutput& output : added) {
        if (output.name.empty()) continue;
        if (IsTheSource(d.mainSourceName.view(), output.name))
            throw RuntimeIoError("create", std::string(output.name), "that is the source file");
        for (const NamedOutput& other : outputs)
            if (SameOutputFile(output.name, other.name))
                throw RuntimeIoError("create", std::string(output.name),
                                     "the same file as " + std::string(other.what));
        outputs.push_back(output);
    }
}

}  // namespace koble
