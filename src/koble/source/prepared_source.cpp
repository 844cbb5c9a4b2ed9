#include "source/prepared_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "source/splitter.h"
#include "source/text_helpers.h"

namespace koble {

namespace {

using PreparedPart = PreparedSource::Part;

// Spare bytes behind a part's fields: a field of up to 255 characters may be
// copied in whole 32-byte blocks.
constexpr std::size_t kFieldPadding = 32;

// Reads, prepares and splits the lines of data[begin, end), where end is the
// end of the data or follows an LF; the data is a DOS text (no Ctrl-Z).
void PrepareLines(std::string_view data, std::size_t begin, std::size_t end, std::uint8_t partIndex,
                  PreparedPart& part) {
    std::size_t lineEstimate = 1;
    for (std::size_t i = begin; i < end; ++i) lineEstimate += data[i] == '\n';
    part.lines.reserve(lineEstimate);
    part.statements.reserve(lineEstimate + lineEstimate / 8);
    part.fields.reserve(end - begin);
    std::size_t pos = begin;
    while (pos < end) {
        const DosLine raw = ReadDosLine(data, pos, end);
        PreparedSource::Line line{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(part.statements.size()),
                                  0, static_cast<std::uint8_t>(raw.text.size()), partIndex};
        const SourceText prepared = PrepareLine(raw.text);
        std::string_view rest = prepared.view();
        while (!rest.empty()) {
            PreparedSource::SplitResult split{};
            StatementFields fields;
            split.code = static_cast<std::int8_t>(SplitStatementFields(rest, fields, split.mnemonicIndex));
            split.fieldOffset = static_cast<std::uint32_t>(part.fields.size());
            const std::string_view parts[4] = {fields.label, fields.mnemonic, fields.operand, fields.comment};
            for (int f = 0; f < 4; ++f) {
                split.fieldLength[f] = static_cast<std::uint8_t>(parts[f].size());
                part.fields.insert(part.fields.end(), parts[f].begin(), parts[f].end());
            }
            part.statements.push_back(split);
            ++line.statementCount;
        }
        part.lines.push_back(line);
        pos = raw.next;
    }
    part.fields.insert(part.fields.end(), kFieldPadding, '\0');
    part.hints.assign(part.statements.size(), -1);
    part.memoHeads.assign(part.statements.size(), 0);
}

// Large sources are prepared by several workers, each on its own lines; the
// result is the same as one reading from the start.
constexpr std::size_t kBytesPerWorker = 1u << 20;
constexpr unsigned kMaxWorkers = 14;

}  // namespace

PreparedSource::PreparedSource(std::shared_ptr<const std::string> contents, const FileIdentity& identity,
                               bool keepRaw)
    : raw_(std::move(contents)), identity_(identity) {
    const std::string_view data = DosText(*raw_);

    unsigned workers = 1;
    if (data.size() >= 2 * kBytesPerWorker) {
        unsigned hardware = std::thread::hardware_concurrency();
        std::size_t bySize = data.size() / kBytesPerWorker;
        workers = static_cast<unsigned>(bySize < kMaxWorkers ? bySize : kMaxWorkers);
        if (hardware > 0 && hardware < workers) workers = hardware;
        if (workers < 1) workers = 1;
    }
    std::vector<std::size_t> bounds{0};
    for (unsigned w = 1; w < workers; ++w) {
        std::size_t at = data.size() / workers * w;
        if (at < bounds.back()) at = bounds.back();
        const void* nl = std::memchr(data.data() + at, '\n', data.size() - at);
        std::size_t cut = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - data.data()) + 1 : data.size();
        if (cut > bounds.back() && cut < data.size()) bounds.push_back(cut);
    }
    bounds.push_back(data.size());

    std::vector<PreparedPart> parts(bounds.size() - 1);
    if (parts.size() == 1) {
        PrepareLines(data, 0, data.size(), 0, parts[0]);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(parts.size());
        std::vector<std::exception_ptr> failures(parts.size());
        auto work = [&](std::size_t i) {
            try {
                PrepareLines(data, bounds[i], bounds[i + 1], static_cast<std::uint8_t>(i), parts[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        };
        // Parts that get no thread of their own (the system refused one) are
        // prepared here, after the first.
        std::size_t started = 1;
        for (; started < parts.size(); ++started) {
            try {
                threads.emplace_back(work, started);
            } catch (const std::exception&) {
                break;  // no thread to be had: the part is prepared below
            }
        }
        work(0);
        for (std::size_t i = started; i < parts.size(); ++i) work(i);
        for (auto& t : threads) t.join();
        for (auto& f : failures)
            if (f) std::rethrow_exception(f);
    }
    if (!keepRaw) raw_.reset();

    // The lines are gathered in order; statements and fields stay in their parts.
    std::size_t lineTotal = 0;
    for (const auto& part : parts) lineTotal += part.lines.size();
    if (parts.size() == 1) {
        lines_ = std::move(parts[0].lines);
    } else {
        lines_.reserve(lineTotal);
        for (auto& part : parts) {
            lines_.insert(lines_.end(), part.lines.begin(), part.lines.end());
            BigVector<Line>().swap(part.lines);
        }
    }
    parts_ = std::move(parts);
}

void PreparedSource::Fields(const Line& line, const SplitResult& split, Statement& stmt, bool withComment) const {
    // Every part's fields end in kFieldPadding spare bytes, so whole blocks
    // may be copied.
    const char* p = parts_[line.part].fields.data() + split.fieldOffset;
    stmt.label.assignPadded(p, split.fieldLength[0]);
    p += split.fieldLength[0];
    stmt.mnemonic.assignPadded(p, split.fieldLength[1]);
    p += split.fieldLength[1];
    stmt.operand.assignPadded(p, split.fieldLength[2]);
    p += split.fieldLength[2];
    if (withComment)
        stmt.comment.assignPadded(p, split.fieldLength[3]);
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
    auto& slot = cache[path];
    // A replaced form still being read (the current file) is kept.
    if (slot && slot.use_count() > 1) ctx.source.retiredSources.push_back(std::move(slot));
    slot = prepared;
    return prepared;
}

}  // namespace koble
