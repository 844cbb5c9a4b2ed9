/*
 * Turns statements and empty source lines into listing lines by two routes. The direct one formats
 * at once from the statement fields in the context; the threaded one only packs numbers, lengths
 * and pointers into an entry for ListingWriter. Both end in the same layout functions,
 * StatementLine and EmptyLine.
 */
#include "assembly/listing_sink.h"

#include "core/messages.h"
#include "platform/dos_files.h"

namespace koble {

void DirectListing::Emit(Context& ctx, std::string_view line) {
    if (toConsole_) WriteConsole(ctx, line);
    if (file_ && file_->IsOpen()) file_->WriteLine(line);
}

void DirectListing::EmptySourceLine(Context& ctx, std::int32_t location) { Emit(ctx, EmptyLine(location)); }

void DirectListing::Statement(Context& ctx, const ListedStatement& s) {
    const koble::Statement& st = ctx.source.statement;
    Emit(ctx, StatementLine(s.number, s.location, s.bytes, s.byteCount, st.label.view(), st.mnemonic.view(),
                            st.operand.view(), st.comment.view()));
}

void ThreadedListing::EmptySourceLine(Context& /*ctx*/, std::int32_t location) {
    ListingWriter::Entry entry;
    entry.emptyLine = true;
    entry.location = location;
    writer_.Add(entry, nullptr, nullptr);
}

void ThreadedListing::Statement(Context& /*ctx*/, const ListedStatement& s) {
    // The statement's fields are the split ones, back to back in the
    // prepared source.
    ListingWriter::Entry entry;
    for (int f = 0; f < 3; ++f) entry.length[f] = s.split.fieldLength[f];
    // The comment is the last of the four fields, so length 0 just cuts the tail off the copied
    // text and leaves the other three in place.
    entry.length[3] = s.file.CommentsKept() ? s.split.fieldLength[3] : 0;
    entry.number = s.number;
    entry.location = s.location;
    entry.byteCount = static_cast<std::uint16_t>(s.byteCount);
    writer_.Add(entry, s.bytes, s.file.FieldText(s.line, s.split));
}

}  // namespace koble
