/*
 * Records each result of a run. Finish is the single counting point: SkipWithLine and FailPicture
 * first write details lines to the host, and NotProcessedFrom covers what is left of the list.
 * Each result bumps one count in Outcome and Lines, may add a "NAME: why" line, becomes Last, and
 * goes to the host.
 */
#include "processing/run/RunTally.h"

#include <QFileInfo>

#include "processing/work/DetailsLines.h"

void RunTally::NotProcessedFrom(const BatchJob& job, int index, int outputs) {
  for (int i = index; i < static_cast<int>(job.Paths.size()); ++i) {
    // One result per output: 3 remaining pictures with 2 outputs each give 6 NotProcessed results.
    for (int output = 0; output < outputs; ++output) {
      PictureResult result;
      result.Source = job.Paths[i];
      result.Index = ListIndexOf(job, i);
      Finish(result, PictureResult::Outcome::NotProcessed,
             QStringLiteral("The run ended before this picture."));
    }
  }
}

void RunTally::Finish(PictureResult& result, PictureResult::Outcome what, const QString& reason) {
  result.What = what;
  result.Reason = reason;
  const QString name = QFileInfo(result.Source).fileName();
  switch (what) {
    case PictureResult::Outcome::Written:
      ++Outcome.Written;
      if (!result.Damage.isEmpty()) {
        ++Outcome.Damaged;
        DamagedLines.append(name + QStringLiteral(": ") + result.Damage.simplified());
      }
      break;
    case PictureResult::Outcome::Skipped:
      ++Outcome.Skipped;
      SkippedLines.append(name + QStringLiteral(": ") + reason.simplified());
      break;
    case PictureResult::Outcome::Failed: {
      ++Outcome.Failed;
      // One line each: a library's message may end in a line break of its own. A picture that
      // failed before its outputs were named fails each of them for the one reason, said once.
      const QString line = name + QStringLiteral(": ") + reason.simplified();
      // A line is dropped only when the text, the index and the source all match the previous
      // result. A picture that fails for 2 outputs gets one line but adds 2 to Outcome.Failed.
      if (FailedLines.isEmpty() || FailedLines.last() != line || Last.Index != result.Index ||
          Last.Source != result.Source)
        FailedLines.append(line);
      break;
    }
    case PictureResult::Outcome::NotProcessed:
      ++Outcome.NotProcessed;
      break;
  }
  ++Lines;
  // Stored before the host is told, so the next call compares against this result.
  Last = result;
  Host.PictureFinished(result);
}

void RunTally::SkipWithLine(PictureResult& result, const QString& reason) {
  Host.AddDetailsLine(QStringLiteral("Skipped: ") + reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  // The details lines come before Finish, so the host sees them ahead of the result.
  Finish(result, PictureResult::Outcome::Skipped, reason);
}

void RunTally::FailPicture(PictureResult& result, const QString& headline, const QString& reason) {
  Host.AddDetailsLine(headline);
  Host.AddDetailsLine(reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Finish(result, PictureResult::Outcome::Failed, reason);
}
