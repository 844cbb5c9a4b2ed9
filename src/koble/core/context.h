// The run context: all language state of one assembly run, grouped by the
// subsystem that owns it. Nothing lives in process globals, so a test can run
// several assemblies in one process. What only speeds a run up (remembered
// results, lookup hints) and what reaches the system (files, the port) is
// kept outside it, behind the observer and the sinks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/file_system.h"
#include "core/pass.h"
#include "core/source_text.h"
#include "core/statement.h"
#include "core/symbol_record.h"

namespace koble {

class DiagnosticObserver;  // core/diagnostic_observer.h
class ReuseObserver;       // core/reuse_observer.h
class OutputSink;          // core/output_sink.h

// State a higher floor keeps for the run (the source floor's open and
// prepared files): held here so that a run stays one object, and typed only
// in the floor that defines it.
class FloorState {
public:
    virtual ~FloorState() = default;
};

// Command-line flags, set once by ReadOptions.
struct RunOptions {
    bool generateSymbolTable = false;    // -$
    bool displayAssembly = false;        // -d
    bool showForwardReference = true;    // -f switches it off
    bool generateSourceListing = false;  // -l
    bool padSmcFile = false;             // -p
    bool sendFile = false;               // -s
    bool internalDebugging = false;      // -z
    // Emulator outputs (driver/output_options.h); an empty name: not written.
    std::string sfcFileName;          // --sfc[=FILE]
    std::string debugSymbolFileName;  // --debug-symbols=FILE
    bool debugSymbolsAll = false;     // --debug-symbols-all
    // Constants at register and work-RAM addresses named in the label files.
    bool debugSymbolsRegisters = false;  // --debug-symbols-registers
    std::string debugInfoFileName;       // --debug-info[=FILE], -g
    std::string debugLabelsFileName;     // --debug-labels=FILE
    std::string mapFileName;             // --map=FILE
    std::string mapPictureFileName;      // --map-picture=FILE
    // Whether an output needs the facts of the writing pass.
    bool WantsStatementFacts() const {
        return !debugInfoFileName.empty() || !debugLabelsFileName.empty() || !mapFileName.empty() ||
               !mapPictureFileName.empty();
    }
};

// The run: command line, file names and the pass.
struct RunState {
    RunOptions options;
    SourceText mainSourceName;   // SourceName of the main source
    SourceText symbolFileName;   // .sym
    SourceText listingFileName;  // .lst
    SourceText errorFileName;    // .err
    SourceText objectFileName;   // .bin
    SourceText romFileName;      // .smc
    Pass pass = Pass::None;
};

// Where statements go: the start address and the LocationCounter, written by
// the statement loop and the placement directives, read by every encoder.
struct LocationState {
    std::int32_t StartAddress = 0x008000;
    std::int32_t LocationCounter = 0;
};

// What the statement being handled gives (the handler contract's outputs).
struct StatementOutput {
    std::array<std::uint8_t, 256> StatementBytes{};
    std::int32_t byteCount = 0;
    bool DirectOutput = false;
};

// The output files the language code writes, as sinks (null: not open).
struct RunFiles {
    OutputSink* errorListing = nullptr;   // ErrorListing
    OutputSink* objectFile = nullptr;     // ObjectFile (the writing pass)
    std::int64_t objectBytesWritten = 0;  // how far the ObjectFile is written
};

struct IncludeEntry {
    SourceText sourceName;           // the enclosing file
    std::string sourcePath;          // the name it was opened with
    std::int32_t lineNumber = 0;     // LineNumber of the INCSRC statement
    std::size_t resumePosition = 0;  // the index of the line after it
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

    SourceText SourceName;  // the file being read now
    // The name SourceFile was opened with: SourceName, or the name the
    // include lookup found it under.
    std::string SourcePath;
    // The include depth of the file the current line was read from (an
    // INCSRC on the line pushes the stack before the line is done).
    int LineDepth = 0;
    // The -I folders where INCSRC and INCBIN names are looked up, in order.
    std::vector<std::string> includeFolders;
    // The INCSRC and INCBIN names (with the folder of the including file)
    // that none of the lookup's places held: looked up once a run, since
    // with many -I folders each lookup costs dozens of system calls.
    std::unordered_set<std::string> missingIncludes;
    // The SourceFile open while it is read, every source file read so far and
    // those made ahead (source/prepared_source.h: SourceFilesOf).
    std::unique_ptr<FloorState> openFiles;
    std::size_t nextLine = 0;  // the next line of SourceFile
    std::array<IncludeEntry, 8> IncludeStack{};
    int IncludeDepth = 0;

    // Where source and binary files are read (null: the kernel's).
    FileSystem* fileSystem = nullptr;
    // Given by the encoder: operand forms worked out while sources are prepared.
    OperandAnalysis analyzeOperand = nullptr;
    Statement statement;  // the current statement as split
    std::int16_t MnemonicIndex = MnemonicNotFound;
};

constexpr int SymbolPoolSize = 8192;

// Symbols and the anonymous label tables.
struct SymbolState {
    // Reserved at set-up; the records are the symbol table's own type.
    using PoolRecords = std::unique_ptr<SymbolRecord[], void (*)(SymbolRecord*)>;
    PoolRecords SymbolPool{nullptr, nullptr};
    int poolCapacity = 0;
    std::int32_t SymbolCount = 0;
    // Per record: its latest definition was a label field, not = or EQU
    // (what the debug-symbol file lists).
    std::vector<bool> definedByLabel;
    // Open-addressing index from the (at most 18-character) name to its
    // first record: slots hold record numbers, -1 when empty.
    std::vector<std::int32_t> index;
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
    // The blocks at the bottom of BaseStack that an earlier pass left open
    // (no END): their addresses belong to that pass, so the end of the
    // address space is not checked through them (core/address_space.h).
    int carriedBaseDepth = 0;
    // Each INCBIN file as it was when the run first opened it (keyed by the
    // name it was opened under): the passes place and copy that version only.
    std::unordered_map<std::string, FileIdentity> binaryFiles;
};

// Copier link: the chunk counter.
struct CopierState {
    std::uint8_t chunkCounter = 0;
};

struct Context {
    Context(std::ostream& consoleStream, std::ostream& errorStream) : console(consoleStream), errors(errorStream) {}
    std::ostream& console;  // console output
    std::ostream& errors;   // standard error (run-time errors)
    RunState run;
    LocationState location;
    StatementOutput output;
    RunFiles files;
    SourceState source;
    SymbolState symbols;
    EncoderState encoder;
    DirectiveState directives;
    CopierState copier;
    // Told what the current statement's evaluations read (null: nobody).
    ReuseObserver* observer = nullptr;
    // Told of the messages, lines and files for the diagnostics of the
    // long options (null: no option asks for them).
    DiagnosticObserver* diagnostics = nullptr;
};

}  // namespace koble
