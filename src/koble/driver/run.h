// One run of koble: the context with the language state, and what stands
// beside it: the output files and their transaction, the reuse of results
// between passes and the port of the copier link.
#pragma once

#include <memory>
#include <ostream>

#include "assembly/listing_sink.h"
#include "core/context.h"
#include "platform/dos_files.h"
#include "platform/output_transaction.h"
#include "reuse/run_reuse.h"

namespace koble {

class PortLayer;

struct Run {
    Run(std::ostream& console, std::ostream& errors, PortLayer* portGiven, bool rememberResults)
        : ctx(console, errors), reuse(ctx, rememberResults), port(portGiven) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Context ctx;
    RunReuse reuse;
    PortLayer* port;                  // injected by tests; else the real port
    // Every output closed so far, under its temporary name until the run
    // ends; declared before the files, so that it outlives them.
    OutputTransaction outputs;
    OutputFile errorListing;          // ErrorListing
    OutputFile listingFile;           // ListingFile (pass 3 with -l)
    OutputFile objectFile;            // ObjectFile (pass 3)
    // The writing pass's listing lines. Declared after the file, so that a
    // listing thread is stopped first.
    std::unique_ptr<ListingSink> listing;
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
