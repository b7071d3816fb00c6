// The installation proper: the steps that follow the front end, from the
// batches before installing to the final report and the end of the process.
#pragma once

struct RunContext;

// Runs the installation with what the front end decided; never returns.
[[noreturn]] void RunInstallSequence(RunContext& run);

// Undoes everything the run changed so far from its journal (nothing when
// it has none yet: the folders the front end made go while they are
// empty); `reason` (may be null) and what was undone go to errorText, and
// the run's log is bound for the temporary folder. For the end of a
// cancelled or failed run, and for a damaged archive's handler.
void RollBackInstallation(RunContext& run, const char* reason);

// The end of the run after the final report: the restart decision (asked
// unless automatic mode without AskBeforeRestart), the Installation-Exit
// Batch, the removal of the folders left empty, then either the restart
// request or the /r program (only when no step failed) and the summary
// choices. RunInstallSequence ends the process after it.
void FinishInstallation(RunContext& run);
