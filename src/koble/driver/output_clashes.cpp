/*
 * Gathers the names a run will write, in a fixed order, and throws at the first one that would
 * land on the main source, on a file already read or on another output. Files are matched by
 * device and inode, so links and different spellings of a path count as one file; two outputs that
 * do not both exist yet are matched by their resolved paths instead. Nothing is written or changed
 * here, so the check can be run again at any point.
 */
#include "driver/output_clashes.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/dos_files.h"
#include "platform/file_status.h"
#include "platform/system_file_system.h"

namespace koble {

namespace {

// bothExist tells the caller how far to believe a false result: with both identities known it is
// final, otherwise the paths still have to be compared.
bool SameIdentity(const std::string& first, const std::string& second, bool& bothExist) {
    const FileLocation a = LocationOf(first);
    const FileLocation b = LocationOf(second);
    bothExist = a.known && b.known;
    return a.SameAs(b);
}

// Absolute, with ".", ".." and the links of the existing folders resolved.
std::filesystem::path Normalised(const std::string& path) {
    // weakly_canonical accepts a path whose last parts do not exist yet, as is usual for an
    // output. The error_code overloads keep a file system failure from throwing; the path is then
    // only tidied as text. In folder /w, "./game.sfc" and "/w/game.sfc" both give /w/game.sfc.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::filesystem::path(path).lexically_normal();
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// The names are views into the Run's own strings, so a list of these must not outlive the Run or a
// change of its options.
struct NamedOutput {
    std::string_view name;
    std::string_view what;
    // The five outputs of the plain command line: a clash of one with the
    // source keeps its old reason, and two of them never share a name.
    bool legacy = false;
};

// The order decides the wording of a clash, since each output is compared with those before it: if
// --sfc and --map name one file, the map is refused as "the same file as the image of --sfc".
std::vector<NamedOutput> OutputsOf(const Run& run) {
    const RunState& d = run.ctx.run;
    const RunOptions& o = d.options;
    std::vector<NamedOutput> outputs{{d.errorFileName.view(), "the error listing", true},
                                     {d.objectFileName.view(), "the object file", true},
                                     {d.romFileName.view(), "the copier image", true}};
    if (o.generateSourceListing) outputs.push_back({d.listingFileName.view(), "the source listing of -l", true});
    if (o.generateSymbolTable) outputs.push_back({d.symbolFileName.view(), "the symbol file of -$", true});
    if (!o.sfcFileName.empty()) outputs.push_back({o.sfcFileName, "the image of --sfc"});
    if (!o.debugSymbolFileName.empty()) outputs.push_back({o.debugSymbolFileName, "the file of --debug-symbols"});
    if (!o.debugInfoFileName.empty()) outputs.push_back({o.debugInfoFileName, "the debug information of --debug-info"});
    if (!o.debugLabelsFileName.empty()) outputs.push_back({o.debugLabelsFileName, "the label file of --debug-labels"});
    if (!o.mapFileName.empty()) outputs.push_back({o.mapFileName, "the ROM map of --map"});
    if (!o.mapPictureFileName.empty()) outputs.push_back({o.mapPictureFileName, "the ROM picture of --map-picture"});
    if (!run.depfileName.empty())
        outputs.push_back(
            {run.depfileName, run.toolchain.depfile.empty() ? "the make rule of -MD" : "the make rule of --depfile"});
    return outputs;
}

void Refuse(const NamedOutput& output, const std::string& reason) {
    throw RuntimeIoError("create", std::string(output.name), reason);
}

}  // namespace

bool SameOutputFile(std::string_view first, std::string_view second) {
    const std::string a = OutputPath(first);
    const std::string b = OutputPath(second);
    bool bothExist = false;
    if (SameIdentity(a, b, bothExist)) return true;
    if (bothExist) return false;
    return Normalised(a) == Normalised(b);
}

void RefuseOutputClashes(const Run& run, bool afterPasses, std::string_view only) {
    const Context& ctx = run.ctx;
    // Outputs are always the kernel's files: what is read from another file
    // system cannot be one of them.
    const bool kernelFiles = FileSystemOf(ctx).IsTheKernels();
    const FileLocation source =
        kernelFiles ? LocationOf(ResolveDosPath(ctx.run.mainSourceName.view())) : FileLocation{};
    std::vector<FolderListingMemo::OpenedFile> read;
    // Before the passes this list stays empty, and the loop over it below does nothing.
    if (afterPasses && kernelFiles && run.files) read = run.files->FilesOpened();

    const std::vector<NamedOutput> outputs = OutputsOf(run);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedOutput& output = outputs[i];
        if (!only.empty() && output.name != only) continue;
        const std::string path = OutputPath(output.name);
        if (IsCharacterDevice(path)) continue;
        const FileLocation identity = LocationOf(path);
        if (identity.SameAs(source)) {
            if (output.legacy) FailIo("create", output.name, EEXIST);
            Refuse(output, "that is the source file");
        }
        // A name with no file behind it cannot be something the run read. If the source includes a
        // game.bin left by an earlier run, that file still exists here, because new outputs keep
        // temporary names until the end.
        if (identity.known)
            for (const FolderListingMemo::OpenedFile& file : read)
                if (file.device == identity.device && file.inode == identity.inode)
                    Refuse(output, "that is a file the run read");
        // Starting from the outputs before i visits each pair once.
        for (std::size_t j = 0; j < i; ++j) {
            const NamedOutput& other = outputs[j];
            if (output.legacy && other.legacy) continue;
            if (IsCharacterDevice(OutputPath(other.name))) continue;
            if (SameOutputFile(output.name, other.name)) Refuse(output, "the same file as " + std::string(other.what));
        }
    }
}

}  // namespace koble
