#pragma once

#include <QString>
#include <QStringList>

#include "processing/run/BatchHost.h"
#include "processing/run/BatchJob.h"

// What became of each picture of a run: every picture counted once in the outcome, told to the
// host (BatchHost::PictureFinished), and the pictures that failed or were written from damaged
// files kept as lines for the completion question.
class RunTally {
 public:
  explicit RunTally(BatchHost& host) : Host(host) {}

  // Counts the picture's outcome, with its reason, and tells the host.
  void Finish(PictureResult& result, PictureResult::Outcome what, const QString& reason = {});
  // Leaves a picture unwritten with a details line saying why, its reason in the result.
  void SkipWithLine(PictureResult& result, const QString& reason);
  // A picture that failed before its write: its headline, the reason and the separator.
  void FailPicture(PictureResult& result, const QString& headline, const QString& reason);
  // Counts and reports the pictures of the job from index on as not processed, each with a
  // line for each of its outputs (the main output and the extra sizes).
  void NotProcessedFrom(const BatchJob& job, int index, int outputs);

  BatchOutcome Outcome;
  int Lines = 0;       // results told to the host so far: one per output file
  PictureResult Last;  // the last of them
  // "NAME: why" of the pictures that failed, of those written from damaged files, and of those
  // skipped.
  QStringList FailedLines, DamagedLines, SkippedLines;

 private:
  BatchHost& Host;
};
