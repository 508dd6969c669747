#pragma once

#include <QString>
#include <QStringList>

#include "processing/run/BatchJob.h"
#include "processing/run/RunMessages.h"
#include "processing/work/DetailsLines.h"

class BatchHost;

// Runs the job: checks the destination, then reads every picture of the list in order,
// prepares, names, resizes, watermarks, converts and writes it into the destination folder
// (mirroring the source folder's sub-folders), asks before replacing an existing file, and logs
// each written file. It talks to the world only through host, asking it for the settings
// afresh at each step. After a complete run it asks whether to open the output folder.
//
// The destination is refused when it is the source folder under any spelling (compared as
// folders, not as texts), unless the job edits in place. A source picture of the run, and a file
// the run has written, are never replaced on a blanket answer, nor is a file the run has written
// replaced in place (see ReplaceQuestion::Existing).
//
// Errors: an error that belongs to one picture (missing, unreadable, too large, cannot be
// encoded, a name the file system refuses) is reported in that picture's details lines with
// its file and reason; the picture counts as failed and the run goes on. An error that every
// further picture would meet ends the run (End::Stopped): the end clean-up runs (questions
// hidden, progress 0 and hidden), then host.ShowError shows RunStoppedMessage of the cause.
// Every output is written through a temporary file, so a failed write never damages an
// existing file and leaves nothing behind.
BatchOutcome RunBatch(BatchHost& host, const BatchJob& job);
