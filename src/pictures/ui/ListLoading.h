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
  TListLoading(PictureListModel& list, TfrmLoading* dialog, QObject* parent = nullptr);
  ~TListLoading() override;

  // The dialog shown during loads (created at start-up; the object makes its own when none is
  // given).
  TfrmLoading* Dialog() const { return LoadingDialog; }

  // Adds the pictures of paths. done runs when the load has ended, after the dialog was
  // hidden, with the number of paths handed in (also after an abort). No paths: done runs at
  // once and nothing is shown.
  void AddPictures(const QStringList& paths, std::function<void(int listed)> done);

  // Lists folder as ScanFolder does and adds the pictures found; done gets the number of
  // files the scan listed (0: the folder holds no matching file).
  void AddFolder(const QString& folder, const QString& filter, bool includeSubfolders,
                 std::function<void(int listed)> done);

  bool Busy() const { return Running; }

 signals:
  // A load ended and its done callback ran.
  void LoadFinished();

 private:
  struct Request {
    std::function<void(PictureLoader&)> Start;
    std::function<void(int)> Done;
  };
  void Enqueue(Request request);
  void StartNext();
  void OnLoaded(int lastIndex);
  void Finish();

  PictureListModel& List;
  TfrmLoading* LoadingDialog;
  PictureLoader* Loader;
  std::deque<Request> Pending;
  std::function<void(int)> CurrentDone;
  bool Running = false;
  int Listed = 0;
};
