#include "processing/ui/WindowBatchHost.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QUrl>

#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "util/ui/Questions.h"

TWindowBatchHost::TWindowBatchHost(QWidget* window, TfrmProcess& progress, TfrmReplace& replace,
                                   WindowRunLinks links)
    : Window(window), Progress(progress), Replace(replace), Links(std::move(links)) {
  AbortButton = QObject::connect(&Progress, &TfrmProcess::AbortRequested, &Progress,
                                 [this] { RequestAbort(); });
}

TWindowBatchHost::~TWindowBatchHost() { QObject::disconnect(AbortButton); }

void TWindowBatchHost::AddDetailsLine(const QString& line) { Progress.AddDetailsLine(line); }
int TWindowBatchHost::DetailsLineCount() { return Progress.DetailsLineCount(); }
void TWindowBatchHost::ClearDetails() { Progress.ClearDetails(); }
void TWindowBatchHost::RepaintDetails() { Progress.RepaintDetails(); }

void TWindowBatchHost::SetProgress(int percent) {
  Progress.SetPercent(percent);
  ReportProgress();
}

void TWindowBatchHost::PictureFinished(const PictureResult& result) {
  // A picture with extra sizes has a result for each output: it counts once.
  if (Finished > 0 && result.Index == LastIndex) return;
  LastIndex = result.Index;
  ++Finished;
  ReportProgress();
}

void TWindowBatchHost::ReportProgress() {
  if (Links.ShowRunProgress) Links.ShowRunProgress(Finished);
}

void TWindowBatchHost::ShowProgress() {
  Progress.show();
  Progress.raise();
}

void TWindowBatchHost::HideProgress() {
  if (!Progress.isVisible()) return;
  Progress.hide();
  // The keyboard goes back to the window the run was started from.
  Window->activateWindow();
}

void TWindowBatchHost::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TWindowBatchHost::WaitWhileWorking(QFuture<void> done) {
  if (done.isFinished()) {
    // The worker is ahead of the run: one round of the window's events, then on.
    QCoreApplication::processEvents();
    return;
  }
  QEventLoop loop;
  QFutureWatcher<void> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(done);
  // Finished between the test above and the watcher: the watcher's signal is already queued.
  if (!done.isFinished()) loop.exec();
}

ReplaceAnswer TWindowBatchHost::AskReplace(const ReplaceQuestion& question) {
  return Replace.Ask(question);
}

void TWindowBatchHost::HideReplace() {
  if (Replace.isVisible()) Replace.hide();
}

void TWindowBatchHost::ShowError(const QString& message) { ::ShowError(Window, message); }

bool TWindowBatchHost::AskYesNo(const QString& question) {
  if (Closing) return false;
  return ::AskYesNo(Window, question);
}

void TWindowBatchHost::OpenFolder(const QString& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
