/*
 * Handles the work on either side of the assembly passes: before them it switches on the gathering
 * of facts and settles the depfile's name, after them it writes the make rule and decides the exit
 * status. The two halves are linked by run.depfileName, where an empty name means that no depfile
 * is written. AfterReadOptions fills that name only once run.reports is known to be set, which is
 * what lets WriteDepfile dereference run.reports unchecked. The output names must already be
 * derived when the first half runs, since its warning quotes them.
 */
#include "driver/run_outcome.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/text_helpers.h"
#include "output/depfile.h"
#include "platform/dos_files.h"
#include "platform/staged_file.h"
#include "platform/system_file_system.h"
#include "toolchain/gnu_diagnostics.h"
#include "toolchain/warnings.h"

namespace koble {

namespace {

// Gathers the targets and prerequisites and checks their names before the file is created, so a
// refused name throws while nothing of the depfile exists yet.
void WriteDepfile(Run& run) {
    const Context& ctx = run.ctx;
    const RunState& d = ctx.run;
    const ToolchainState& tc = run.reports->state;
    const ToolchainOptions& options = run.toolchain;
    // -MT names the targets itself; otherwise every output is one.
    std::vector<std::string> targets = options.makeTargets;
    // The listing and symbol names are derived even when those files are not wanted, so their
    // options decide here. An empty view marks an output that this run does not have and is
    // skipped below.
    const std::string_view outputs[] = {d.objectFileName.view(),
                                        d.romFileName.view(),
                                        d.errorFileName.view(),
                                        d.options.generateSourceListing ? d.listingFileName.view() : std::string_view(),
                                        d.options.generateSymbolTable ? d.symbolFileName.view() : std::string_view(),
                                        std::string_view(d.options.sfcFileName),
                                        std::string_view(d.options.debugSymbolFileName),
                                        std::string_view(d.options.debugInfoFileName),
                                        std::string_view(d.options.debugLabelsFileName),
                                        std::string_view(d.options.mapFileName),
                                        std::string_view(d.options.mapPictureFileName)};
    if (targets.empty())
        for (std::string_view name : outputs)
            if (!name.empty()) targets.push_back(DisplayName(ctx, tc, OutputPath(name)));
    std::vector<std::string> prerequisites;
    // Different opened paths can come out as the same shown name, so duplicates are dropped after
    // the conversion. The linear search keeps the prerequisites in the order in which the files
    // were read.
    for (const std::string& opened : tc.filesRead) {
        std::string shown = DisplayName(ctx, tc, opened);
        if (std::find(prerequisites.begin(), prerequisites.end(), shown) == prerequisites.end())
            prerequisites.push_back(std::move(shown));
    }
    // A name make reads as something else in any form would make the rule
    // lie: the depfile is refused, naming the name (targets that -MT gives
    // are the user's make text already).
    const auto refuseUnreadable = [&](const std::string& name, bool target) {
        if (const char c = UnwritableInMake(name, target))
            throw RuntimeIoError("create", run.depfileName,
                                 "make cannot read the name '" + WithControlsEscaped(name) + "', which holds '" +
                                     WithControlsEscaped(std::string_view(&c, 1)) + "'");
    };
    if (options.makeTargets.empty())
        for (const std::string& target : targets) refuseUnreadable(target, true);
    // With phony prerequisites each name also stands as a target, so it has to pass the check for
    // targets too.
    for (const std::string& prerequisite : prerequisites) refuseUnreadable(prerequisite, options.phonyPrerequisites);
    // Staged with the other outputs: renamed with them, or not at all.
    OutputFile depfile;
    depfile.Create(run.depfileName, false, &run.outputs);
    depfile.Write(MakeRule(targets, prerequisites, options.phonyPrerequisites, options.makeTargets.empty()));
    depfile.Close();
}

}  // namespace

void AfterReadOptions(Run& run, std::string_view baseName) {
    Context& ctx = run.ctx;
    if (run.reports && ctx.run.options.WantsStatementFacts()) {
        // The facts come through the reports' observer.
        run.reports->state.facts = &run.facts;
        // Comments are asked for only when a debug labels file is to be written.
        run.facts.wantComments = !ctx.run.options.debugLabelsFileName.empty();
    }
    if (!run.reports) return;
    const RunState& d = ctx.run;
    // Walks back to just behind the last separator. For "out/game" it stops at 4, short of the
    // size 8; for "out/" it stops at 4, which is the size, so the last component is empty.
    std::size_t last = baseName.size();
    while (last > 0 && baseName[last - 1] != '/' && baseName[last - 1] != '\\') --last;
    if (last == baseName.size())
        Warn(ctx, run.reports->state, Warning::EmptyBaseName, SourceLocus{},
             "the output base name of '" + std::string(d.mainSourceName.view()) +
                 "' is empty: the outputs are named '" + std::string(d.objectFileName.view()) + "', '" +
                 std::string(d.romFileName.view()) + "', '" + std::string(d.errorFileName.view()) + "'");
    const ToolchainOptions& options = run.toolchain;
    // A depfile name given outright wins over the one beside the outputs, which for the base name
    // "out/game" is "out/game.d".
    if (!options.depfile.empty())
        run.depfileName = options.depfile;
    else if (options.depfileBesideOutputs)
        run.depfileName = std::string(baseName) + ".d";
    if (run.depfileName.empty()) return;
    // Checked here, so that an overlong name is met before the passes and not when the depfile is
    // created after them.
    RefuseOverlongName(run.depfileName, OutputPath(run.depfileName));
}

// A failed run returns its status unchanged and gets no depfile. A completed run gets one even
// when strict then turns its status into 1: with one counted error and status 0, the depfile is
// staged and the result is 1 under strict, 0 without it.
int FinishRun(Run& run, int status) {
    if (status != 0) return status;
    if (!run.depfileName.empty()) WriteDepfile(run);
    const ToolchainOptions& options = run.toolchain;
    if (!options.strict) return status;
    const Context& ctx = run.ctx;
    if (ctx.source.ErrorCount > 0) return 1;
    // An error that only a pass before the last met (a symbol defined twice).
    if (run.reports && run.reports->state.earlierPassErrors > 0) return 1;
    if (ctx.run.options.sendFile && !run.imageSent) return 1;
    if (run.reports) {
        const ToolchainState& tc = run.reports->state;
        // With two warnings given and none of them counted in errorWarningsGiven, the run fails
        // only when warningsAreErrors is set.
        if (options.warningsAreErrors ? tc.warningsGiven > 0 : tc.errorWarningsGiven > 0) return 1;
    }
    return status;
}

}  // namespace koble
