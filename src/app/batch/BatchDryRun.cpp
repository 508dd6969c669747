/*
 * Prints the dry-run check of a batch. CheckTargets checks every planned target; the plan's
 * decided entries are those already settled as skipped or failed before the run. The check's rows
 * and the decided entries are merged by list index into one stream of lines on out, and each
 * line's JSON goes into an optional report file. A summary goes to err. The return value is 1 when
 * any row has a problem or the report could not be written, and 0 otherwise.
 */
#include "app/batch/BatchDryRun.h"

#include <limits>

#include "processing/check/TargetCheck.h"
#include "util/FileWrite.h"

namespace {

// Ask, and any other value not listed, maps to StandingAnswer::Ask.
StandingAnswer AnswerOf(ReplaceMode mode) {
  switch (mode) {
    case ReplaceMode::All:
      return StandingAnswer::ReplaceAll;
    case ReplaceMode::Skip:
      return StandingAnswer::SkipAll;
    case ReplaceMode::Cancel:
      return StandingAnswer::Cancel;
    case ReplaceMode::Ask:
      break;
  }
  return StandingAnswer::Ask;
}

// The row of a report line of an entry that the plan decides before the run.
TargetRow DecidedRow(const DecidedEntry& decided, const PictureResult& result) {
  TargetRow row;
  row.Source = result.Source;
  row.Target = result.Output;
  // A failed entry gets the Fail action. Every other decided entry gets Skip.
  if (result.What == PictureResult::Outcome::Failed) {
    row.Status = TargetStatus::Unreadable;
    row.Action = TargetAction::Fail;
    // A final period is added only when missing. For example, "Cannot open" becomes "Cannot open.
    // The run will fail this picture."
    row.Detail = result.Reason +
                 (result.Reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
                 QStringLiteral(" The run will fail this picture.");
    return row;
  }
  // An entry with no earlier entry recorded counts as a collision; one with an earlier entry
  // counts as already done.
  row.Status = decided.Earlier.isEmpty() ? TargetStatus::Collides : TargetStatus::Done;
  row.Action = TargetAction::Skip;
  row.Detail = result.Reason + QStringLiteral(". The run will skip this picture.");
  return row;
}

// Prints rows and keeps their JSON lines and counts.
class CheckPrinter {
 public:
  CheckPrinter(QTextStream& out, bool byIndex) : Out(out), ByIndex(byIndex) {}

  void Print(const TargetRow& row, int listIndex) {
    Out << TargetCheckLine(row) << '\n';
    // Without list indices, every JSON line carries -1 in place of an index.
    Report += TargetCheckJson(row, ByIndex ? listIndex : -1) + '\n';
  }
  void Count(const TargetRow& row) {
    // Only rows passed to Count change the per-status counts. The checked rows' counts come
    // already tallied from CheckTargets.
    ++Counts.Counts[static_cast<int>(row.Status)];
    if (row.Problem()) ++Counts.Problems;
  }

  TargetCheck Counts;  // the counts of every row printed, and the pictures
  QByteArray Report;

 private:
  QTextStream& Out;
  bool ByIndex;
};

}  // namespace

int PrintTargetCheck(const JobSettings& settings, const SharePlan& plan,
                     const QList<UnreadableFolder>& unreadable, ReplaceMode mode,
                     const QString& reportPath, bool quiet, QTextStream& out, QTextStream& err) {
  const BatchJob& job = plan.Job;
  TargetCheckJob checkJob;
  checkJob.Paths = job.Paths;
  checkJob.SourceFolder = job.SourceFolder;
  checkJob.InPlace = job.InPlace;
  checkJob.NoTrash = job.NoTrash;
  checkJob.ListIndices = job.ListIndices;
  checkJob.Answer = AnswerOf(mode);
  const TargetCheck check = CheckTargets(settings, checkJob);

  // Lines carry list indices when the job was given them or when decided entries must be placed
  // among the checked rows.
  const bool byIndex = !job.ListIndices.isEmpty() || !plan.Decided.isEmpty();
  CheckPrinter printer(out, byIndex);
  TargetCheck& counts = printer.Counts;
  counts.Counts = check.Counts;
  counts.Problems = check.Problems;
  counts.Pictures = check.Pictures;
  // Unreadable folders come first and add to Problems only. They are not counted as pictures or
  // under any status.
  for (const UnreadableFolder& folder : unreadable) {
    TargetRow row;
    row.Source = folder.Path;
    row.Status = TargetStatus::Unreadable;
    row.Action = TargetAction::Skip;
    row.Detail =
        UnreadableFolderText(folder) + QStringLiteral(". The run leaves out what is in it.");
    printer.Print(row, -1);
    ++counts.Problems;
  }
  // The checked rows and the decided entries, merged in list order.
  qsizetype r = 0;
  // r persists across calls, so each checked row is printed exactly once. The merge relies on the
  // rows being in ascending list-index order.
  const auto printCheckedUpTo = [&](qint64 listIndex) {
    for (; r < check.Rows.size(); ++r) {
      const int index = ListIndexOf(job, check.Rows[r].Index);
      if (index >= listIndex) break;
      printer.Print(check.Rows[r], index);
    }
  };
  for (const DecidedEntry& decided : plan.Decided) {
    ForEachResult(decided, plan.Outputs, [&](const PictureResult& result, int output) {
      printCheckedUpTo(result.Index);
      // A line that names no picture has one row, as an unreadable source has.
      if (output > 0 && result.What == PictureResult::Outcome::Failed) return;
      if (output == 0) ++counts.Pictures;
      const TargetRow row = DecidedRow(decided, result);
      printer.Print(row, result.Index);
      printer.Count(row);
    });
  }
  // The maximum index flushes every checked row after the last decided entry.
  printCheckedUpTo(std::numeric_limits<qint64>::max());
  out.flush();

  // A failed report write makes a zero status 1 even when no problem was found.
  int status = counts.Problems == 0 ? 0 : 1;
  if (!reportPath.isEmpty()) {
    try {
      // Whole or not at all: a report cut short would be taken for the whole check.
      WriteFileReplacing(reportPath, printer.Report);
    } catch (const FileWriteError& e) {
      err << QStringLiteral("Cannot write the report %1: %2").arg(reportPath, e.Reason()) << '\n';
      status = 1;
    }
  }
  // quiet suppresses only the summary. A report write error is still printed on err.
  if (!quiet) {
    err << TargetCountsText(counts);
    if (counts.Problems > 0) err << QStringLiteral(" %1 with a problem.").arg(counts.Problems);
    if (!unreadable.isEmpty())
      err << (unreadable.size() == 1
                  ? QStringLiteral(" 1 folder could not be read.")
                  : QStringLiteral(" %1 folders could not be read.").arg(unreadable.size()));
    err << QStringLiteral(" Nothing was written.") << '\n';
  }
  err.flush();
  return status;
}
