#pragma once

#include <QMetaObject>
#include <functional>

#include "processing/run/BatchHost.h"

class QWidget;
class TfrmProcess;
class TfrmReplace;

// What the window's run needs from the main window besides the two dialogs: the option
// controls (read afresh at each step; the counter and the filter are changed in their
// controls) and the option pages.
struct WindowRunLinks {
  std::function<JobSettings()> Settings;
  std::function<void(JobField, int)> SetChoice;
  std::function<void()> AdvanceStartNo;
  // After a refused start: the Output page, the focus on the destination folder.
  std::function<void()> ShowOutputPage;
  // After a completed run: the picture list page.
  std::function<void()> ShowPictureListPage;
  // The run's progress for the window itself (its status line and title), so that it shows
  // while the progress dialog is hidden: the pictures done so far (a picture with extra sizes
  // once all its outputs are).
  std::function<void(int done)> ShowRunProgress;
};

// The batch run as the main window shows it: the progress dialog with its details box, the
// modal replace question, message boxes over the window, the output folder opened with the
// system's file browser. The destination view is left to the highlighted row: it goes on
// showing that picture as the run writes it, not the run's picture in hand.
//
// Every call comes on the window thread (the run's thread). Where the run waits for its
// workers, a local event loop runs the window's events, so that the window paints and answers
// (Hide, Abort, option changes, a preview tick) while pictures are worked on.
class TWindowBatchHost : public BatchHost {
 public:
  // The host listens to the progress dialog's "&Abort" (its AbortRequested signal) for as
  // long as it lives; a run begins with no abort requested.
  TWindowBatchHost(QWidget* window, TfrmProcess& progress, TfrmReplace& replace,
                   WindowRunLinks links);
  ~TWindowBatchHost() override;
  TWindowBatchHost(const TWindowBatchHost&) = delete;
  TWindowBatchHost& operator=(const TWindowBatchHost&) = delete;

  // The window is closing: the completion question is not asked (answered No), so the run
  // ends without a question after the window has gone.
  bool Closing = false;
  // Asks the run to stop before its next picture, as "&Abort" does (the window's closing).
  void RequestAbort() { Abort = true; }

  JobSettings Settings() override { return Links.Settings(); }
  void SetChoice(JobField field, int index) override { Links.SetChoice(field, index); }
  void AdvanceStartNo() override { Links.AdvanceStartNo(); }

  void AddDetailsLine(const QString& line) override;
  int DetailsLineCount() override;
  void ClearDetails() override;
  void RepaintDetails() override;

  void SetProgress(int percent) override;
  void ShowProgress() override;
  void HideProgress() override;

  void ProcessPendingEvents() override;
  void WaitWhileWorking(QFuture<void> done) override;
  bool AbortRequested() override { return Abort; }
  void ClearAbortRequest() override { Abort = false; }

  ReplaceAnswer AskReplace(const ReplaceQuestion& question) override;
  void HideReplace() override;

  void ShowError(const QString& message) override;
  bool AskYesNo(const QString& question) override;
  bool OffersToCreateFolders() const override { return true; }
  void OpenFolder(const QString& folder) override;

  void ShowWorkingPicture(const Picture&) override {}
  void ShowOutputPage() override { Links.ShowOutputPage(); }
  void ShowPictureListPage() override { Links.ShowPictureListPage(); }
  // Counts the pictures done, for the window's own progress line.
  void PictureDone() override;

 private:
  void ReportProgress();

  QWidget* Window;
  TfrmProcess& Progress;
  TfrmReplace& Replace;
  WindowRunLinks Links;
  int Done = 0;
  bool Abort = false;
  QMetaObject::Connection AbortButton;
};
