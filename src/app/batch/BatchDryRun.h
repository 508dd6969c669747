#pragma once

#include <QList>
#include <QString>
#include <QTextStream>

#include "app/batch/BatchShares.h"
#include "app/batch/BatchTerminalHost.h"
#include "pictures/PictureSources.h"
#include "processing/run/BatchJob.h"
#include "settings/JobSettings.h"

// --dry-run: the check before the run (CheckTargets) over the plan's job with settings, the
// existing files judged under the --replace mode, numbered as the run numbers them (by the
// index in the whole list for a list, a share or a resumed run). One tab-separated line per
// row on out (source, target, status, detail), in list order: first a row for each folder of
// the scan that could not be read (unreadable), then the pictures, those that the plan decides
// before the run among them (a list line that names no picture: unreadable; a picture whose
// output another share writes: collides; a picture an earlier run wrote: done). The same as
// JSON lines in the file reportPath when it is not empty (with "index", the index in the whole
// list, for a run numbered by it), and the counts on err unless quiet. Nothing else is written:
// no output, no folder, no log, no counter. Returns the exit status: 0 when no row has a
// problem, 1 otherwise or when the report cannot be written (named on err).
int PrintTargetCheck(const JobSettings& settings, const SharePlan& plan,
                     const QList<UnreadableFolder>& unreadable, ReplaceMode mode,
                     const QString& reportPath, bool quiet, QTextStream& out, QTextStream& err);
