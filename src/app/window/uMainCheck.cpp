// The main window's check before the run: every picture's target and what stands in its way,
// worked out by the engine off the window thread and shown in the check's dialog.
#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <exception>
#include <memory>

#include "app/window/uMain.h"
#include "processing/check/TargetCheck.h"
#include "processing/ui/uCheckTargets.h"

void TfrmMain::ActCheckTargetsExecute() {
  if (CheckingTargets || PictureListData.Count() == 0) return;
  // What a run started now would take: the list, the options shown, the mirrored folder. A
  // window's run begins asking about every existing file.
  TargetCheckJob job;
  job.Paths = PictureListData.Paths();
  job.SourceFolder = SourceFolder;
  job.Answer = StandingAnswer::Ask;
  const JobSettings settings = Settings();

  // A long list on a slow disk takes a while: the window keeps answering meanwhile.
  CheckingTargets = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto promise = std::make_shared<QPromise<TargetCheck>>();
  QFutureWatcher<TargetCheck> watcher;
  QEventLoop loop;
  connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(promise->future());
  promise->start();
  QThreadPool::globalInstance()->start([promise, settings, job] {
    try {
      promise->addResult(CheckTargets(settings, job));
    } catch (...) {
      // Out of memory, say: handed over, to be raised on the window thread.
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  if (!watcher.isFinished()) loop.exec();
  QApplication::restoreOverrideCursor();
  CheckingTargets = false;
  const TargetCheck check = watcher.result();

  TfrmCheckTargets dialog(check, this);
  if (dialog.exec() == QDialog::Accepted && !Running()) RunBatch();
}
