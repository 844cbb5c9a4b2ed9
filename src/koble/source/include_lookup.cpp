#include "source/include_lookup.h"

#include <algorithm>

namespace koble {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder part of a name, without its last separator; empty for a name
// in the current folder.
std::string_view FolderOf(std::string_view name) {
    std::size_t i = name.size();
    while (i > 0 && !IsSeparator(name[i - 1])) --i;
    if (i == 0) return {};
    // A separator at the very start is kept, so "/a" gives "/" and not the empty current folder,
    // while "src/a" gives "src".
    return i == 1 ? name.substr(0, 1) : name.substr(0, i - 1);
}

std::string Joined(std::string_view folder, std::string_view name) {
    // The folder must not be empty, since back() is read below; IncludeCandidates skips empty
    // ones.
    std::string path(folder);
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    if (!IsSeparator(path.back())) path += '/';
    path += name;
    return path;
}

}  // namespace

std::string_view SourcePathAt(const Context& ctx, int depth) {
    const SourceState& s = ctx.source;
    // The stack holds only the enclosing sources: at IncludeDepth 2, depths 0 and 1 are read from
    // it and depth 2 is the current SourcePath.
    if (depth < 0 || depth >= s.IncludeDepth) return s.SourcePath;
    return s.IncludeStack[static_cast<std::size_t>(depth)].sourcePath;
}

std::vector<std::string> IncludeCandidates(const Context& ctx, std::string_view name) {
    std::vector<std::string> candidates{std::string(name)};
    if (name.empty() || IsSeparator(name.front())) return candidates;
    std::vector<std::string_view> folders{FolderOf(SourcePathAt(ctx, ctx.source.LineDepth)),
                                          FolderOf(ctx.run.mainSourceName.view())};
    for (const std::string& folder : ctx.source.includeFolders) folders.push_back(folder);
    for (std::string_view folder : folders) {
        if (folder.empty()) continue;  // the current folder: the name as written
        std::string candidate = Joined(folder, name);
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::optional<std::string> OpenIncludedFile(Context& ctx, std::string_view name,
                                            const std::function<bool(const std::string&)>& open) {
    // The candidates follow from the name and the including file's folder.
    std::string key(name);
    key += '\0';
    key += FolderOf(SourcePathAt(ctx, ctx.source.LineDepth));
    if (ctx.source.missingIncludes.count(key) != 0) return std::nullopt;
    // The name as written first: what a legacy source relies on.
    std::string asWritten(name);
    if (open(asWritten)) return asWritten;
    const std::vector<std::string> candidates = IncludeCandidates(ctx, name);
    for (std::size_t i = 1; i < candidates.size(); ++i)
        if (open(candidates[i])) return candidates[i];
    ctx.source.missingIncludes.insert(std::move(key));
    return std::nullopt;
}

}  // namespace koble
