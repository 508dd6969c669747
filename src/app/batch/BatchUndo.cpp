#include "app/batch/BatchUndo.h"

#include <QFileInfo>
#include <optional>

#include "app/batch/BatchTerminalHost.h"
#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "settings/SettingsFiles.h"
#include "util/Errors.h"

namespace {

// Puts the start number of a run saved with --save back in its settings file, while the file
// still holds the number the run left; false when the file could not be read or written.
bool RestoreSavedStartNo(const QString& appDir, const JournalContents& contents,
                         const UndoReport& report, QTextStream& out, QTextStream& err) {
  if (contents.SettingsFile.isEmpty() || !QFileInfo::exists(contents.SettingsFile)) return true;
  try {
    JobSettings settings = LoadSettingsFile(contents.SettingsFile, appDir);
    const std::optional<int> startNo =
        StartNoToRestore(contents, report, settings.Int(JobField::StartNo));
    if (!startNo) return true;
    settings.SetInt(JobField::StartNo, *startNo);
    SaveSettingsFile(contents.SettingsFile, settings);
    out << QStringLiteral("StartNo put back to %1 in %2.").arg(*startNo).arg(contents.SettingsFile)
        << "\n";
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return false;
  }
  return true;
}

}  // namespace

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
  JournalContents contents;
  try {
    contents = ReadJournal(path);
    report = UndoRun(path, options);
  } catch (const QuillomarError& e) {
    err << e.Text() << "\n";
    return 2;
  }
  for (const QString& line : UndoClosingLines(report)) out << line << "\n";
  out.flush();
  if (!RestoreSavedStartNo(appDir, contents, report, out, err)) return 1;
  return report.Complete() || !report.AlreadyUndoneAt.isEmpty() ? 0 : 1;
}
