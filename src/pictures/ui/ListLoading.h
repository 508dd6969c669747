#pragma once

#include <QObject>
#include <QStringList>
#include <deque>
#include <functional>

class PictureListModel;
class PictureLoader;
class TfrmLoading;

// AddPictures for the window: the paths' headers are read off the window thread by a
// PictureLoader while the loading dialog shows the counter and offers "&Abort"; the rows are
// appended on the window thread in the order of the paths, skipping folders, files already
// listed and types the reader cannot read. The window stays responsive throughout.
//
// Loads asked for while one runs wait for it and run in turn, so two loads never interleave
// their rows.
class TListLoading : public QObject {
  Q_OBJECT

 public:
  // How a load ended.
  struct LoadEnd {
    int Listed = 0;          // the paths handed in (a scan: the files it listed)
    int Added = 0;           // the rows the load appended
    bool Aborted = false;    // the user aborted it
    QStringList PassedOver;  // dropped items that gave no row, one line each saying why
  };
  using Done = std::function<void(const LoadEnd&)>;

  TListLoading(PictureListModel& list, TfrmLoading* dialog, QObject* parent = nullptr);
  ~TListLoading() override;

  // The dialog shown during loads (created at start-up; the object makes its own when none is
  // given).
  TfrmLoading* Dialog() const { return LoadingDialog; }

  // Adds the pictures of paths. done runs when the load has ended (also after an abort),
  // after the dialog was hidden. No paths: done runs at once and nothing is shown.
  void AddPictures(const QStringList& paths, Done done);

  // Lists folder as ScanFolder does and adds the pictures found in place of the list's rows:
  // the rows are replaced when the first picture found is added, so that a scan that finds
  // nothing (or is aborted before its first picture) leaves the list as it was.
  void AddFolder(const QString& folder, const QString& filter, bool includeSubfolders, Done done);

  // Adds the pictures of a drop (ExpandDrop: the files, and those of the folders with filter
  // and, when asked, their sub-folders), keeping the list's rows.
  void AddDropped(const QStringList& paths, const QString& filter, bool includeSubfolders,
                  Done done);

  bool Busy() const { return Running; }

 signals:
  // A load ended and its done callback ran.
  void LoadFinished();

 private:
  struct Request {
    std::function<void(PictureLoader&)> Start;
    Done WhenDone;
    bool ReplaceRows = false;
  };
  void Enqueue(Request request);
  void StartNext();
  void OnLoaded(int lastIndex);
  void Finish(bool aborted);

  PictureListModel& List;
  TfrmLoading* LoadingDialog;
  PictureLoader* Loader;
  std::deque<Request> Pending;
  Done CurrentDone;
  bool Running = false;
  bool ReplaceRows = false;  // the rows are still to be replaced by the first picture found
  LoadEnd Current;
};
