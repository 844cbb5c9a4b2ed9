/*
 * Looks up statements and file text in a finished analysis, doing the costly work on first demand.
 * A path goes through ProgramOf to a program and file index, which StatementsAt needs along with a
 * line. Both the statement index and the line cache are filled inside const methods, so mutex_
 * guards them. Index() must follow a change to programs, or StatementsAt keeps answering from the
 * old statements.
 */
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
    std::lock_guard<std::mutex> lock(mutex_);
    where_.clear();
    indexed_ = false;
}

std::vector<std::uint32_t> Analysis::StatementsAt(std::size_t p, std::uint32_t file, std::int32_t line) const {
    std::vector<std::uint32_t> found;
    std::lock_guard<std::mutex> lock(mutex_);
    // Made on the first request that needs it, not after every run.
    if (!indexed_) {
        where_.assign(programs.size(), {});
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const auto& statements = programs[k].statements;
            where_[k].reserve(statements.size());
            for (std::uint32_t i = 0; i < statements.size(); ++i)
                where_[k].emplace_back(Key(statements[i].file, statements[i].line), i);
            std::sort(where_[k].begin(), where_[k].end());
        }
        indexed_ = true;
    }
    if (p >= where_.size()) return found;
    const auto& index = where_[p];
    const std::uint64_t key = Key(file, line);
    // Statement 0 is the lowest possible partner for the key, so the search lands on the line's
    // first entry and the results come out in ascending statement order.
    for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::uint32_t>{key, 0});
         it != index.end() && it->first == key; ++it)
        found.push_back(it->second);
    return found;
}

// When no program read path, the result is null and the out parameters stay untouched.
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
            // The failure is cached too, so later calls return null without trying the disk again.
            lines_.emplace(path, nullptr);
            return nullptr;
        }
        std::ostringstream whole;
        whole << in.rdbuf();
        lines->text = std::make_shared<const std::string>(whole.str());
    }
    lines->starts = LineStarts(*lines->text);
    // Taken before the move; the map owns the FileLines through a unique_ptr, so later insertions
    // don't move it.
    const FileLines* result = lines.get();
    lines_.emplace(path, std::move(lines));
    return result;
}

}  // namespace koble
