#include "app/batch/BatchUndo.h"

#include "app/batch/BatchTerminalHost.h"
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
  // Ctrl+C, SIGTERM and SIGHUP stop the undo after the file in hand, as they stop a run; the
  // journal then says what was taken back, and a second undo goes on from there.
  BatchTerminalHost::InstallInterruptHandler();
  UndoOptions options;
  options.StopRequested = [] { return BatchTerminalHost::InterruptRequested(); };
  // Each file's line as soon as it is done, so that what was done is said even if a second
  // signal ends the program at once.
  options.ItemDone = [&out](const UndoItem& item) {
    out << UndoItemLine(item) << "\n";
    out.flush();
  };
  UndoReport report;
  try {
    report = UndoRun(path, options);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return 2;
  }
  for (const QString& line : UndoClosingLines(report)) out << line << "\n";
  out.flush();
  return report.Complete() || !report.AlreadyUndoneAt.isEmpty() ? 0 : 1;
}
