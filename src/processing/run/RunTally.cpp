#include "processing/run/RunTally.h"

#include <QFileInfo>

#include "processing/work/DetailsLines.h"

void RunTally::NotProcessedFrom(const BatchJob& job, int index) {
  for (int i = index; i < static_cast<int>(job.Paths.size()); ++i) {
    PictureResult result;
    result.Source = job.Paths[i];
    result.Index = ListIndexOf(job, i);
    Finish(result, PictureResult::Outcome::NotProcessed,
           QStringLiteral("The run ended before this picture."));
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
      break;
    case PictureResult::Outcome::Failed:
      ++Outcome.Failed;
      // One line each: a library's message may end in a line break of its own.
      FailedLines.append(name + QStringLiteral(": ") + reason.simplified());
      break;
    case PictureResult::Outcome::NotProcessed:
      ++Outcome.NotProcessed;
      break;
  }
  Host.PictureFinished(result);
}

void RunTally::SkipWithLine(PictureResult& result, const QString& reason) {
  Host.AddDetailsLine(QStringLiteral("Skipped: ") + reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Finish(result, PictureResult::Outcome::Skipped, reason);
}

void RunTally::FailPicture(PictureResult& result, const QString& headline, const QString& reason) {
  Host.AddDetailsLine(headline);
  Host.AddDetailsLine(reason);
  Host.AddDetailsLine(kDetailsSeparator);
  Host.RepaintDetails();
  Finish(result, PictureResult::Outcome::Failed, reason);
}
