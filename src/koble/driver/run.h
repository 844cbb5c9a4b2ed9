// One run of koble: the context with the language state, and what stands
// beside it: the output files, the reuse of results between passes and the
// port of the copier link.
#pragma once

#include <memory>
#include <ostream>

#include "assembly/listing_sink.h"
#include "core/context.h"
#include "platform/dos_files.h"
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

}  // namespace koble
