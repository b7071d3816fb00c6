// The summary dialog shown at the end of a successful installation: a
// closing text and up to four offers (run the product, open an item, open a
// web page, view the log), whose ticks the install sequence acts on after
// the installation.
#pragma once

struct RunContext;

// Shows "SummaryDlg" modally over the background window and stores the
// ticked offers in the run's choices. An offer that was not shown, or a
// dialog left without OK, counts as not chosen.
void ShowSummary(RunContext& run);

// Whether the settings offer anything in that dialog (a program to run, an
// item or a page to open, the log to view).
bool SummaryHasOffers(const RunContext& run);
