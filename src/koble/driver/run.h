// One run of koble: the context with the language state, and what stands
// beside it: the output files and their transaction, the reuse of results
// between passes, the port of the copier link and the reports of the long
// options.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "assembly/listing_sink.h"
#include "core/context.h"
#include "core/output_sink.h"
#include "core/statement_facts.h"
#include "driver/run_environment.h"
#include "platform/dos_files.h"
#include "platform/folder_listing_memo.h"
#include "platform/output_transaction.h"
#include "reuse/run_reuse.h"
#include "toolchain/toolchain_observer.h"

namespace koble {

class AnalysisHooks;
class PortLayer;
class MessageLink;

// Passes every byte on to another sink and counts them (the ObjectFile's
// offsets, for the facts of the writing pass).
class CountingSink final : public OutputSink {
public:
    void Write(const void* data, std::size_t size) override {
        inner->Write(data, size);
        *count += size;
    }
    void WriteLine(std::string_view text) override {
        inner->WriteLine(text);
        *count += text.size() + 1;
    }
    OutputSink* inner = nullptr;
    std::uint64_t* count = nullptr;
};

struct Run {
    Run(std::ostream& console, std::ostream& errors, PortLayer* portGiven, bool rememberResults,
        bool checkReplays = false)
        : ctx(console, errors), reuse(ctx, rememberResults, checkReplays), port(portGiven) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // What the run reads through (ctx.source.fileSystem): declared first,
    // so that the threads preparing files ahead in ctx end before it.
    std::unique_ptr<FolderListingMemo> files;
    Context ctx;
    RunReuse reuse;
    PortLayer* port;  // injected by tests; else the real port
    // Every output closed so far, under its temporary name until the run
    // ends; declared before the files, so that it outlives them.
    OutputTransaction outputs;
    OutputFile errorListing;  // ErrorListing
    OutputFile listingFile;   // ListingFile (pass 3 with -l)
    OutputFile objectFile;    // ObjectFile (pass 3)
    // The writing pass's listing lines. Declared after the file, so that a
    // listing thread is stopped first.
    std::unique_ptr<ListingSink> listing;

    RunEnvironment environment;  // terminal, NO_COLOR, KOBLE_PORT
    ToolchainOptions toolchain;  // the long options, -I and -MD
    // The diagnostics, warnings and files read for the long options, when
    // one asks for them (ctx.diagnostics points here).
    std::unique_ptr<ToolchainObserver> reports;
    std::string depfileName;  // the depfile to write, or empty
    // What the writing pass placed where, for the debug information, the
    // label file and the ROM map (gathered only when one is asked for).
    StatementFacts facts;
    CountingSink countedObject;  // before the ObjectFile while facts are gathered
    bool imageSent = false;      // -s sent the whole image (for --strict)
    // A run that writes no file (driver/analysis_run.h), or null.
    AnalysisHooks* analysis = nullptr;
    MessageLink* cartridgeLink = nullptr;  // injected by tests for --send; else a WebSocket
};

// Opens and closes the files the language code writes through the context.
void CreateErrorListing(Run& run);
void CloseErrorListing(Run& run);
void CreateObjectFile(Run& run);
void CloseObjectFile(Run& run);

// What the run leaves once its status is known and the console is checked:
// every output after a completed run (0, the ErrorListing renamed last), the
// ErrorListing alone after a fatal stop (1). After a run-time error or a
// signal nothing is renamed: the Run's end removes every temporary.
void KeepOutputs(Run& run, int status);

}  // namespace koble
