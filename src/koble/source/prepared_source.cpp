#include "source/prepared_source.h"

#include <unistd.h>

#include <cerrno>

#include "source/splitter.h"
#include "source/text_helpers.h"

namespace koble {

PreparedSource::PreparedSource(std::shared_ptr<const std::string> contents, const FileIdentity& identity,
                               bool keepRaw)
    : raw_(std::move(contents)), identity_(identity) {
    TextSourceFile reader;
    reader.OpenShared(raw_);
    // One line per LF, and about one statement per line.
    std::size_t lineEstimate = 1;
    for (char c : *raw_) lineEstimate += c == '\n';
    lines_.reserve(lineEstimate);
    statements_.reserve(lineEstimate + lineEstimate / 8);
    fields_.reserve(raw_->size());
    while (!reader.AtEnd()) {
        std::size_t start = reader.Position();
        SourceText rawLine = reader.ReadLine();
        Line line{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(statements_.size()), 0,
                  static_cast<std::uint8_t>(rawLine.size())};
        const SourceText prepared = PrepareLine(rawLine.view());
        std::string_view rest = prepared.view();
        while (!rest.empty()) {
            SplitResult split{};
            StatementFields fields;
            split.code = static_cast<std::int8_t>(SplitStatementFields(rest, fields, split.mnemonicIndex));
            split.fieldOffset = static_cast<std::uint32_t>(fields_.size());
            const std::string_view parts[4] = {fields.label, fields.mnemonic, fields.operand, fields.comment};
            for (int f = 0; f < 4; ++f) {
                split.fieldLength[f] = static_cast<std::uint8_t>(parts[f].size());
                fields_.append(parts[f]);
            }
            statements_.push_back(split);
            ++line.statementCount;
        }
        lines_.push_back(line);
    }
    if (!keepRaw) raw_.reset();
}

void PreparedSource::Fields(const SplitResult& split, Statement& stmt, bool withComment) const {
    const char* p = fields_.data() + split.fieldOffset;
    stmt.label.assign(std::string_view(p, split.fieldLength[0]));
    p += split.fieldLength[0];
    stmt.mnemonic.assign(std::string_view(p, split.fieldLength[1]));
    p += split.fieldLength[1];
    stmt.operand.assign(std::string_view(p, split.fieldLength[2]));
    p += split.fieldLength[2];
    if (withComment)
        stmt.comment.assign(std::string_view(p, split.fieldLength[3]));
    else
        stmt.comment.clear();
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
    if (identity.size >= 0 && static_cast<std::uint64_t>(identity.size) > PreparedSource::MaxSize) {
        ::close(fd);
        FailIo("read", name, EFBIG);
    }
    auto prepared = std::make_shared<const PreparedSource>(ReadAndClose(fd, name), identity,
                                                           ctx.driver.options.internalDebugging);
    cache[path] = prepared;
    return prepared;
}

}  // namespace koble
