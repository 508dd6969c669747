#pragma once

#include <QString>

#include "processing/run/BatchRun.h"

// What the window says about a run, in one line each.

// The line after a run: "Done: 40 written" for a complete run, "Stopped: 12 written, 28 not
// processed" for one that Abort, Cancel or an error of the whole run ended. Skipped and failed
// pictures, and those written from damaged files, are counted where there are any ("Done: 38
// written, 1 skipped, 1 failed"). Empty for a run that was refused before it began.
QString RunSummaryText(const BatchOutcome& outcome);

// The line while a run is in progress: "Processing... 30% (12 of 40 pictures)", the percent
// being the share of the pictures finished (ProgressPercent).
QString RunProgressText(int finished, int total);
