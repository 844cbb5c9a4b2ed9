// Where the writing pass's listing lines go: straight to the console and the
// ListingFile as they come, or to the listing thread for the file alone.
#pragma once

#include <cstdint>
#include <memory>

#include "assembly/listing_writer.h"
#include "core/context.h"
#include "source/prepared_source.h"

namespace koble {

class OutputFile;

// The statement just handled, as the listing shows it.
struct ListedStatement {
    const PreparedSource& file;
    const PreparedSource::Line& line;
    const PreparedSource::SplitResult& split;
    std::int32_t number;
    std::int32_t location;
    const std::uint8_t* bytes;
    std::int32_t byteCount;
};

class ListingSink {
public:
    virtual ~ListingSink() = default;
    // True when the lines are made from ctx.source.statement, whose comment
    // must then be filled in.
    virtual bool NeedsStatementFields() const = 0;
    virtual void EmptySourceLine(Context& ctx, std::int32_t location) = 0;
    virtual void Statement(Context& ctx, const ListedStatement& statement) = 0;
    // Every line written; called before the ListingFile is closed.
    virtual void Finish() {}
};

// Formats each line as it comes: to the console with -d, to file when given.
class DirectListing final : public ListingSink {
public:
    DirectListing(bool toConsole, OutputFile* file) : toConsole_(toConsole), file_(file) {}
    bool NeedsStatementFields() const override { return true; }
    void EmptySourceLine(Context& ctx, std::int32_t location) override;
    void Statement(Context& ctx, const ListedStatement& statement) override;

private:
    void Emit(Context& ctx, std::string_view line);
    bool toConsole_;
    OutputFile* file_;
};

// Hands the lines to a thread of their own that formats and writes them.
class ThreadedListing final : public ListingSink {
public:
    explicit ThreadedListing(OutputFile& file) : writer_(file) {}
    bool NeedsStatementFields() const override { return false; }
    void EmptySourceLine(Context& ctx, std::int32_t location) override;
    void Statement(Context& ctx, const ListedStatement& statement) override;
    void Finish() override { writer_.Finish(); }

private:
    ListingWriter writer_;
};

}  // namespace koble
