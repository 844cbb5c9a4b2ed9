#include "driver/run.h"

namespace koble {

void CreateErrorListing(Run& run) {
    run.errorListing.Create(run.ctx.run.errorFileName.view());
    run.ctx.files.errorListing = &run.errorListing;
}

void CloseErrorListing(Run& run) {
    run.ctx.files.errorListing = nullptr;
    run.errorListing.Close();
}

void CreateObjectFile(Run& run) {
    run.objectFile.Create(run.ctx.run.objectFileName.view());
    run.ctx.files.objectFile = &run.objectFile;
}

void CloseObjectFile(Run& run) {
    run.ctx.files.objectFile = nullptr;
    run.objectFile.Close();
}

}  // namespace koble
