#include "source/prepared_source.h"

#include <unistd.h>

#include "source/splitter.h"
#include "source/text_helpers.h"

namespace koble {

PreparedSource::PreparedSource(std::shared_ptr<const std::string> contents, const FileIdentity& identity)
    : raw_(std::move(contents)), identity_(identity) {
    TextSourceFile reader;
    reader.OpenShared(raw_);
    fields_.reserve(raw_->size());
    Statement stmt;
    while (!reader.AtEnd()) {
        std::size_t start = reader.Position();
        SourceText rawLine = reader.ReadLine();
        Line line{start, static_cast<std::uint32_t>(statements_.size()), 0,
                  static_cast<std::uint8_t>(rawLine.size())};
        SourceText prepared = PrepareLine(rawLine.view());
        while (!prepared.empty()) {
            SplitResult split{};
            split.code = static_cast<std::int8_t>(SplitStatement(prepared, stmt, split.mnemonicIndex));
            split.fieldOffset = fields_.size();
            const SourceText* parts[4] = {&stmt.label, &stmt.mnemonic, &stmt.operand, &stmt.comment};
            for (int f = 0; f < 4; ++f) {
                split.fieldLength[f] = static_cast<std::uint8_t>(parts[f]->size());
                fields_.append(parts[f]->view());
            }
            statements_.push_back(split);
            ++line.statementCount;
        }
        lines_.push_back(line);
    }
    fields_.shrink_to_fit();
}

void PreparedSource::Fields(const SplitResult& split, Statement& stmt) const {
    const char* p = fields_.data() + split.fieldOffset;
    SourceText* parts[4] = {&stmt.label, &stmt.mnemonic, &stmt.operand, &stmt.comment};
    for (int f = 0; f < 4; ++f) {
        parts[f]->assign(std::string_view(p, split.fieldLength[f]));
        p += split.fieldLength[f];
    }
}

std::shared_ptr<const PreparedSource> OpenPreparedSource(Context& ctx, std::string_view name) {
    std::string path;
    FileIdentity identity;
    int fd = OpenTextForReading(name, &path, &identity);
    if (fd < 0) return nullptr;
    auto& cache = ctx.source.preparedSources;
    auto it = cache.find(path);
    if (it != cache.end() && it->second->Identity() == identity) {
        ::close(fd);
        return it->second;
    }
    auto prepared = std::make_shared<const PreparedSource>(ReadAndClose(fd, name), identity);
    cache[path] = prepared;
    return prepared;
}

}  // namespace koble
