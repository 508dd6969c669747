#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pictures/PictureEntry.h"
#include "pictures/PictureSources.h"

class PictureListModel;

// A row that a load has prepared off the window thread: the path's position among the paths
// handed in, and its row texts (the facts of the file's header).
struct LoadedPicture {
  int Index = 0;
  PictureEntry Entry;
};

// The row-adding loop of AddPictures, with the slow part (listing a folder, opening each file
// and reading its header) on a worker thread so that the window keeps painting and answering
// while thousands of files are listed.
//
// The worker checks each path (an existing file, not a folder, with an extension the reader
// can read) and reads its header; the window thread receives the prepared rows in batches, in
// the order of the paths, and appends with AppendLoadedPictures those that are not listed yet.
// The end result is what the one-path-at-a-time loop gives: the accepted paths in order, each
// once. An abort keeps the rows delivered so far and delivers no more.
//
// One load at a time: starting a new one aborts the one running, whose Finished is then not
// sent. The object lives on the window thread; its signals arrive there.
class PictureLoader : public QObject {
  Q_OBJECT

 public:
  explicit PictureLoader(QObject* parent = nullptr);
  // Aborts a running load and waits for its worker to stop.
  ~PictureLoader() override;

  // Prepares the rows of paths, in their order.
  void Start(const QStringList& paths);
  // Lists folder as ScanFolder does (filter, sub-folders), then prepares the rows of the
  // files found, in the order found; the folders it could not read come in PassedOver
  // (UnreadableFolderText).
  void StartScan(const QString& folder, const QString& filter, bool includeSubfolders);
  // Prepares the rows of a drop: its files, and the files of its folders as ExpandDrop finds
  // them with filter (and sub-folders when asked); what gives nothing comes in PassedOver.
  void StartDrop(const QStringList& paths, const QString& filter, bool includeSubfolders);

  // Stops the running load: no Loaded signal follows, Finished(true) does.
  void Abort();
  bool Running() const { return Worker.joinable() && !Done; }

  // Rows are handed over when this many are ready, or after kBatchMilliseconds.
  static constexpr int kBatchRows = 200;
  static constexpr int kBatchMilliseconds = 40;

 signals:
  // The number of paths of the load: at once for Start, after the scan for StartScan.
  void Listed(int count);
  // Rows ready to append, in path order.
  void Loaded(const std::vector<LoadedPicture>& batch);
  // Dropped items that give no row, one line each saying why (after Listed, before Finished).
  void PassedOver(const QStringList& lines);
  // The load ended: every path handled, or aborted (the folder scan included).
  void Finished(bool aborted);

 private:
  struct Shared;
  void Launch(std::function<DroppedPictures(Shared&)> listPaths);
  void Join();

  std::shared_ptr<Shared> State;
  std::thread Worker;
  bool Done = true;
};

// Appends the rows of batch whose paths are not in list yet (nor earlier in the batch), in
// order. Returns the Index of the last row appended, or -1 when none was.
int AppendLoadedPictures(PictureListModel& list, const std::vector<LoadedPicture>& batch);

// The loading display after path index i (0-based) of n was accepted: the percent
// trunc(100 / n x i) and the label "Loading pictures. Please wait... [i+1 / n]".
int LoadingPercent(int index, int count);
QString LoadingLabel(int index, int count);
// The label before the first path.
QString LoadingStartLabel();
