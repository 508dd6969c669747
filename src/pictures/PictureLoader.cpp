/*
 * Each load runs on one worker thread: a lister gives the paths, from a plain list, a folder scan
 * or a drop, then the header of each picture file is read and the rows are posted to the window
 * thread in batches through queued calls. The signals come in the order Listed, PassedOver, Loaded
 * (any number of times), Finished. Every load has its own Shared; Launch aborts and joins the
 * previous worker before starting, and each queued call compares its state with State, so calls
 * left over from an older load do nothing. AppendLoadedPictures then adds a batch to the list,
 * skipping paths already there.
 */
#include "pictures/PictureLoader.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSet>
#include <atomic>
#include <exception>

#include "imaging/PictureIO.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureSources.h"
#include "util/Progress.h"

// What the worker and the window thread share. The worker only reads Stop and posts; the
// posted calls run on the window thread and test Stop again, so that nothing arrives after an
// abort.
struct PictureLoader::Shared {
  // Set by Abort, by the destructor and by the next Launch; the listers and the worker's loop test
  // it between steps.
  std::atomic<bool> Stop{false};
};

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) {}

PictureLoader::~PictureLoader() {
  // The worker posts calls that capture this, so it is stopped and joined before the object goes
  // away.
  if (State) State->Stop = true;
  Join();
}

void PictureLoader::Join() {
  if (Worker.joinable()) Worker.join();
}

void PictureLoader::Abort() {
  // Does not wait; the worker stops at its next test of Stop.
  if (State) State->Stop = true;
}

void PictureLoader::Start(const QStringList& paths) {
  // A given list needs no listing work, so Stop is not consulted here.
  Launch([paths](Shared&) { return DroppedPictures{paths, {}}; });
}

void PictureLoader::StartScan(const QString& folder, const QString& filter,
                              bool includeSubfolders) {
  Launch([folder, filter, includeSubfolders](Shared& shared) {
    QList<UnreadableFolder> unreadable;
    DroppedPictures scan{ScanFolder(
                             folder, filter, includeSubfolders,
                             [&shared] { return shared.Stop.load(); }, &unreadable),
                         {}};
    // Folders that could not be read are reported as lines of PassedOver.
    for (const UnreadableFolder& each : unreadable) scan.PassedOver << UnreadableFolderText(each);
    return scan;
  });
}

void PictureLoader::StartDrop(const QStringList& paths, const QString& filter,
                              bool includeSubfolders) {
  Launch([paths, filter, includeSubfolders](Shared& shared) {
    return ExpandDrop(paths, filter, includeSubfolders, [&shared] { return shared.Stop.load(); });
  });
}

void PictureLoader::Launch(std::function<DroppedPictures(Shared&)> listPaths) {
  // Only one worker exists at a time; assigning a std::thread to Worker while it is still joinable
  // would terminate the program.
  Abort();
  Join();
  auto state = std::make_shared<Shared>();
  State = state;
  Done = false;

  // Posts f to the window thread unless this load was aborted meanwhile.
  auto post = [this, state](auto f) {
    QMetaObject::invokeMethod(
        this,
        [this, state, f = std::move(f)]() mutable {
          // Runs f only when this is still the current load and it has not been stopped.
          if (state == State && !state->Stop) f();
        },
        Qt::QueuedConnection);
  };

  Worker = std::thread([this, state, post, listPaths = std::move(listPaths)] {
    const DroppedPictures listed = listPaths(*state);
    const QStringList& paths = listed.Paths;
    const int n = static_cast<int>(paths.size());
    // n counts every listed path, also those skipped below as not pictures, so the Index of each
    // loaded row is its position in the listing.
    if (!state->Stop) post([this, n] { emit Listed(n); });
    if (!state->Stop && !listed.PassedOver.isEmpty())
      post([this, lines = listed.PassedOver] { emit PassedOver(lines); });

    std::vector<LoadedPicture> batch;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    // A batch is posted once it holds kBatchRows rows or kBatchMilliseconds have passed since the
    // last post; the time is tested only after a row is added. The batch is moved into the posted
    // call and cleared so that it can be filled again.
    auto flush = [&] {
      if (batch.empty()) return;
      post([this, rows = std::move(batch)] { emit Loaded(rows); });
      batch.clear();
      sinceFlush.restart();
    };
    // Only a std::exception ends the loop here; the rows already gathered are still posted by the
    // flush below.
    try {
      for (int i = 0; i < n && !state->Stop; ++i) {
        const QString& path = paths[i];
        if (!IsPictureFile(path)) continue;
        batch.push_back({i, MakePictureEntry(path, ReadHeaderFacts(path))});
        if (static_cast<int>(batch.size()) >= kBatchRows ||
            sinceFlush.elapsed() >= kBatchMilliseconds)
          flush();
      }
    } catch (const std::exception&) {
      // As in the one-path loop, an error ends the load; what was prepared still arrives.
    }
    // Sends the remainder; after an abort the posted call drops it.
    flush();
    // Finished comes even after an abort, so that the window always closes the load.
    QMetaObject::invokeMethod(
        this,
        [this, state] {
          // The Finished of an older load is dropped; the flag passed tells whether this load was
          // stopped.
          if (state != State) return;
          Done = true;
          emit Finished(state->Stop.load());
        },
        Qt::QueuedConnection);
  });
}

// Skips a path already in the list or earlier in the same batch, and gives the listing Index of
// the last row added, or -1 when none was.
int AppendLoadedPictures(PictureListModel& list, const std::vector<LoadedPicture>& batch) {
  std::vector<PictureEntry> rows;
  rows.reserve(batch.size());
  QSet<QString> inBatch;
  int last = -1;
  for (const LoadedPicture& p : batch) {
    if (list.IsInList(p.Entry.Path) || inBatch.contains(p.Entry.Path)) continue;
    inBatch.insert(p.Entry.Path);
    rows.push_back(p.Entry);
    last = p.Index;
  }
  list.AppendEntries(std::move(rows));
  return last;
}

int LoadingPercent(int index, int count) { return ProgressPercent(index, count); }

QString LoadingStartLabel() { return QStringLiteral("Loading pictures. Please wait..."); }

QString LoadingLabel(int index, int count) {
  // index counts from 0 and is shown from 1, so the last of 40 files reads [40 / 40].
  return QStringLiteral("Loading pictures. Please wait... [%1 / %2]").arg(index + 1).arg(count);
}
