/*
 * Turns an error code and the statement that caused it into a detailed message, a token to point
 * at and any notes. DescribeError gives the statement to a Describer, which picks a method by
 * class and code; that method marks a token in the prepared text and fills a message form, often
 * quoting the token from the line as read. Values are worked out by evaluating operands again,
 * quietly. All of it reads what the failed statement left in the context, so it must run before
 * the next statement changes that.
 */
#include "toolchain/message_detail.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "core/directive_words.h"
#include "core/messages.h"
#include "core/mnemonic_table.h"
#include "core/text_helpers.h"
#include "encoder/operand.h"
#include "platform/dos_files.h"
#include "platform/system_file_system.h"
#include "source/include_lookup.h"
#include "symbols/expression.h"
#include "symbols/symbol_table.h"

namespace koble {

namespace {

constexpr std::uint8_t kClassBranchLong = 13;
constexpr std::uint8_t kClassBlockMove = 14;
constexpr std::uint8_t kClassImmediateOnly = 17;  // PER, REP, SEP
constexpr std::size_t kNoPosition = std::string_view::npos;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameCharacter(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// The keyword operators, written between blanks or dots.
constexpr std::array<std::string_view, 6> KeywordOperators = {"SHL", "SHR", "AND", "MOD", "OR", "XOR"};

const MnemonicRow* RowOf(const Context& ctx) {
    const std::int16_t index = ctx.source.MnemonicIndex;
    if (index < 0 || index >= kMnemonicRowCount) return nullptr;
    return &MnemonicTable[static_cast<std::size_t>(index)];
}

// How the source wrote a number: the value is shown the same way.
enum class Notation : std::uint8_t { Decimal, Hex, Binary };

// The first $, % or decimal digit decides for the whole expression: LABEL+$10 is shown in hex,
// 12+$10 in decimal. Text with none of them, such as a lone name, counts as decimal.
Notation NotationOf(std::string_view text) {
    for (const char c : text) {
        if (c == '$') return Notation::Hex;
        if (c == '%') return Notation::Binary;
        if (c >= '0' && c <= '9') return Notation::Decimal;
    }
    return Notation::Decimal;
}

// digits is a minimum width for hex only: 255 with 4 digits gives $00FF, while 5 in binary gives
// %101 whatever digits says. The sign goes before the prefix, so -16 in hex is -$10.
std::string Shown(std::int64_t value, Notation notation, int digits = 1) {
    if (notation == Notation::Decimal) return std::to_string(value);
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    const unsigned base = notation == Notation::Hex ? 16 : 2;
    std::string digitsText;
    do {
        digitsText.insert(digitsText.begin(), "0123456789ABCDEF"[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    if (notation == Notation::Binary) digits = 1;
    while (static_cast<int>(digitsText.size()) < digits) digitsText.insert(digitsText.begin(), '0');
    return std::string(negative ? "-" : "") + (notation == Notation::Hex ? "$" : "%") + digitsText;
}

// An operand's value worked out again for the message, with nothing told
// to the reuse or the reports, and never when it could write "Division by
// zero" a second time.
bool QuietValue(Context& ctx, std::string_view text, std::int32_t& value) {
    // The test is on plain text, so it also refuses a name such as MODE; callers then fall back to
    // wording without the value or pass over the element.
    if (text.empty() || text.find('/') != kNoPosition || text.find("MOD") != kNoPosition) return false;
    ReuseObserver* const observer = ctx.observer;
    DiagnosticObserver* const diagnostics = ctx.diagnostics;
    // Both observers are put back right after the call and before the return, since the context
    // goes on being used. A caller may use value only when the result is true.
    ctx.observer = nullptr;
    ctx.diagnostics = nullptr;
    const int code = EvaluateExpression(ctx, text, value);
    ctx.observer = observer;
    ctx.diagnostics = diagnostics;
    return code == 0;
}

// The elements of a list separated by commas outside quotes, as (offset, size).
std::vector<std::pair<std::size_t, std::size_t>> ListElements(std::string_view list) {
    // An empty list gives one empty element. The list 1,',',3 gives (0,1), (2,3) and (6,1),
    // because the comma between the quotes does not split.
    std::vector<std::pair<std::size_t, std::size_t>> elements;
    std::size_t begin = 0;
    char quote = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        // A comma is supplied one place past the end, so the last element is closed by the same
        // code as the others, even when a quote is still open there.
        const char c = i < list.size() ? list[i] : ',';
        if (quote != 0) {
            if (c == quote) quote = 0;
            if (i < list.size()) continue;
        } else if (QuoteState::IsQuoteCharacter(c)) {
            quote = c;
            continue;
        }
        if (c != ',') continue;
        elements.emplace_back(begin, i - begin);
        begin = i + 1;
    }
    return elements;
}

// Describes one error and is then spent, since Describe moves the result out. A method sets the
// token before it builds its text, because AsWrittenOr quotes whatever token is set at that
// moment; in the other order it would quote an old token or none.
class Describer {
public:
    Describer(Context& ctx, const LineStatement& layout, std::string_view lineAsRead)
        : ctx_(ctx), layout_(layout), line_(lineAsRead) {}

    MessageFacts Describe(int code, int errorClass) {
        if (errorClass == SplitterClass) {
            Splitter(code);
        } else {
            Handler(code);
        }
        return std::move(facts_);
    }

private:
    std::string_view Label() const { return layout_.Text(layout_.label); }
    std::string_view Mnemonic() const { return layout_.Text(layout_.mnemonic); }
    std::string_view Operand() const { return layout_.Text(layout_.operand); }

    void Say(MessageForm form, std::initializer_list<std::string_view> particulars) {
        facts_.message = FormatMessage(form, particulars);
    }
    // The token: size characters at offset of field.
    void At(const LineStatement::Field& field, std::size_t offset = 0, std::size_t size = kNoPosition) {
        if (field.at == kNoPosition) return;
        facts_.tokenAt = field.at + offset;
        // Without a size the token runs to the end of the field: offset 2 in a field of 5
        // characters at 10 gives 3 characters at 12.
        facts_.tokenSize = size == kNoPosition ? field.size - offset : size;
    }
    // The token as the line as read has it (its case, its quotes).
    std::string AsWritten() const {
        if (facts_.tokenAt == kNoPosition || facts_.tokenSize == 0) return std::string();
        // Offsets count in the prepared text, columns from 1 in the line as read. Columns 5 to 7
        // become substr(4, 3); a column outside the line gives an empty string, which AsWrittenOr
        // replaces with its fallback.
        const std::int32_t first = ReadColumn(line_, facts_.tokenAt);
        const std::int32_t last = ReadColumn(line_, facts_.tokenAt + facts_.tokenSize - 1);
        if (first < 1 || static_cast<std::size_t>(last) > line_.size()) return std::string();
        return std::string(
            line_.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1)));
    }

    void Splitter(int code) {
        switch (code) {
            case SplitterCode::MissingQuotationMark:
                return MissingQuote();
            case SplitterCode::TooManyFields:
                return TooManyFields();
            case SplitterCode::IllegalForcedType:
                return SizeSuffixUnknown();
            case SplitterCode::NotValidOperator:
                return MnemonicUnknown();
            case ErrorCode::SymbolOverflow:
                return SymbolsFull();
            default:
                return Unknown(code);
        }
    }

    void Handler(int code) {
        switch (code) {
            case EvalMalformed:
                return Malformed();
            case UnknownDirective:
                At(layout_.mnemonic);
                return Say(MessageForm::DirectiveHere, {Mnemonic()});
            case ErrorCode::SymbolOverflow:
                return SymbolsFull();
            case ErrorCode::SymbolExists:
                At(layout_.label);
                return Say(MessageForm::SymbolAgain, {AsWrittenOr(Label())});
            case ErrorCode::BadOperand:
                return BadOperand();
            case ErrorCode::InvalidSymbolName:
                return InvalidName();
            case ErrorCode::SymbolMissing:
                return Undefined();
            case ErrorCode::NoOperandNeeded:
                At(layout_.operand);
                return Say(MessageForm::OperandNotTaken, {Mnemonic(), AsWrittenOr(Operand())});
            case ErrorCode::BranchOutOfRange:
                return Branch();
            case ErrorCode::NoOperand:
                At(layout_.mnemonic);
                return Say(MessageForm::OperandMissing, {Mnemonic()});
            case ErrorCode::OperandOutOfRange:
                return OutOfRange();
            case ErrorCode::IllegalAddressingMode:
                At(layout_.operand);
                return Say(MessageForm::ModeUnknown, {Mnemonic(), AsWrittenOr(Operand())});
            case ErrorCode::InterruptTableError:
                return TableLine();
            case ErrorCode::UnableToAppendBinary:
            case ErrorCode::UnableToAppendSource:
                return FileNotOpened(code);
            default:
                return Unknown(code);
        }
    }

    std::string AsWrittenOr(std::string_view fallback) const {
        std::string written = AsWritten();
        return written.empty() ? std::string(fallback) : written;
    }

    void Unknown(int code) { Say(MessageForm::CodeUnknown, {std::to_string(code)}); }

    void MissingQuote() {
        // The quote left open: the statement's text scanned as the splitter reads it.
        const std::string_view text = std::string_view(layout_.prepared).substr(layout_.start);
        // opened keeps the offset of the latest opening quote. In LDA 'A' 'B the scan opens at 4,
        // closes at 6 and opens again at 8, so the token is the quote at 8, moved on by the start
        // of the statement.
        char quote = 0;
        std::size_t opened = kNoPosition;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (quote == 0 && QuoteState::IsQuoteCharacter(text[i])) {
                quote = text[i];
                opened = i;
            } else if (quote != 0 && text[i] == quote) {
                quote = 0;
            }
        }
        if (opened != kNoPosition) {
            facts_.tokenAt = layout_.start + opened;
            facts_.tokenSize = 1;
        }
        const char mark = quote != 0 ? quote : '\'';
        Say(MessageForm::QuoteNotClosed, {std::string_view(&mark, 1)});
    }

    void TooManyFields() {
        // An indented statement's mnemonic stood in the label field, so its
        // operand field already holds the word too many.
        const bool indented =
            layout_.start > 0 && layout_.label.at == layout_.start && layout_.operand.at != kNoPosition;
        const LineStatement::Field& field = indented ? layout_.operand : layout_.comment;
        const std::string_view extra = layout_.Text(field);
        std::size_t size = 0;
        while (size < extra.size() && extra[size] != ' ') ++size;
        At(field, 0, size);
        Say(MessageForm::FieldsBlank, {AsWrittenOr(extra.substr(0, size))});
    }

    // The word in the place of a mnemonic: the splitter tried the label
    // first when the statement's second field does not begin like a word.
    const LineStatement::Field& MnemonicField() const {
        if (layout_.mnemonic.at == kNoPosition) return layout_.label;
        if (layout_.label.at == kNoPosition) return layout_.mnemonic;
        const std::string_view second = Mnemonic();
        const bool secondIsWord = !second.empty() && IsNameStart(second.front());
        // A statement that does not begin its line and has no operand was
        // most likely meant as a mnemonic and an operand ("LDAA #1" indented).
        const bool indented = layout_.start > 0 && layout_.operand.at == kNoPosition;
        // When an indented LDAA FOO is laid out as label LDAA and mnemonic FOO, it has no operand
        // and the label is returned. For LAB LDQ #1 at the start of a line the second field is a
        // word, so the mnemonic is returned.
        return (!secondIsWord || indented) ? layout_.label : layout_.mnemonic;
    }

    void MnemonicUnknown() {
        const LineStatement::Field& field = MnemonicField();
        At(field);
        Say(MessageForm::MnemonicUnknown, {layout_.Text(field)});
    }

    void SizeSuffixUnknown() {
        const LineStatement::Field& field = MnemonicField();
        const std::string_view word = layout_.Text(field);
        // For LDA.Q the dot is at 3, so the token and the first particular are .Q and the second
        // is the whole word. Without a dot no token is set and the word is given twice.
        const std::size_t dot = word.find('.');
        if (dot != kNoPosition) At(field, dot);
        Say(MessageForm::SuffixUnknown, {dot == kNoPosition ? word : word.substr(dot), word});
    }

    void SymbolsFull() {
        At(layout_.label);
        Say(MessageForm::SymbolsFull, {Label()});
    }

    void InvalidName() {
        const std::string_view label = Label();
        // Finds the first character that a name may not hold: A-B gives the minus sign. If the
        // scan reaches the end, a question mark is given instead.
        std::size_t bad = 0;
        while (bad < label.size() && IsNameCharacter(label[bad])) ++bad;
        At(layout_.label);
        const std::string written = AsWrittenOr(label);
        const std::string character(bad < label.size() ? label.substr(bad, 1) : std::string_view("?"));
        Say(MessageForm::LabelInvalid, {written, character});
    }

    void Undefined() {
        // The offset counts within the operand, and At adds the start of the field. For #FOO+BAR
        // with FOO defined, BAR is found at 5. When no name is missing, the whole operand is
        // marked as bad.
        std::size_t at = 0;
        const std::string name = UndefinedSymbolIn(ctx_, Operand(), &at);
        if (name.empty()) {
            At(layout_.operand);
            return Say(MessageForm::OperandBad, {AsWrittenOr(Operand())});
        }
        At(layout_.operand, at, name.size());
        Say(MessageForm::SymbolUndefined, {AsWrittenOr(name)});
    }

    void BadOperand() {
        std::size_t at = 0;
        const std::string name = UndefinedSymbolIn(ctx_, Operand(), &at);
        if (name.empty()) {
            At(layout_.operand);
            return Say(MessageForm::OperandBad, {AsWrittenOr(Operand())});
        }
        At(layout_.operand, at, name.size());
        const std::string reason = "'" + AsWrittenOr(name) + "' is not defined";
        Say(MessageForm::OperandNotKnown, {Mnemonic(), reason});
    }

    void TableLine() {
        const std::size_t begin = layout_.start;
        // The token runs from the start of the statement to the end of the last field present,
        // leaving out the comment. Its size is at least 1, as ReportedError narrows the locus only
        // for a size above zero.
        std::size_t end = begin;
        for (const LineStatement::Field* f : {&layout_.label, &layout_.mnemonic, &layout_.operand})
            if (f->at != kNoPosition) end = std::max(end, f->at + f->size);
        facts_.tokenAt = begin;
        facts_.tokenSize = end > begin ? end - begin : 1;
        Say(MessageForm::TableLine, {AsWrittenOr(std::string_view(layout_.prepared).substr(begin, end - begin))});
    }

    // The name as INCSRC and INCBIN take it: a leading quote and the last character go.
    void FileNotOpened(int code) {
        const std::string_view operand = Operand();
        std::size_t offset = 0, size = operand.size();
        if (!operand.empty() && QuoteState::IsQuoteCharacter(operand.front())) {
            // 'A.INC' has 7 characters, so the name is the 5 from offset 1. A lone quote gives
            // size 0, where size minus 2 would wrap round.
            offset = 1;
            size = operand.size() >= 2 ? operand.size() - 2 : 0;
        }
        At(layout_.operand, offset, size);
        const std::string asWritten = AsWrittenOr(operand.substr(offset, size));
        const bool source = code == ErrorCode::UnableToAppendSource;
        // No entry is left on the include stack in this case, so it is told before any path is
        // tried. A binary file skips the test.
        if (source && ctx_.source.IncludeDepth >= static_cast<int>(ctx_.source.IncludeStack.size()))
            return Say(MessageForm::IncludeTooDeep, {asWritten});
        // Each place looked in, in order, with the system's reason; the
        // names as written, which the DOS name rules find whatever their case.
        const std::string& name = asWritten;
        std::string firstReason;
        FileSystem& fs = FileSystemOf(ctx_);
        // Each candidate is opened again only to learn the reason, and closed at once if it opens.
        // The first one's reason goes into the main message, and each one gets a note of its own.
        for (const std::string& candidate : IncludeCandidates(ctx_, name)) {
            // Cleared so that a failure that sets no errno can be told apart and named as not a
            // regular file. A value left by an earlier call would give the wrong reason.
            errno = 0;
            const int fd = OpenTextForReading(candidate, nullptr, nullptr, fs);
            std::string reason;
            if (fd >= 0) {
                fs.Close(fd);
                reason = "it opens now";
            } else {
                reason = errno != 0 ? std::strerror(errno) : "not a regular file";
            }
            if (firstReason.empty()) firstReason = reason;
            facts_.notes.push_back(FormatMessage(MessageForm::PathTried, {candidate, reason}));
        }
        if (firstReason.empty()) firstReason = "No such file or directory";
        Say(source ? MessageForm::SourceNotOpened : MessageForm::BinaryNotOpened, {asWritten, firstReason});
    }

    void Branch() {
        const MnemonicRow* row = RowOf(ctx_);
        const bool isLong = row != nullptr && row->opcodeClass == kClassBranchLong;
        const std::int64_t low = isLong ? -32768 : -128, high = isLong ? 32767 : 127;
        const std::string_view operand = Operand();
        std::int32_t target = 0;
        At(layout_.operand);
        if (!QuietValue(ctx_, operand, target)) {
            const std::string limit =
                "limit " + std::to_string(low) + " to +" + std::to_string(high) + " bytes from the next instruction";
            return Say(MessageForm::BranchLimit, {limit});
        }
        // The distance counts from the next instruction, 3 bytes on for a long branch and 2 for a
        // short one, so LocationCounter must still be the start of this one. A short branch at
        // $8000 to $8100 has next $8002, distance 254 and excess 127.
        const std::int64_t next = static_cast<std::int64_t>(ctx_.location.LocationCounter) + (isLong ? 3 : 2);
        const std::int64_t distance = static_cast<std::int64_t>(target) - next;
        // A distance of -200 on a short branch gives an excess of 72. Inside the limits the result
        // is zero or less, and the message then shows 0.
        const std::int64_t excess = distance > high ? distance - high : low - distance;
        std::string targetText = Shown(target, Notation::Hex, 4);
        if (!operand.empty() && IsNameStart(operand.front()))
            targetText = AsWrittenOr(operand) + " (" + targetText + ")";
        const std::string signedDistance = (distance > 0 ? "+" : "") + std::to_string(distance);
        Say(MessageForm::BranchTooFar, {targetText, signedDistance, std::to_string(excess > 0 ? excess : 0),
                                        std::to_string(low), std::to_string(high)});
    }

    // "value $12345 is out of range for an immediate operand ($0000 to $FFFF)"
    void Range(std::string_view what, std::int64_t value, Notation n, std::string_view context, std::int64_t low,
               std::int64_t high, int digits) {
        // The value is shown unpadded and the limits at full width: 300 shown in hex with 2 digits
        // is $12C against $00 to $FF.
        Say(MessageForm::ValueRange,
            {what, Shown(value, n, 1), context, Shown(low, n, digits), Shown(high, n, digits)});
    }

    // The element of a data list that is out of range; false when none is.
    bool DataElement(std::string_view word, std::int64_t low, std::int64_t high, int digits, bool lastOnly) {
        const std::string_view list = Operand();
        auto elements = ListElements(list);
        // Keeps only the last element. Its offset still counts from the start of the whole list,
        // so in 1,2,300 the token is the 3 characters at 4.
        if (lastOnly && !elements.empty()) elements.erase(elements.begin(), elements.end() - 1);
        for (const auto& [offset, size] : elements) {
            const std::string_view element = list.substr(offset, size);
            // Strings and empty elements are passed over, and so are elements with no value or one
            // within the limits. If nothing remains, the callers report the list as too long.
            if (element.empty() || QuoteState::IsQuoteCharacter(element.front())) continue;
            std::int32_t value = 0;
            if (!QuietValue(ctx_, element, value)) continue;
            if (value >= low && value <= high) continue;
            At(layout_.operand, offset, size);
            Range("value", value, NotationOf(element), word, low, high, digits);
            return true;
        }
        return false;
    }

    bool OperandValue(std::int32_t& value) { return QuietValue(ctx_, Operand(), value); }

    // Tests the operand against the limits of the directive and reports the first one broken. When
    // the value cannot be worked out or breaks none, the message is the general one for the
    // address space, or for a data list that it is too long. The whole operand is the token unless
    // DataElement narrows it.
    void DirectiveOutOfRange(std::string_view word) {
        const std::string_view operand = Operand();
        const Notation n = NotationOf(operand);
        const std::int32_t location = ctx_.location.LocationCounter;
        std::int32_t value = 0;
        At(layout_.operand);
        const DirectiveKind kind = DirectiveKindOf(word);
        if (kind == DirectiveKind::DefineBytes) {
            if (!DataElement(word, 0, 255, 2, true)) Say(MessageForm::ListTooLong, {});
            return;
        }
        if (kind == DirectiveKind::DefineWords) {
            if (!DataElement(word, 0, 65535, 4, true)) Say(MessageForm::ListTooLong, {});
            return;
        }
        if (kind == DirectiveKind::DefineLongWords) return Say(MessageForm::ListTooLong, {});
        if (IsReservation(kind)) {
            if (OperandValue(value) && (value < 0 || value > 32768)) return Range("count", value, n, word, 0, 32768, 4);
            return Say(MessageForm::AddressSpaceEnd, {});
        }
        if (kind == DirectiveKind::Origin) {
            if (!OperandValue(value)) return Say(MessageForm::AddressSpaceEnd, {});
            if (value < 0 || value > 0xFFFFFF) return Range("address", value, n, "ORG", 0, 0xFFFFFF, 6);
            // The order counts: first a value beyond 24 bits, then one behind the location, then
            // one with bit 15 clear. From location $008000, $017000 is not backwards but has bit
            // 15 clear, so it is reported as in the lower half.
            if (value < location)
                return Say(MessageForm::OrgBackwards,
                           {Shown(value, Notation::Hex, 6), Shown(location, Notation::Hex, 6)});
            if ((value & 0x8000) == 0) return Say(MessageForm::OrgLowerHalf, {Shown(value, Notation::Hex, 6)});
            return Say(MessageForm::AddressSpaceEnd, {});
        }
        if (kind == DirectiveKind::Pad) {
            if (operand.empty()) return Say(MessageForm::PadLastBank, {});
            if (!OperandValue(value)) return Say(MessageForm::AddressSpaceEnd, {});
            if (value < 0x8000 || value > 0xFFFF) return Range("offset", value, n, "PAD", 0x8000, 0xFFFF, 4);
            // Only the low 16 bits of the location are compared: at $01C000, PAD $9000 is behind
            // $C000.
            if (value < (location & 0xFFFF))
                return Say(MessageForm::PadBehind,
                           {Shown(value, Notation::Hex, 4), Shown(location & 0xFFFF, Notation::Hex, 4)});
            return Say(MessageForm::AddressSpaceEnd, {});
        }
        if (kind == DirectiveKind::Base) {
            if (OperandValue(value) && (value < 0 || value > 0xFFFFFF))
                return Range("address", value, n, "BASE", 0, 0xFFFFFF, 6);
            return Say(MessageForm::AddressSpaceEnd, {});
        }
        Say(MessageForm::AddressSpaceEnd, {});
    }

    // Goes from the most particular case to the least: block moves, immediate-only instructions,
    // an immediate operand, a size suffix, and last the widths that the exclusions leave open. The
    // first that applies returns.
    void InstructionOutOfRange(const MnemonicRow& row) {
        const std::string_view mnemonic = Mnemonic();
        const std::string_view operand = Operand();
        At(layout_.operand);
        if (row.opcodeClass == kClassBlockMove) {
            for (const auto& [offset, size] : ListElements(operand)) {
                const std::string_view bank = operand.substr(offset, size);
                std::int32_t value = 0;
                if (!QuietValue(ctx_, bank, value) || (value >= 0 && value <= 0xFF)) continue;
                At(layout_.operand, offset, size);
                return Range("bank", value, NotationOf(bank), mnemonic, 0, 0xFF, 2);
            }
            return Say(MessageForm::AddressSpaceEnd, {});
        }
        const AddressingMode mode = ClassifyOperand(operand);
        // scratch must live as long as bare, which may point into it.
        SourceText scratch;
        std::string_view bare = StripModeView(operand, mode, scratch);
        if (!bare.empty() && bare.front() == '#') bare.remove_prefix(1);
        // The place of bare is found by searching the operand for its text. An empty bare would be
        // found at 0, so it is tested apart; when the text is not found, the whole operand stays
        // the token.
        const std::size_t at = operand.find(bare);
        if (at != kNoPosition && !bare.empty()) At(layout_.operand, at, bare.size());
        std::int32_t value = 0;
        if (!QuietValue(ctx_, bare, value)) return Say(MessageForm::AddressSpaceEnd, {});
        const Notation n = NotationOf(bare);
        // A value inside the limits, ends included, means that the width was not the cause, so the
        // general address-space message is given.
        auto check = [&](std::string_view what, std::string_view context, std::int64_t low, std::int64_t high,
                         int digits) {
            if (value >= low && value <= high) {
                Say(MessageForm::AddressSpaceEnd, {});
                return;
            }
            Range(what, value, n, context, low, high, digits);
        };
        if (row.opcodeClass == kClassImmediateOnly) {
            if (row.word == "PER") return check("address", "PER", 0, 0xFFFF, 4);
            return check("value", row.word, 0, 0xFF, 2);
        }
        if (mode == ModeImmediate) return check("value", "an immediate operand", 0, 0xFFFF, 4);
        // A suffix fixes the width, so the exclusions are not looked at: with SuffixB, $1234 is
        // measured against $00 to $FF.
        switch (ReadSizeSuffix(mnemonic)) {
            case SizeSuffix::SuffixB:
                return check("address", mnemonic, 0, 0xFF, 2);
            case SizeSuffix::SuffixW:
                return check("address", mnemonic, 0, 0xFFFF, 4);
            case SizeSuffix::SuffixL:
                return check("address", mnemonic, 0, 0xFFFFFF, 6);
            default:
                break;
        }
        const SizeExclusions& ex = ctx_.encoder.exclusions;
        // Relies on the order of AddressingMode: ModeIndirect and the values after it are taken as
        // indirect, which rules out the long width.
        const bool indirect = mode >= ModeIndirect;
        // The widest width still open sets the limit. With NoLong set and NoAbsolute clear it is
        // $FFFF; with both set it stays $FF.
        std::int64_t high = 0xFF;
        int digits = 2;
        if (!ex.NoLong && !indirect) {
            high = 0xFFFFFF;
            digits = 6;
        } else if (!ex.NoAbsolute) {
            high = 0xFFFF;
            digits = 4;
        }
        if (value >= 0 && value <= high) return Say(MessageForm::AddressSpaceEnd, {});
        Say(MessageForm::ValueNoWidth, {"address", Shown(value, n, 1), Shown(0, n, digits), Shown(high, n, digits)});
    }

    void OutOfRange() {
        const MnemonicRow* row = RowOf(ctx_);
        if (row == nullptr) return Say(MessageForm::AddressSpaceEnd, {});
        if (row->opcodeClass == kDirectiveClass) return DirectiveOutOfRange(Mnemonic());
        InstructionOutOfRange(*row);
    }

    // Code 1 of a handler: the evaluator found the expression malformed.
    void Malformed() {
        // The tests run in a fixed order: brackets, undefined names, a minus behind an opening
        // parenthesis, an operator with no left side, then the general message. The first that
        // fits returns, so a missing bracket hides an undefined name.
        const std::string_view operand = Operand();
        // Unbalanced parentheses first: they are what the eye misses.
        std::vector<std::size_t> open;
        char quote = 0;
        for (std::size_t i = 0; i < operand.size(); ++i) {
            const char c = operand[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
                continue;
            }
            if (QuoteState::IsQuoteCharacter(c)) {
                quote = c;
            } else if (c == '(' || c == '[') {
                open.push_back(i);
            } else if (c == ')' || c == ']') {
                // In (TAB)) the bracket at 4 closes the one at 0, so the one at 5 finds nothing
                // open and becomes the token.
                if (open.empty()) {
                    At(layout_.operand, i, 1);
                    return Say(MessageForm::ParenthesisStray, {std::string_view(&operand[i], 1), AsWrittenWhole()});
                }
                open.pop_back();
            }
        }
        if (!open.empty()) {
            // The last bracket still open is marked: in ((TAB+1) the closing one pairs with the
            // second, which leaves the first, at 0.
            const std::size_t at = open.back();
            At(layout_.operand, at, 1);
            const char closing = operand[at] == '(' ? ')' : ']';
            return Say(MessageForm::ParenthesisMissing, {std::string_view(&closing, 1), AsWrittenWhole()});
        }
        std::size_t at = 0;
        const std::string name = UndefinedSymbolIn(ctx_, operand, &at);
        if (!name.empty()) {
            At(layout_.operand, at, name.size());
            return Say(MessageForm::UndefinedInGroup, {AsWrittenOr(name)});
        }
        const std::size_t minus = operand.find("(-");
        if (minus != kNoPosition) {
            // For (-5+X) the rest is the 3 characters 5+X, and the token is the minus itself. With
            // no closing parenthesis after it, the rest runs to the end of the operand.
            const std::size_t close = operand.find(')', minus);
            const std::string_view rest =
                operand.substr(minus + 2, close == kNoPosition ? kNoPosition : close - minus - 2);
            At(layout_.operand, minus + 1, 1);
            return Say(MessageForm::GroupMinus, {rest, rest});
        }
        // An operator with nothing before it: at the start, or behind "#" or "(".
        for (std::size_t i = 0; i < operand.size(); ++i) {
            const char c = operand[i];
            const bool afterStart = i == 0 || operand[i - 1] == '#' || operand[i - 1] == '(' || operand[i - 1] == ',';
            // strchr also finds the zero that ends its list, hence the test for a zero byte. In
            // #/2 the operator at 1 follows the # and becomes the token; one behind a comma counts
            // too.
            if (afterStart && std::strchr("+*/&|<>=!", c) != nullptr && c != '\0') {
                At(layout_.operand, i, 1);
                return Say(MessageForm::OperatorFirst, {AsWrittenWhole(), std::string_view(&operand[i], 1)});
            }
        }
        At(layout_.operand);
        Say(MessageForm::ExpressionMalformed, {AsWrittenOr(operand)});
    }

    // The whole operand as written (the token is kept as it is).
    std::string AsWrittenWhole() {
        // AsWrittenOr quotes the current token, so the token is set to the whole operand for a
        // moment and then restored; the narrower one is what the locus needs.
        const std::size_t at = facts_.tokenAt, size = facts_.tokenSize;
        At(layout_.operand);
        std::string whole = AsWrittenOr(Operand());
        facts_.tokenAt = at;
        facts_.tokenSize = size;
        return whole;
    }

    Context& ctx_;
    // Borrowed, like the context and the text behind line_, so all three must outlive the object.
    // DescribeError meets this by using a temporary for one call.
    const LineStatement& layout_;
    std::string_view line_;
    MessageFacts facts_;
};

}  // namespace

// Gives the offset and length of each word that may be a symbol, from left to right. TAB+$1F,X
// gives only (0,3): $1F is skipped as a number and X as an index.
std::vector<NameInOperand> SymbolNamesIn(std::string_view operand) {
    std::vector<NameInOperand> names;
    std::size_t i = 0;
    auto nameEnd = [&](std::size_t from) {
        while (from < operand.size() && IsNameCharacter(operand[from])) ++from;
        return from;
    };
    while (i < operand.size()) {
        const char c = operand[i];
        if (QuoteState::IsQuoteCharacter(c)) {
            // A string without its closing quote takes the rest of the operand, so nothing in it
            // is taken for a name.
            const std::size_t close = operand.find(c, i + 1);
            i = close == std::string_view::npos ? operand.size() : close + 1;
            continue;
        }
        if (!IsNameStart(c)) {
            // A number ("12", "$1F", "%01") is one run, letters included.
            i = (IsNameCharacter(c) || c == '$' || c == '%') ? nameEnd(i + 1) : i + 1;
            continue;
        }
        const std::size_t end = nameEnd(i);
        const std::string_view name = operand.substr(i, end - i);
        const char before = i > 0 ? operand[i - 1] : '\0';
        const char after = end < operand.size() ? operand[end] : '\0';
        const std::size_t at = i;
        i = end;
        // A keyword needs a blank or a dot on both sides: A AND B leaves out AND, but AND+1 lists
        // it as a name.
        const bool keyword = (before == ' ' || before == '.') && (after == ' ' || after == '.');
        if (keyword && std::find(KeywordOperators.begin(), KeywordOperators.end(), name) != KeywordOperators.end())
            continue;
        // The index of an address (",X"), not a symbol.
        const bool index = before == ',' && name.size() == 1 && (name[0] == 'X' || name[0] == 'Y' || name[0] == 'S');
        if (index) continue;
        names.push_back({at, name.size()});
    }
    return names;
}

// Looks up the names from left to right and returns a copy of the first that the symbol table
// lacks. An empty result means that none is missing, and *at is then left unchanged.
std::string UndefinedSymbolIn(const Context& ctx, std::string_view operand, std::size_t* at) {
    for (const NameInOperand& n : SymbolNamesIn(operand)) {
        const std::string_view name = operand.substr(n.offset, n.length);
        std::int32_t record = 0;
        if (FindSymbol(ctx, name, record)) continue;
        if (at != nullptr) *at = n.offset;
        return std::string(name);
    }
    return std::string();
}

// lineAsRead must be the line that layout was made from, or the quoted text would come from the
// wrong columns.
MessageFacts DescribeError(Context& ctx, int code, int errorClass, const LineStatement& layout,
                           std::string_view lineAsRead) {
    return Describer(ctx, layout, lineAsRead).Describe(code, errorClass);
}

}  // namespace koble
