/*
 * Builds the one-line texts the window shows during and after a run. The summary picks its heading
 * from how the run ended and adds a count for each kind of result that occurred; the progress line
 * formats the finished share through ProgressPercent.
 */
#include "processing/run/RunSummary.h"

#include <QStringList>

#include "util/Progress.h"

QString RunSummaryText(const BatchOutcome& outcome) {
  QString head;
  switch (outcome.How) {
    case BatchOutcome::End::Refused:
      // A refused run has no counts worth showing.
      return {};
    case BatchOutcome::End::Completed:
      head = QStringLiteral("Done");
      break;
    case BatchOutcome::End::Interrupted:
    case BatchOutcome::End::Stopped:
      head = QStringLiteral("Stopped");
      break;
  }
  // The written count always appears, even at zero.
  QStringList parts{QStringLiteral("%1 written").arg(outcome.Written)};
  if (outcome.Damaged > 0)
    parts << QStringLiteral("%1 of them from damaged files").arg(outcome.Damaged);
  if (outcome.Skipped > 0) parts << QStringLiteral("%1 skipped").arg(outcome.Skipped);
  if (outcome.Failed > 0) parts << QStringLiteral("%1 failed").arg(outcome.Failed);
  if (outcome.NotProcessed > 0)
    parts << QStringLiteral("%1 not processed").arg(outcome.NotProcessed);
  return head + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString RunProgressText(int finished, int total) {
  return QStringLiteral("Processing... %1% (%2 of %3 pictures)")
      .arg(ProgressPercent(finished, total))
      .arg(finished)
      .arg(total);
}
