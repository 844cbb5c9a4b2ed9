#include "lsp/workspace.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace koble {

namespace {

std::uint64_t Key(std::uint32_t file, std::int32_t line) {
    return (static_cast<std::uint64_t>(file) << 32) | static_cast<std::uint32_t>(line);
}

}  // namespace

void Analysis::Index() {
    where_.assign(programs.size(), {});
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const auto& statements = programs[p].statements;
        where_[p].reserve(statements.size());
        for (std::uint32_t i = 0; i < statements.size(); ++i)
            where_[p].emplace(Key(statements[i].file, statements[i].line), i);
    }
}

std::vector<std::uint32_t> Analysis::StatementsAt(std::size_t p, std::uint32_t file, std::int32_t line) const {
    std::vector<std::uint32_t> found;
    if (p >= where_.size()) return found;
    const auto range = where_[p].equal_range(Key(file, line));
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    std::sort(found.begin(), found.end());
    return found;
}

const ProgramFacts* Analysis::ProgramOf(const std::string& path, std::size_t* program, std::uint32_t* file) const {
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const int index = programs[p].FileIndex(path);
        if (index < 0) continue;
        if (program) *program = p;
        if (file) *file = static_cast<std::uint32_t>(index);
        return &programs[p];
    }
    return nullptr;
}

const FileLines* Analysis::Lines(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lines_.find(path);
    if (it != lines_.end()) return it->second.get();
    auto lines = std::make_unique<FileLines>();
    const auto doc = texts.byPath.find(path);
    if (doc != texts.byPath.end()) {
        lines->text = doc->second.contents;
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            lines_.emplace(path, nullptr);
            return nullptr;
        }
        std::ostringstream whole;
        whole << in.rdbuf();
        lines->text = std::make_shared<const std::string>(whole.str());
    }
    lines->starts = LineStarts(*lines->text);
    const FileLines* result = lines.get();
    lines_.emplace(path, std::move(lines));
    return result;
}

}  // namespace koble
