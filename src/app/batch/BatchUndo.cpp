#include "app/batch/BatchUndo.h"

#include <QFileInfo>

#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "util/Errors.h"

int UndoOnTerminal(const QString& appDir, const QString& journal, QTextStream& out,
                   QTextStream& err) {
  const QString path = journal.isEmpty() ? NewestJournal(JournalFolder(appDir)) : journal;
  if (path.isEmpty()) {
    err << QStringLiteral("No run to undo: %1 holds no journal.").arg(JournalFolder(appDir))
        << "\n";
    return 2;
  }
  UndoReport report;
  try {
    report = UndoRun(path);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return 2;
  }
  for (const QString& line : UndoReportLines(report)) out << line << "\n";
  return report.Complete() || !report.AlreadyUndoneAt.isEmpty() ? 0 : 1;
}
