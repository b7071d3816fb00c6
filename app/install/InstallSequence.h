// The installation proper: the steps that follow the front end, from the
// batches before installing to the final report and the end of the process.
#pragma once

// Runs the installation with what the front end decided; never returns.
[[noreturn]] void RunInstallSequence();
