/*
 * Runs picture loads for the window one at a time. A queue of requests holds, for each load, a
 * function that starts the PictureLoader, the done callback and whether the list's rows are to be
 * replaced. StartNext resets the per-load state (Current, ReplaceRows, CurrentDone), shows the
 * dialog and starts the loader. The loader's signals then arrive: Listed sets the count,
 * PassedOver gathers lines, and Loaded appends batches and moves the counter. Finished leads to
 * Finish, which hides the dialog, runs done, emits LoadFinished and starts the next request.
 */
#include "pictures/ui/ListLoading.h"

#include <QLabel>

#include "pictures/PictureListModel.h"
#include "pictures/PictureLoader.h"
#include "pictures/ui/uLoading.h"
#include "util/ui/GradientProgressBar.h"

TListLoading::TListLoading(PictureListModel& list, TfrmLoading* dialog, QObject* parent)
    : QObject(parent), List(list), LoadingDialog(dialog), Loader(new PictureLoader(this)) {
  // When no dialog is given, the object makes its own and deletes it once the object is destroyed.
  if (!LoadingDialog) {
    LoadingDialog = new TfrmLoading;
    connect(this, &QObject::destroyed, LoadingDialog, &QObject::deleteLater);
  }
  connect(Loader, &PictureLoader::Listed, this, [this](int n) { Current.Listed = n; });
  connect(Loader, &PictureLoader::PassedOver, this,
          [this](const QStringList& lines) { Current.PassedOver << lines; });
  connect(Loader, &PictureLoader::Loaded, this, [this](const std::vector<LoadedPicture>& batch) {
    // The abort flag is the dialog's; it is tested before the rows of each batch are taken.
    if (LoadingDialog->AbortLoad) {
      // The batch is dropped; the loader then sends Finished(true), which ends the load through
      // Finish.
      Loader->Abort();
      return;
    }
    // The list is cleared only by the first non-empty batch, so a scan that delivers nothing
    // leaves the rows untouched.
    if (ReplaceRows && !batch.empty()) {
      ReplaceRows = false;
      List.Clear();
    }
    // The count of added rows comes from the list's growth, because AppendLoadedPictures returns
    // an index, not a count.
    const int before = List.Count();
    const int last = AppendLoadedPictures(List, batch);
    Current.Added += List.Count() - before;
    OnLoaded(last);
  });
  connect(Loader, &PictureLoader::Finished, this, &TListLoading::Finish);
  connect(LoadingDialog, &TfrmLoading::AbortRequested, Loader, &PictureLoader::Abort);
}

TListLoading::~TListLoading() = default;

void TListLoading::AddPictures(const QStringList& paths, Done done) {
  // Done runs at once with an empty LoadEnd and nothing is queued or shown; AddFolder queues even
  // an empty request.
  if (paths.isEmpty()) {
    if (done) done(LoadEnd());
    return;
  }
  Enqueue({[paths](PictureLoader& loader) { loader.Start(paths); }, std::move(done)});
}

void TListLoading::AddFolder(const QString& folder, const QString& filter, bool includeSubfolders,
                             Done done) {
  Enqueue({[=](PictureLoader& loader) { loader.StartScan(folder, filter, includeSubfolders); },
           std::move(done), true});
}

void TListLoading::AddDropped(const QStringList& paths, const QString& filter,
                              bool includeSubfolders, Done done) {
  if (paths.isEmpty()) {
    if (done) done(LoadEnd());
    return;
  }
  Enqueue({[=](PictureLoader& loader) { loader.StartDrop(paths, filter, includeSubfolders); },
           std::move(done)});
}

void TListLoading::Enqueue(Request request) {
  Pending.push_back(std::move(request));
  // While a load runs, the request waits; Finish starts it later through StartNext.
  if (!Running) StartNext();
}

void TListLoading::StartNext() {
  if (Pending.empty()) return;
  Request request = std::move(Pending.front());
  Pending.pop_front();
  Running = true;
  // Current is reset before the start, because the loader's signals fill it in.
  Current = LoadEnd();
  ReplaceRows = request.ReplaceRows;
  CurrentDone = std::move(request.WhenDone);
  LoadingDialog->ProgBar()->SetPosition(0);
  LoadingDialog->lbStat()->setText(LoadingStartLabel());
  if (!LoadingDialog->isVisible()) LoadingDialog->show();  // showing clears AbortLoad
  request.Start(*Loader);
}

void TListLoading::OnLoaded(int lastIndex) {
  // -1 means the batch appended nothing, so the display stays as it was.
  if (lastIndex < 0) return;
  LoadingDialog->ProgBar()->SetPosition(LoadingPercent(lastIndex, Current.Listed));
  LoadingDialog->lbStat()->setText(LoadingLabel(lastIndex, Current.Listed));
}

void TListLoading::Finish(bool aborted) {
  LoadingDialog->hide();
  Running = false;
  ReplaceRows = false;
  // A set dialog flag also counts as aborted, even when the loader ended without an abort.
  Current.Aborted = aborted || LoadingDialog->AbortLoad;
  // Running is already false and CurrentDone is emptied before done runs, so a done that queues a
  // load starts it from Enqueue without its own callback being overwritten.
  const auto done = std::move(CurrentDone);
  CurrentDone = nullptr;
  if (done) done(Current);
  emit LoadFinished();
  StartNext();
}
