// The run context of a test: a new one for each test, over the process-wide
// settings (the string-table lookups read those) and options of its own,
// with the folder variables pointing at its folders and error boxes
// following its mode, as start-up sets them.
#pragma once

#include <memory>

#include "app/common/FolderVariables.h"
#include "app/common/MessageBoxes.h"
#include "app/common/RunContext.h"
#include "format/InstallerSettings.h"

namespace test_support {

// Replaces the previous run, if any: set the settings first, since the run
// takes its starting choices (flags, folders, the run mode) from them. The
// reference stays valid until the next call.
inline RunContext& NewRun(const CommandLineOptions& options = CommandLineOptions()) {
    static CommandLineOptions kept;
    static std::unique_ptr<RunContext> run;
    run.reset();
    kept = options;
    run.reset(new RunContext(Settings(), kept));
    const InstallerSettings& settings = Settings();
    FolderVariables::SetSources(&run->choices.installationFolder, &run->choices.uninstallFolder, &settings.sharedPath,
                                &settings.productVersion);
    SetErrorBoxesShown(run->ShowsErrorBoxes());
    return *run;
}

}  // namespace test_support
