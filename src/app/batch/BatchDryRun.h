#pragma once

#include <QString>
#include <QTextStream>

#include "app/batch/BatchTerminalHost.h"
#include "processing/run/BatchJob.h"
#include "settings/JobSettings.h"

// --dry-run: the check before the run (CheckTargets) over the job with settings, the existing
// files judged under the --replace mode: one tab-separated line per picture on out (source,
// target, status, detail), the same as JSON lines in the file reportPath when it is not empty,
// and the counts on err unless quiet. Nothing else is written: no output, no folder, no log,
// no counter. Returns the exit status: 0 when no picture has a problem, 1 otherwise or when the
// report cannot be written (named on err).
int PrintTargetCheck(const JobSettings& settings, const BatchJob& job, ReplaceMode mode,
                     const QString& reportPath, bool quiet, QTextStream& out, QTextStream& err);
