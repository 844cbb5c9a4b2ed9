/*
 * Works out which source file filled which bytes of each 32 KB image bank and renders the result
 * as a text listing, an SVG picture or both. WriteRomMaps drives it: MapBanks reduces the placed
 * statements to sorted ranges, cuts the cartridge header out of them and shares them among the
 * banks. MapText and MapPicture then read that one result, so the two outputs agree on every
 * figure. Ranges carry image offsets throughout; a renderer subtracts the bank's base and adds its
 * CPU start only when it prints an address.
 */
#include "output/rom_map.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "output/image_layout.h"
#include "platform/dos_files.h"

namespace koble {

namespace {

// The end is also the end of the first bank, so the header range never crosses a bank boundary.
constexpr std::uint64_t kHeaderBegin = 0x7FC0;
constexpr std::uint64_t kHeaderEnd = 0x8000;

// The digit count is a minimum width: a longer value is printed whole. Sixteen digits hold any
// 64-bit value, so the buffer is ample for the widths of 2 and 6 used here.
std::string Hex(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// The header must be told apart before indexing, since its owner of -1 would become a huge index.
// Any other owner has to be a valid index into the facts' files.
std::string OwnerName(const Context& ctx, const StatementFacts& facts, std::int32_t owner) {
    if (owner == kHeaderOwner) return "(cartridge header and vectors)";
    // The name the file has on disk, as the DOS rules found it.
    return ResolveDosPath(facts.files[static_cast<std::size_t>(owner)], FileSystemOf(ctx));
}

// Tab is the one character below 0x20 that is kept; line feeds and carriage returns are dropped.
// The cast to unsigned matters where char is signed: without it the bytes of a UTF-8 name would
// compare as negative and vanish.
std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // Control characters have no place in XML 1.0.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

constexpr std::array<std::string_view, 10> Palette = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                                      "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#17becf"};
constexpr std::string_view kHeaderColour = "#333333";
constexpr std::string_view kFreeColour = "#eeeeee";

// Owners 0 to 9 take the palette; later ones step round the hue circle. Owner 10 gives 1370 % 360
// = 290 and owner 11 gives 67. As 137 and 360 share no factor, a hue comes back only after 360
// owners.
std::string ColourOf(std::int32_t owner) {
    if (owner == kHeaderOwner) return std::string(kHeaderColour);
    const auto i = static_cast<std::size_t>(owner);
    if (i < Palette.size()) return std::string(Palette[i]);
    return "hsl(" + std::to_string((i * 137) % 360) + ",55%,50%)";
}

std::string MapText(const Context& ctx, const StatementFacts& facts, const std::vector<BankUse>& banks) {
    std::uint64_t used = 0;
    for (const BankUse& b : banks) used += b.used;
    const std::uint64_t total = banks.size() * kImageBankBytes;
    std::string text = "ROM map of " + std::string(ctx.run.mainSourceName.view()) + ": " +
                       std::to_string(banks.size()) + (banks.size() == 1 ? " bank" : " banks") + " of 32768 bytes, " +
                       std::to_string(total) + " bytes\n";
    text += "used " + std::to_string(used) + " bytes, free " + std::to_string(total - used) + " bytes\n";
    for (std::size_t i = 0; i < banks.size(); ++i) {
        const BankUse& b = banks[i];
        // Ranges hold image offsets, so the base is taken off before the CPU start is added: in
        // bank 1 an offset of $8010 lies $10 bytes into the bank.
        const std::uint64_t base = i * kImageBankBytes;
        text += "\nbank " + std::to_string(i) + ": $" + Hex(b.cpuStart, 6) + "-$" +
                Hex(b.cpuStart + kImageBankBytes - 1, 6) + ", image offset $" + Hex(base, 6) + "-$" +
                Hex(base + kImageBankBytes - 1, 6) + "\n";
        text += "  used " + std::to_string(b.used) + " bytes, free " + std::to_string(kImageBankBytes - b.used) +
                " bytes, ";
        if (b.largestFree == 0)
            text += "no free run\n";
        else
            text += "largest free run " + std::to_string(b.largestFree) + " bytes at $" +
                    Hex(b.cpuStart + b.largestFreeAt, 6) + "\n";
        // Sizes are right-aligned to five characters, enough for a full bank's 32768. The end is
        // excluded, hence the 1 taken off to print the last address.
        for (const FilledRange& r : b.ranges) {
            std::string size = std::to_string(r.end - r.begin);
            if (size.size() < 5) size.insert(0, 5 - size.size(), ' ');
            text += "  $" + Hex(b.cpuStart + (r.begin - base), 6) + "-$" + Hex(b.cpuStart + (r.end - 1 - base), 6) +
                    " " + size + "  " + OwnerName(ctx, facts, r.owner) + "\n";
        }
    }
    return text;
}

std::string MapPicture(const Context& ctx, const StatementFacts& facts, const std::vector<BankUse>& banks) {
    // 32 bytes a unit across, one row per bank.
    constexpr int kLeft = 72, kTop = 36, kRowWidth = 1024, kRowHeight = 18, kRowStep = 24, kLegendStep = 20;
    // Each owner is collected once, however many ranges it has, so that the legend gets one row
    // for it.
    std::vector<std::int32_t> owners;
    for (const BankUse& b : banks)
        for (const FilledRange& r : b.ranges)
            if (std::find(owners.begin(), owners.end(), r.owner) == owners.end()) owners.push_back(r.owner);
    // A plain comparison would put the header first, as its owner is -1. Two header owners compare
    // as not less, which std::sort requires of equal elements.
    std::sort(owners.begin(), owners.end(), [](std::int32_t a, std::int32_t b) {
        // The files in the order read, the header last.
        if (a == kHeaderOwner || b == kHeaderOwner) return b == kHeaderOwner && a != kHeaderOwner;
        return a < b;
    });
    // The legend starts below the last bank row: two banks give 36 + 2 * 24 + 12 = 96. The height
    // below counts one row more than there are owners, for the "free" entry.
    const int legendTop = kTop + static_cast<int>(banks.size()) * kRowStep + 12;
    const int width = kLeft + kRowWidth + 16;
    const int height = legendTop + static_cast<int>(owners.size() + 1) * kLegendStep + 8;
    const std::string title = "ROM map of " + XmlEscaped(ctx.run.mainSourceName.view());

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<title>" + title + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"8\" y=\"20\" font-size=\"14\">" + title + ": " + std::to_string(banks.size()) +
           " banks of 32 KB, one row each</text>\n";
    for (std::size_t i = 0; i < banks.size(); ++i) {
        const BankUse& b = banks[i];
        const std::uint64_t base = i * kImageBankBytes;
        const int y = kTop + static_cast<int>(i) * kRowStep;
        svg += "<g class=\"bank\" id=\"bank-" + std::to_string(i) + "\">\n";
        svg += "<text x=\"8\" y=\"" + std::to_string(y + 13) + "\">$" + Hex(b.cpuStart >> 16, 2) + "</text>\n";
        // The free rectangle spans the whole row and must come before the filled ones: SVG paints
        // in document order, so what stays visible of it is the free space.
        svg += "<rect class=\"free\" x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(kRowWidth) + "\" height=\"" + std::to_string(kRowHeight) + "\" fill=\"" +
               std::string(kFreeColour) + "\" stroke=\"#999999\"><title>bank " + std::to_string(i) + ": " +
               std::to_string(b.used) + " bytes used, " + std::to_string(kImageBankBytes - b.used) +
               " free</title></rect>\n";
        for (const FilledRange& r : b.ranges) {
            char geometry[96];
            // Widths are held to at least one unit so that a range of a few bytes can still be
            // seen. The 64 header bytes start at 72 + 32704 / 32 = 1094 and are 2 units wide.
            std::snprintf(geometry, sizeof geometry, "x=\"%.3f\" y=\"%d\" width=\"%.3f\" height=\"%d\"",
                          kLeft + static_cast<double>(r.begin - base) / 32.0, y,
                          std::max(static_cast<double>(r.end - r.begin) / 32.0, 1.0), kRowHeight);
            svg += "<rect " + std::string(geometry) + " fill=\"" + ColourOf(r.owner) + "\"><title>$" +
                   Hex(b.cpuStart + (r.begin - base), 6) + "-$" + Hex(b.cpuStart + (r.end - 1 - base), 6) + ", " +
                   std::to_string(r.end - r.begin) + " bytes: " + XmlEscaped(OwnerName(ctx, facts, r.owner)) +
                   "</title></rect>\n";
        }
        svg += "</g>\n";
    }
    svg += "<g class=\"legend\">\n";
    int y = legendTop;
    // Draws at the current y and then moves it down, so the order of the calls is the order of the
    // rows. The name is escaped here and must be passed in raw.
    const auto legendRow = [&](const std::string& colour, const std::string& name) {
        svg += "<rect x=\"8\" y=\"" + std::to_string(y) + "\" width=\"14\" height=\"14\" fill=\"" + colour +
               "\" stroke=\"#999999\"/>\n";
        svg += "<text x=\"28\" y=\"" + std::to_string(y + 12) + "\">" + XmlEscaped(name) + "</text>\n";
        y += kLegendStep;
    };
    for (std::int32_t owner : owners) legendRow(ColourOf(owner), OwnerName(ctx, facts, owner));
    legendRow(std::string(kFreeColour), "free");
    svg += "</g>\n</svg>\n";
    return svg;
}

void WriteWhole(const std::string& name, const std::string& text, OutputTransaction* outputs) {
    OutputFile file;
    file.Create(name, false, outputs);
    file.Write(text);
    file.Close();
}

}  // namespace

// Builds the ranges for the whole image first, then walks them once alongside the banks. Joining
// neighbours of one file keeps the list short: 3 bytes at offset 0 and 2 bytes at offset 3 become
// one range from 0 to 5.
std::vector<BankUse> MapBanks(const Context& ctx, const StatementFacts& facts) {
    // The filled ranges of the whole image; statements come in image order.
    std::vector<FilledRange> filled;
    for (const PlacedStatement& st : facts.statements) {
        // Statements of other kinds leave a gap here, and gaps are what is later counted as free.
        // Empty ones would only add ranges without bytes.
        if (st.size == 0 || (st.kind != PlacedKind::Code && st.kind != PlacedKind::Data)) continue;
        const auto owner = static_cast<std::int32_t>(st.file);
        if (!filled.empty() && filled.back().owner == owner && filled.back().end == st.offset)
            filled.back().end += st.size;
        else
            filled.push_back({st.offset, st.offset + st.size, owner});
    }
    // The header and vectors take their bytes over whatever was there.
    std::vector<FilledRange> ranges;
    for (const FilledRange& r : filled) {
        if (r.end <= kHeaderBegin || r.begin >= kHeaderEnd) {
            ranges.push_back(r);
            continue;
        }
        // Both tests can hold for one range: $7F00 to $8100 is split into $7F00 to $7FC0 and $8000
        // to $8100. A range wholly inside the header leaves nothing.
        if (r.begin < kHeaderBegin) ranges.push_back({r.begin, kHeaderBegin, r.owner});
        if (r.end > kHeaderEnd) ranges.push_back({kHeaderEnd, r.end, r.owner});
    }
    ranges.push_back({kHeaderBegin, kHeaderEnd, kHeaderOwner});
    // The header was appended last, and the walk below relies on ascending starts.
    std::sort(ranges.begin(), ranges.end(),
              [](const FilledRange& a, const FilledRange& b) { return a.begin < b.begin; });

    const std::uint64_t count = ImageBankCount(facts.objectBytes);
    std::vector<BankUse> banks(count);
    // Shared by all banks and never moved back, so each bank resumes where the one before it
    // stopped.
    std::size_t next = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        BankUse& bank = banks[i];
        bank.cpuStart = BankCpuStart(ctx, i);
        const std::uint64_t begin = i * kImageBankBytes, end = begin + kImageBankBytes;
        std::uint64_t at = begin;
        // Measures the gap from the end of the last used byte up to the given offset. The strict
        // comparison keeps the first of several equally long gaps.
        const auto freeRun = [&](std::uint64_t upTo) {
            if (upTo > at && upTo - at > bank.largestFree) {
                bank.largestFree = upTo - at;
                bank.largestFreeAt = at - begin;
            }
        };
        while (next < ranges.size() && ranges[next].begin < end) {
            // A copy is clipped to the bank; the entry in the list keeps its full extent, which
            // the test for going on into the next bank needs.
            FilledRange piece = ranges[next];
            piece.begin = std::max(piece.begin, begin);
            piece.end = std::min(piece.end, end);
            if (piece.end > piece.begin) {
                freeRun(piece.begin);
                bank.used += piece.end - piece.begin;
                if (!bank.ranges.empty() && bank.ranges.back().owner == piece.owner &&
                    bank.ranges.back().end == piece.begin)
                    bank.ranges.back().end = piece.end;
                else
                    bank.ranges.push_back(piece);
                at = std::max(at, piece.end);
            }
            // Leaving the index alone lets the next bank take the rest: $F000 to $11000 gives bank
            // 1 the part up to $10000 and bank 2 what follows.
            if (ranges[next].end > end) break;  // goes on in the next bank
            ++next;
        }
        // Counts the tail after the last range. For a bank without ranges this is the whole bank,
        // 32768 bytes at offset 0.
        freeRun(end);
    }
    return banks;
}

void WriteRomMaps(Context& ctx, const StatementFacts& facts, OutputTransaction* outputs) {
    const RunOptions& options = ctx.run.options;
    // The banks are worked out only when at least one of the two maps was asked for.
    if (options.mapFileName.empty() && options.mapPictureFileName.empty()) return;
    const std::vector<BankUse> banks = MapBanks(ctx, facts);
    if (!options.mapFileName.empty()) WriteWhole(options.mapFileName, MapText(ctx, facts, banks), outputs);
    if (!options.mapPictureFileName.empty())
        WriteWhole(options.mapPictureFileName, MapPicture(ctx, facts, banks), outputs);
}

}  // namespace koble
