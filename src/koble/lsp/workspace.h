// One finished analysis as the requests read it: the texts the runs read,
// the facts of each program, and the lines of every file for positions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lsp/documents.h"
#include "lsp/overlay_file_system.h"
#include "lsp/program_facts.h"

namespace koble {

struct FileLines {
    std::shared_ptr<const std::string> text;
    std::vector<std::size_t> starts;
    std::string_view Line(std::size_t zeroBased) const { return LineOf(*text, starts, zeroBased); }
    std::size_t Count() const { return starts.size(); }
};

class Analysis {
public:
    DocumentTexts texts;
    std::vector<ProgramFacts> programs;

    // Forgets where the statements are (worked out again on the next request).
    void Index();
    // The statement facts at (file, 1-based line, statement) of program p.
    std::vector<std::uint32_t> StatementsAt(std::size_t p, std::uint32_t file, std::int32_t line) const;

    // The program path belongs to (the first that read it) and its file index.
    const ProgramFacts* ProgramOf(const std::string& path, std::size_t* program = nullptr,
                                  std::uint32_t* file = nullptr) const;
    // The text of path as the runs read it: the document's, else the disk's.
    const FileLines* Lines(const std::string& path) const;

private:
    // Per program: (file and line, statement), sorted.
    mutable std::vector<std::vector<std::pair<std::uint64_t, std::uint32_t>>> where_;
    mutable bool indexed_ = false;
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::unique_ptr<FileLines>> lines_;
};

}  // namespace koble
