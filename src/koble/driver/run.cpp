/*
 * Ties the run's output files to the pointers the language code writes through, and gives finished
 * outputs their final names. A pointer is cleared before its file is closed, so that no later
 * write can reach a closed file. An analysis run makes the same calls but opens no file.
 */
#include "driver/run.h"

#include "driver/analysis_run.h"
#include "driver/output_clashes.h"
namespace koble {

void CreateErrorListing(Run& run) {
    if (run.analysis) return;
    run.errorListing.Create(run.ctx.run.errorFileName.view(), false, &run.outputs);
    run.ctx.files.errorListing = &run.errorListing;
}

void CloseErrorListing(Run& run) {
    run.ctx.files.errorListing = nullptr;
    if (!run.analysis) run.errorListing.Close();
}

void CreateObjectFile(Run& run) {
    run.ctx.files.objectBytesWritten = 0;
    if (run.analysis) {
        run.ctx.files.objectFile = run.analysis->objectBytes;
        return;
    }
    run.objectFile.Create(run.ctx.run.objectFileName.view(), false, &run.outputs);
    run.ctx.files.objectFile = &run.objectFile;
    if (run.ctx.run.options.WantsStatementFacts()) {
        run.facts.objectBytes = 0;
        // The counter sits between the language code and the ObjectFile, so objectBytes is the
        // offset of the next byte written.
        run.countedObject.inner = &run.objectFile;
        run.countedObject.count = &run.facts.objectBytes;
        run.ctx.files.objectFile = &run.countedObject;
    }
}

void CloseObjectFile(Run& run) {
    run.ctx.files.objectFile = nullptr;
    if (!run.analysis) run.objectFile.Close();
}

// Any status other than 0 or 1 renames nothing.
void KeepOutputs(Run& run, int status) {
    if (run.outputs.Outputs().empty()) return;
    const std::string_view errorListing = run.ctx.run.errorFileName.view();
    if (status == 1) {
        RefuseOutputClashes(run, true, errorListing);
        run.outputs.CommitOnly(errorListing);
    } else if (status == 0) {
        RefuseOutputClashes(run, true);
        run.outputs.CommitAll(errorListing);
    }
}

}  // namespace koble
