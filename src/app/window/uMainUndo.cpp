// "Undo Last Run": takes back the newest run of the program folder's journal, after a
// question that says what it will do, and shows what became of each file.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <optional>

#include "app/window/MainActions.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/uMain.h"
#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "util/Errors.h"
#include "util/ui/Questions.h"

namespace {

// The lines shown in the box itself; the whole list is behind "Show Details...".
constexpr int kLinesInBox = 12;

QString RunName(const JournalContents& contents) {
  return contents.Started.isEmpty()
             ? QStringLiteral("the last run")
             : QStringLiteral("the last run (started %1)").arg(JournalTimeText(contents.Started));
}

QString UndoQuestion(const JournalContents& contents) {
  int created = 0;
  int replaced = 0;
  for (const JournalEntry& entry : contents.Entries) {
    if (entry.What != JournalEntry::Kind::Output) continue;
    ++(entry.Replaced ? replaced : created);
  }
  return QStringLiteral(
             "Undo %1?\n\nFiles it created: %2, to be removed.\nFiles it replaced: %3, to be put "
             "back from the Trash.\nA file that has changed since the run is left as it is.")
      .arg(RunName(contents))
      .arg(created)
      .arg(replaced);
}

void ShowUndoReport(QWidget* parent, const UndoReport& report) {
  QStringList lines = UndoReportLines(report);
  const QString summary = lines.takeLast();
  QMessageBox box(report.Complete() ? QMessageBox::Information : QMessageBox::Warning,
                  QApplication::applicationName(), summary, QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("UndoReport"));
  QStringList shown = lines.mid(0, kLinesInBox);
  if (lines.size() > kLinesInBox)
    shown << QStringLiteral("... and %1 more (Show Details...)").arg(lines.size() - kLinesInBox);
  box.setInformativeText(shown.join(QLatin1Char('\n')));
  if (lines.size() > kLinesInBox) box.setDetailedText(lines.join(QLatin1Char('\n')));
  box.exec();
}

}  // namespace

void TfrmMain::ActUndoRunExecute() {
  if (Running()) return;
  const QString journal = NewestJournal(JournalFolder(AppDir));
  if (journal.isEmpty()) {
    ShowError(this, QStringLiteral("There is no run to undo."));
    return;
  }
  try {
    const JournalContents contents = ReadJournal(journal);
    if (!contents.UndoneAt.isEmpty()) {
      // Nothing is wrong: the run is taken back already.
      ShowInformation(this, QStringLiteral("Nothing to do: %1 was undone already (%2).")
                                .arg(RunName(contents), JournalTimeText(contents.UndoneAt)));
      return;
    }
    if (!AskYesNo(this, UndoQuestion(contents))) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UndoReport report;
    try {
      report = UndoRun(journal);
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
    // The number the run began with comes back while the field still holds the one it left.
    JobSettings settings = Settings();
    if (const std::optional<int> startNo =
            StartNoToRestore(contents, report, settings.Int(JobField::StartNo))) {
      settings.SetInt(JobField::StartNo, *startNo);
      OptionControls->AssignField(JobField::StartNo, settings);
    }
    lbTotal->setText(UndoStatusText(report));
    ShowUndoReport(this, report);
  } catch (const QuillomarError& e) {
    ShowError(this, e.Text());
  }
}
