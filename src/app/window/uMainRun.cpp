// The main window's run: RunBatch over the window's host with the progress and replace
// dialogs, and what the window does while a run is in progress.
#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <exception>
#include <utility>

#include "app/window/PreviewPane.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/uMain.h"
#include "processing/records/RunJournal.h"
#include "processing/run/RunSummary.h"
#include "processing/ui/WindowBatchHost.h"
#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "util/Errors.h"
#include "util/MemoryGate.h"
#include "util/Progress.h"
#include "util/ui/PathEdit.h"
#include "util/ui/Questions.h"

void TfrmMain::SetRunDialogs(TfrmProcess* progress, TfrmReplace* replace) {
  // "&Abort" reaches the run's host, which listens to the dialog while the run lasts.
  ProgressDialog = progress;
  ReplaceQuestion = replace;
}

TfrmProcess& TfrmMain::ProcessDialog() {
  if (!ProgressDialog) SetRunDialogs(new TfrmProcess(this), ReplaceQuestion);
  return *ProgressDialog;
}

TfrmReplace& TfrmMain::ReplaceDialog() {
  if (!ReplaceQuestion) ReplaceQuestion = new TfrmReplace(this);
  return *ReplaceQuestion;
}

void TfrmMain::RunBatch() {
  if (Running()) return;  // one run at a time
  WindowRunLinks links;
  links.Settings = [this] { return Settings(); };
  links.SetChoice = [this](JobField field, int index) { SelectChoice(field, index); };
  links.AdvanceStartNo = [this] { AdvanceStartNo(); };
  links.ShowOutputPage = [this] { ShowOutputPageForRun(); };
  links.ShowPictureListPage = [this] { plOption->setCurrentIndex(kListPage); };
  const int total = PictureListData.Count();
  links.ShowRunProgress = [this, total](int done) { ShowRunProgress(done, total); };
  TWindowBatchHost host(this, ProcessDialog(), ReplaceDialog(), std::move(links));

  BatchJob job;
  job.Paths = PictureListData.Paths();
  job.SourceFolder = SourceFolder;
  job.Log = &LogFileMain;
  job.JournalFolder = JournalFolder(AppDir);
  job.FocalPoints = FocalPointsByPath;
  // Pictures are worked on by the run's workers, one per core; the window's thread only
  // commits them in list order and runs the window's events while it waits for them.
  job.KeepCallerFree = true;
  // The run's pictures and the window's previews take their memory from one budget.
  job.Memory = &WindowMemory();
  // The destination view shows each picture, also a JPEG whose data goes out undecoded.
  job.ShowsPictures = true;

  RunHost = &host;
  SetListLocked(true);
  emit RunStarted();
  try {
    LastRun = ::RunBatch(host, job);
  } catch (const std::exception& e) {
    // An error the run does not sort into a picture's or the whole run's: the run has
    // cleaned up (dialogs hidden); the error is shown as any other would be.
    LastRun = BatchOutcome{};
    LastRun.How = BatchOutcome::End::Stopped;
    LastRun.StopReason = ErrorText(e);
    ShowError(this, LastRun.StopReason);
  }
  RunHost = nullptr;
  SetListLocked(false);
  RunEnded();
}

void TfrmMain::ActLastRunDetailsExecute() {
  // During a run the dialog is the run's own ("Start Process" brings it back).
  if (Running() || !ProgressDialog) return;
  ProgressDialog->ShowDetails();
}

void TfrmMain::StopRunToClose() {
  RunHost->RequestAbort();
  RunHost->Closing = true;
  CloseWhenRunEnds = true;
}

void TfrmMain::ShowRunProgress(int done, int total) {
  // The share of pictures done, not the progress dialog's bar, which stands at the picture in
  // work and is set back to 0 as the run ends.
  lbTotal->setText(RunProgressText(done, total));
  setWindowTitle(QStringLiteral("%1% - %2").arg(ProgressPercent(done, total)).arg(kCaption));
}

void TfrmMain::RunEnded() {
  setWindowTitle(kCaption);
  // What the run did stays in the status line until the list changes; a refused run leaves the
  // total line.
  const QString summary = RunSummaryText(LastRun);
  if (summary.isEmpty())
    UpdateActionStates();
  else
    lbTotal->setText(summary);
  // Its details lines stay in the progress dialog, to be read again once it has closed.
  if (LastRun.How != BatchOutcome::End::Refused) Actions.ActLastRunDetails->setEnabled(true);
  emit RunFinished();
  // Once the call that started the run has returned.
  if (CloseWhenRunEnds) {
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (!FilesAfterRun.isEmpty()) {
    QTimer::singleShot(0, this, [this] { DropFiles(std::exchange(FilesAfterRun, {})); });
  }
}

TfrmMain::ProgressAside::ProgressAside(TfrmMain& window)
    : Window(window),
      WasShown(window.Running() && window.ProgressDialog && window.ProgressDialog->isVisible()) {
  if (WasShown) Window.ProgressDialog->hide();
}

TfrmMain::ProgressAside::~ProgressAside() {
  if (WasShown && Window.Running()) Window.ProgressDialog->show();
}

void TfrmMain::SetListLocked(bool locked) {
  // A run is not taken back while it is still writing.
  Actions.ActUndoRun->setEnabled(!locked);
  Actions.ActOpenFiles->setEnabled(!locked);
  Actions.ActSelectFolder->setEnabled(!locked);
  if (locked) {
    Actions.ActRemoveSel->setEnabled(false);
    Actions.ActRemoveAll->setEnabled(false);
  } else {
    UpdateActionStates();
  }
}

void TfrmMain::AdvanceStartNo() {
  // The counter rises in its field, which shows it and keeps it (at its maximum it stays).
  JobSettings settings = Settings();
  settings.AdvanceStartNo();
  OptionControls->AssignField(JobField::StartNo, settings);
}

void TfrmMain::SelectChoice(JobField field, int index) {
  JobSettings settings = Settings();
  settings.SetInt(field, index);
  OptionControls->AssignField(field, settings);
}

void TfrmMain::ShowOutputPageForRun() {
  if (plOption->currentIndex() != kOutputPage) plOption->setCurrentIndex(kOutputPage);
  OutputPage->edtOutputFolder()->setFocus();
}
