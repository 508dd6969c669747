#include "app/batch/BatchDryRun.h"

#include "processing/check/TargetCheck.h"
#include "util/FileWrite.h"

namespace {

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

}  // namespace

int PrintTargetCheck(const JobSettings& settings, const BatchJob& job, ReplaceMode mode,
                     const QString& reportPath, bool quiet, QTextStream& out, QTextStream& err) {
  TargetCheckJob checkJob;
  checkJob.Paths = job.Paths;
  checkJob.SourceFolder = job.SourceFolder;
  checkJob.InPlace = job.InPlace;
  checkJob.Answer = AnswerOf(mode);
  const TargetCheck check = CheckTargets(settings, checkJob);

  QByteArray report;
  for (const TargetRow& row : check.Rows) {
    out << TargetCheckLine(row) << '\n';
    report += TargetCheckJson(row) + '\n';
  }
  out.flush();
  int status = check.Problems == 0 ? 0 : 1;
  if (!reportPath.isEmpty()) {
    try {
      // Whole or not at all: a report cut short would be taken for the whole check.
      WriteFileReplacing(reportPath, report);
    } catch (const FileWriteError& e) {
      err << QStringLiteral("Cannot write the report %1: %2").arg(reportPath, e.Reason()) << '\n';
      status = 1;
    }
  }
  if (!quiet) {
    err << TargetCountsText(check);
    if (check.Problems > 0) err << QStringLiteral(" %1 with a problem.").arg(check.Problems);
    err << QStringLiteral(" Nothing was written.") << '\n';
  }
  err.flush();
  return status;
}
