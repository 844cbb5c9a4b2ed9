// The run context: all state of one assembly run, grouped by the subsystem
// that owns it. Nothing lives in process globals, so a test can run several
// assemblies in one process.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/dos_files.h"
#include "source/source_text.h"
#include "encoder/encoding_memo.h"
#include "symbols/evaluation_memo.h"

namespace koble {

class ListingWriter;   // output/listing_writer.h
class PortLayer;       // copierlink/port_layer.h
class PreparedSource;  // source/prepared_source.h

// Command-line flags, set once by ReadOptions.
struct RunOptions {
    bool generateSymbolTable = false;   // -$
    bool displayAssembly = false;       // -d
    bool showForwardReference = true;   // -f switches it off
    bool generateSourceListing = false; // -l
    bool padSmcFile = false;            // -p
    bool sendFile = false;              // -s
    bool internalDebugging = false;     // -z
};

// The addressing mode of an operand and where its bare expression stands
// in it, worked out once when a prepared source is split. mode -1: not
// worked out; inPlace false: the expression is not a part of the operand.
struct OperandForm {
    std::int8_t mode = -1;
    bool inPlace = false;
    std::uint8_t start = 0;
    std::uint8_t length = 0;
};

// One statement's four fields, as written (upper-cased outside quotes).
struct Statement {
    SourceText label;
    SourceText mnemonic;
    SourceText operand;
    SourceText comment;
    OperandForm operandForm;  // of operand; reset whenever operand changes
};

constexpr std::int16_t MnemonicNotFound = -1;
constexpr std::int16_t MnemonicNone = 32767;

// Driver: command line, file names, passes, the ErrorListing.
struct DriverState {
    RunOptions options;
    SourceText mainSourceName;        // SourceName of the main source
    SourceText symbolFileName;        // .sym
    SourceText listingFileName;       // .lst
    SourceText errorFileName;         // .err
    SourceText objectFileName;        // .bin
    SourceText romFileName;           // .smc
    std::int32_t StartAddress = 0x008000;
    int PassNumber = 0;
    std::int32_t LocationCounter = 0;
    OutputFile errorListing;          // ErrorListing
    OutputFile listingFile;           // ListingFile (pass 3 with -l)
    OutputFile objectFile;            // ObjectFile (pass 3)
    // Writes the ListingFile on a thread of its own in pass 3 (-l without
    // -d). Declared after the file, so that its thread is stopped first.
    std::shared_ptr<ListingWriter> listingWriter;
    // Later passes may reuse the remembered results of earlier ones.
    bool rememberResults = true;
};

struct IncludeEntry {
    SourceText sourceName;            // the enclosing file
    std::int32_t lineNumber = 0;      // LineNumber of the INCSRC statement
    std::size_t resumePosition = 0;   // the index of the line after it
};

// Source input and the statement loop.
struct SourceState {
    std::int32_t LineNumber = 0;
    std::int32_t LineCount = 0;
    std::int32_t StatementInLine = 0;
    std::int32_t StatementCount = 0;
    std::int32_t ErrorCount = 0;
    // The running statement number of the current statement (wrapping).
    std::int32_t RunningStatementNumber() const {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(StatementCount) +
                                         static_cast<std::uint32_t>(StatementInLine));
    }

    SourceText SourceName;            // the file being read now
    std::shared_ptr<const PreparedSource> SourceFile;  // open while it is read
    std::size_t nextLine = 0;         // the next line of SourceFile
    // Every source file of the run, read and split once (keyed by path).
    std::unordered_map<std::string, std::shared_ptr<const PreparedSource>> preparedSources;
    // Prepared forms replaced because their file changed: kept for the run,
    // so that a line being assembled never loses its text.
    std::vector<std::shared_ptr<const PreparedSource>> retiredSources;
    std::array<IncludeEntry, 8> IncludeStack{};
    int IncludeDepth = 0;

    Statement statement;              // the current statement as split
    std::int16_t MnemonicIndex = MnemonicNotFound;
    std::array<std::uint8_t, 256> StatementBytes{};
    std::int32_t byteCount = 0;
    bool DirectOutput = false;
};

// 24 bytes, as the pool's legacy size says.
struct SymbolRecord {
    char name[18];
    std::uint8_t nameLength;
    std::uint8_t definedInPass;
    std::int32_t value;
};
static_assert(sizeof(SymbolRecord) == 24);

constexpr int SymbolPoolSize = 8192;

// Symbols and the anonymous label tables.
struct SymbolState {
    std::unique_ptr<SymbolRecord[]> SymbolPool;  // reserved at set-up
    int poolCapacity = 0;
    std::int32_t SymbolCount = 0;
    // Open-addressing index from the (at most 18-character) name to its
    // first record: slots hold record numbers, -1 when empty.
    std::vector<std::int32_t> index;
    // While a statement is handled: its remembered record of the last name
    // it looked up, so that later passes find it without the index. The
    // label has a slot of its own (labelHint), so that it does not take
    // the operand's. Records are numbered below 8192.
    std::int16_t* lookupHint = nullptr;
    std::int16_t* labelHint = nullptr;
    // Remembered results of compound operands, for the later passes.
    EvaluationMemo memo;
    // While a statement is handled: the link to the result its next
    // evaluation is compared with.
    EvaluationMemo::Ref* memoLink = nullptr;
    // While an evaluation is recorded: the symbols it reads.
    SymbolReads* recording = nullptr;
    // While a statement's encoding is recorded: what its evaluations read.
    SymbolReads* statementReads = nullptr;
    // Entries 1 to 16 are the levels; 0 is unused.
    std::array<std::int32_t, 17> MinusLabelTable{};
    std::array<std::int32_t, 17> PlusLabelTable{};
};

// Per-statement size exclusions of the encoders.
struct SizeExclusions {
    bool NoDirectPage = false;
    bool NoAbsolute = false;
    bool NoLong = false;
};

struct EncoderState {
    SizeExclusions exclusions;
    // Remembered encodings of instruction statements, for the later passes.
    EncodingMemo memo;
    // While a statement is handled: where its remembered encoding is kept.
    EncodingMemo::Ref* memoHead = nullptr;
    // The encoding read the LocationCounter (see ReadLocationCounter).
    bool readLocation = false;
};

struct RomHeaderSettings {
    SourceText title = SourceText("UNTITLED ROM IMAGE");
    std::uint8_t country = 1;
    std::uint8_t version = 1;
    // NMI, RESET, BRK, ABORT, COP, IRQ
    std::array<std::uint16_t, 6> InterruptVectors{};
};

enum InterruptVector { VectorNmi = 0, VectorReset, VectorBrk, VectorAbort, VectorCop, VectorIrq };

struct BaseEntry {
    std::int32_t resumeAddress = 0;
    std::int32_t baseAddress = 0;
};

// Directives: ROM header settings, the interrupt table, BASE blocks.
struct DirectiveState {
    RomHeaderSettings romHeader;
    bool InterruptTableMode = false;
    bool InterruptTableDefined = false;
    std::array<BaseEntry, 8> BaseStack{};
    int BaseDepth = 0;
};

// Copier link: the chunk counter and the port in use.
struct CopierState {
    std::uint8_t chunkCounter = 0;
    PortLayer* port = nullptr;        // injected by tests; else the real port
};

struct Context {
    Context(std::ostream& consoleStream, std::ostream& errorStream)
        : console(consoleStream), errors(errorStream) {}
    std::ostream& console;            // console output
    std::ostream& errors;             // standard error (run-time errors)
    DriverState driver;
    SourceState source;
    SymbolState symbols;
    EncoderState encoder;
    DirectiveState directives;
    CopierState copier;
};

}  // namespace koble
