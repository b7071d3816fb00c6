// The installation proper: the steps that follow the front end, from the
// batches before installing to the final report and the end of the process.
#pragma once

struct RunContext;

// Runs the installation with what the front end decided; never returns.
[[noreturn]] void RunInstallSequence(RunContext& run);

// The end of the run after the final report: the restart decision (asked
// unless automatic mode without AskBeforeRestart), the Installation-Exit
// Batch, the removal of the folders left empty, then either the restart
// request or the /r program (only when no step failed) and the summary
// choices. RunInstallSequence ends the process after it.
void FinishInstallation(RunContext& run);
