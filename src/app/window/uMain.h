#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointF>
#include <QStringList>
#include <memory>

#include "app/window/MainActions.h"
#include "app/window/pages/OptionPage.h"
#include "pictures/PictureListModel.h"
#include "processing/records/ProcessLog.h"
#include "processing/run/BatchRun.h"
#include "settings/JobSettings.h"
#include "settings/SettingsFiles.h"
#include "viewing/Preview.h"

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;
class TListLoading;
class TOptionControls;
class TOutputPage;
class TPictureListView;
class TPreviewPane;
class TRenamePage;
class TResizePage;
class TTaskPane;
class TTaskSection;
class TTitleStrip;
class TWatermarkPage;
class TWindowBatchHost;
class TfrmLoading;
class TfrmProcess;
class TfrmReplace;
class TfrmView;

// The main window: the shell every part of the program hangs on. It assembles the title
// strip, the task pane, the preview area, the option pages and the button row, wires the
// actions to their handlers, and runs start-up and shut-down.
//
// The main window's operations are split over three files: uMain.cpp (creation, layout,
// start-up, shut-down, settings), uMainList.cpp (the picture list and its three sources) and
// uMainCommands.cpp (page switching, enable rules, the commands of the task pane and the
// buttons).
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Creates the window for the program folder appDir (ending with the separator): the log,
  // Setup.ini and the current named settings are read, the window's size or state restored
  // and the placeholders shown. The change lock is held until the window is first activated.
  explicit TfrmMain(const QString& appDir, QWidget* parent = nullptr);
  // Saves Setup.ini and the current named settings if closing has not done so already.
  ~TfrmMain() override;

  // The loading dialog created at start-up after this window; used by every load. Without one
  // the window makes its own on the first load.
  void SetLoadingDialog(TfrmLoading* dialog);
  // The progress and replace dialogs created at start-up after this window; used by every
  // run. Without them the window makes its own on the first run.
  void SetRunDialogs(TfrmProcess* progress, TfrmReplace* replace);

  // While held, option changes do no follow-up work (shared with the option pages).
  TChangeLock& ChangeLock() { return OptionLock; }

  // --- What the window holds that no control shows, read-only
  // The program folder (ending with the separator): Setup.ini, Data/, Log.dat.
  const QString& AppFolder() const { return AppDir; }
  // The name of the current named settings (Setup.ini's "SelSettings").
  const QString& SelectedSettings() const { return Setup.SelSettings; }
  // The path of the list row selected last; empty when the list is empty.
  const QString& CurrentPicturePath() const { return CurrentPicture; }
  // The folder of the last file-dialog or folder-scan load (whose sub-folders a run mirrors).
  const QString& SourceFolderPath() const { return SourceFolder; }
  // The processing log.
  const ProcessLog& Log() const { return LogFileMain; }
  // The focal points clicked on the Original preview, by the path of their row, in shares of
  // the picture's width and height: kept for the session while the row is listed, used by the
  // previews and the run for a fill and crop.
  const QHash<QString, QPointF>& FocalPoints() const { return FocalPointsByPath; }

  enum OptionPageIndex { kListPage = 0, kResizePage, kWatermarkPage, kRenamePage, kOutputPage };

  // --- Settings: the option controls are the store
  // The job's options as the window shows them now.
  JobSettings Settings() const;
  // The quillomar-batch command that runs the current job over the list's folder
  // (uMainCommandLine.cpp).
  QString JobCommandLine() const;
  // Shows settings in the option controls (and InitDir), in settings-file key order, with
  // the controls' reactions; then the pages that follow a choice (the resize mode's
  // enabling, the quality page of the output format, the watermark type's page) are brought
  // into line with it.
  void AssignSettings(const JobSettings& settings);
  // The path of the current named settings file.
  QString SelSettingsPath() const;
  // Fills cbSettingsList with the named settings and selects the current one.
  void FillSettingsList();
  // Loads the named settings selected in cbSettingsList and makes it current.
  void LoadSelectedSettings();
  // Makes the named settings of name current and loads its file into the option controls.
  // When the options shown differ from those stored under the current name, it first asks
  // whether to keep the changes: Yes stores them under the current name, No drops them, Cancel
  // stays with the current named settings (the result is then false, as it is when the
  // changes could not be stored).
  bool LoadNamedSettings(const QString& name);
  // Whether the options shown differ from those of the current named settings, as it was
  // loaded or as its file holds it (InitDir, which every load of pictures moves, aside).
  bool OptionsChanged() const;

  // --- Enable rules, captions, pages, previews
  void UpdateActionStates();
  void UpdateSectionCaptions();
  void tbPicTabSelected(int index);
  void ShowSourcePreview();
  void ShowDestinationPreview();
  void ShowPlaceholders();
  // Selects the first row, makes it CurrentPicture and refreshes the new-name label.
  void SelectFirstPicture();
  // Refreshes the Rename page's new name of CurrentPicture.
  void ShowNewName();
  // An option changed the destination picture: refreshes the preview as asked. Every option
  // control's preview reaction comes through here.
  void OptionChanged(DestinationRefresh how);
  // Restarts the preview's refresh delay after a typed change (not while the change lock is
  // held): the destination preview follows on the third tick of TimerMain after the last
  // change.
  void RestartPreviewDelay();
  // A tick of TimerMain (every 400 ms while a typed change waits): nothing while the source
  // page is shown; else the destination preview on the third tick, and the timer stops.
  void TimerMainTimer();
  // What a preview takes from the window now: the options, AppDir and SourceFolder; the
  // source decoded last may be reused. A resize filter with nothing selected becomes "None"
  // first, as a run makes it.
  PreviewJob PreviewJobNow();
  // The result viewer over the picture list, showing CurrentPicture (Preview shows it modally).
  std::unique_ptr<TfrmView> CreateViewer();
  // Whether the destination preview page is the one shown.
  bool DestinationShown() const;

  // --- The picture list and its sources
  // The files chosen in the open-file dialog, in its order (ActOpenFiles after the dialog).
  void AddChosenFiles(const QStringList& files);
  // A folder chosen in the folder dialog (ActSelectFolder after the dialog): its files that
  // pass filter, with its sub-folders when asked, replace the list's rows. A scan that finds
  // no picture leaves the list as it was and says so. The filter and the sub-folder choice
  // become those of later drops.
  void AddFolder(const QString& folder, const QString& filter, bool includeSubfolders);
  // Files and folders dropped on the window, or handed over by a later start of the program:
  // the files, and the pictures of the folders that the folder choice's filter passes (with
  // their sub-folders when it includes them), are added to the list's rows; anything that gives
  // no row is named in one message.
  void DropFiles(const QStringList& paths);
  // The filter and sub-folder choice that a dropped folder is searched with and that the folder
  // dialog offers; every folder scan makes its own choice the one of later drops.
  void SetFolderChoice(const QString& filter, bool includeSubfolders);
  // Whether a load is running.
  bool Loading() const;

  // --- The run
  // Whether a run is in progress. While it is, the list cannot be changed (its commands are
  // disabled, drops are refused, files handed over by a later start wait for the run's end),
  // Start shows the progress dialog again instead of starting a second run, and closing the
  // window stops the run before its next picture and closes the window once it has ended.
  bool Running() const { return RunHost != nullptr; }
  // How the last run ended and what it did.
  const BatchOutcome& LastRunOutcome() const { return LastRun; }
  // The dialogs of the run (made on first use when start-up handed none over).
  TfrmProcess& ProcessDialog();
  TfrmReplace& ReplaceDialog();
  // The window's caption when no run is in progress.
  inline static const QString kCaption = QStringLiteral("Quillomar 2.9.7");

  // --- Commands run by labels rather than actions
  // The manual AppDir "help.html", opened with the system's handler.
  QString HelpFilePath() const;
  void HelpManual();
  void About();

  // Brings the window to the front, restoring it when minimised.
  void BringToFront();

 signals:
  // A load of pictures ended and the list, selection and actions are up to date.
  void PicturesAdded();
  // The destination preview was asked to refresh (ShowDestinationPreview ran).
  void DestinationPreviewShown();
  // The destination view and its caption show the newest refresh (it may have been built off
  // the window thread after ShowDestinationPreview returned).
  void DestinationPreviewReady();
  // The preview's refresh delay was restarted by a typed change.
  void PreviewDelayRestarted();
  // A run has begun (the start checks come next) / has ended (LastRunOutcome says how).
  void RunStarted();
  void RunFinished();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // uMain.cpp
  void BuildLayout();
  QWidget* BuildOptionArea();
  void BuildTaskPane();
  void BuildMenus();
  void ConnectActions();
  void RestoreWindow();
  void FitToOuterSize();
  void WindowShown();
  void SaveAtExit();

  // uMainList.cpp
  TListLoading& ListLoading();
  // After a load: the first row selected and shown when rows were added; the actions.
  void AfterLoad(bool added);
  void PictureListRowSelected(int row);
  void RefreshSelectedTabPreview();
  // Files written over by the program outside a run (the editor's Save): the rows of those that
  // are listed show their facts anew, and the previews follow the current picture's file.
  void ListedFilesChanged(const QStringList& paths);
  // A message that does not hold the window (the box closes by itself when answered).
  void ShowNotice(const QString& text);
  static QString PassedOverText(const QStringList& lines);

  // uMainCommands.cpp: action handlers
  void ActOpenFilesExecute();
  void ActSelectFolderExecute();
  void ActPicturesListExecute();
  void ActRemoveSelExecute();
  void ActRemoveAllExecute();
  void ActStartExecute();
  void ActShowPage(int page);
  void ActUpdateDesEnViewExecute();
  void ActCleanLogExecute();

  // uMainCheck.cpp: "Check Targets", the check before the run; "Process" in its dialog runs.
  void ActCheckTargetsExecute();
  bool CheckingTargets = false;  // a check is under way (off the window thread)

  // uMainRun.cpp: the run
  void RunBatch();
  void SetListLocked(bool locked);
  void RunEnded();
  // The window is closing during the run: the run stops before its next picture, without the
  // completion question, and the window closes once it has ended.
  void StopRunToClose();
  void AdvanceStartNo();
  void SelectChoice(JobField field, int index);
  void ShowOutputPageForRun();
  // The run's progress in the status line under the list and in the window's title: done of
  // total pictures (a picture with extra sizes is done once all its outputs are).
  void ShowRunProgress(int done, int total);
  // A dialog opened from the window during a run holds the run until it closes (its event loop
  // runs inside the run's wait): for that time the progress dialog, which stays on top, steps
  // aside instead of covering it, and comes back when it closes. Made on the stack around the
  // dialog; does nothing when no run is in progress or the progress dialog is hidden.
  class ProgressAside {
   public:
    explicit ProgressAside(TfrmMain& window);
    ~ProgressAside();
    ProgressAside(const ProgressAside&) = delete;
    ProgressAside& operator=(const ProgressAside&) = delete;

   private:
    TfrmMain& Window;
    bool WasShown;
  };

  // uMainUndo.cpp: "Undo Last Run"
  void ActUndoRunExecute();
  void ActLastRunDetailsExecute();

  // uMainCommandLine.cpp: "Copy as Command Line" puts JobCommandLine on the clipboard.
  void ActCopyCommandLineExecute();

  // uMainFocus.cpp: the focal points of a fill and crop.
  // A click on the Original preview: the focal point of the picture shown there.
  void SrcEnViewClick(QPointF share);
  // "Clear Focal Point": the highlighted pictures lose theirs.
  void ActClearFocalPointExecute();
  // The source view marks the focal point of the picture it shows.
  void FollowFocalPointMark();
  // The points of rows no longer listed are dropped; the action follows.
  void PruneFocalPoints();

  // The previews, the editor and the settings manager join here.
  void ActPreviewExecute();
  void ActEditPictureExecute();
  void ActViewLogExecute();
  void actSettingsManagerExecute();
  void ActFitExecute();
  void ActShrinkExecute();
  void ActStretchExecute();
  // Exactly one display property on in each preview that holds a picture.
  void SetDisplayProperties(bool fit, bool stretch, bool shrink);

  // Before the current named settings is left: asks whether to keep changed options (see
  // LoadNamedSettings); false for Cancel.
  bool KeepOrDropChanges();

  // --- State
  QString AppDir;
  SetupValues Setup;       // SelSettings and the window size and state of Setup.ini
  QString InitDir;         // where the picture dialogs start; saved with the named settings
  QString CurrentPicture;  // path of the list row selected last; empty when the list is empty
  QString SourceFolder;    // folder of the last file-dialog or folder-scan load
  ProcessLog LogFileMain;
  PictureListModel PictureListData;
  QHash<QString, QPointF> FocalPointsByPath;  // see FocalPoints()

  // --- Parts of the window (each with its object name, by which tests and scripts find it)
  TMainActions Actions;
  TTitleStrip* plTop = nullptr;
  TTaskPane* plLeft = nullptr;
  TTaskSection* XPBarFile = nullptr;
  TTaskSection* XPBarCommand = nullptr;
  TTaskSection* XPBarTools = nullptr;
  QWidget* plMain = nullptr;  // right of the task pane; the drop target
  TPreviewPane* Previews = nullptr;
  QStackedWidget* plOption = nullptr;
  TPictureListView* PictureList = nullptr;
  TResizePage* ResizePage = nullptr;
  TWatermarkPage* WatermarkPage = nullptr;
  TRenamePage* RenamePage = nullptr;
  TOutputPage* OutputPage = nullptr;
  QLabel* lbTotal = nullptr;
  QPushButton* btnPreview = nullptr;
  QPushButton* btnProcess = nullptr;
  QPushButton* btnExit = nullptr;
  QMenu* pMenuList = nullptr;
  QMenu* pMenuView = nullptr;
  QTimer* TimerMain = nullptr;  // the refresh delay of typed changes

  // The filter and sub-folder choice of the last folder scan ("*.*" and none at first).
  QString FolderFilter = QStringLiteral("*.*");
  bool FolderSubfolders = false;
  BatchOutcome LastRun;
  // The binding of the option controls to the fields of JobSettings.
  std::unique_ptr<TOptionControls> OptionControls;

  TChangeLock OptionLock;
  int TimerMainTicks = 0;     // TimerMain's ticks since the last typed change
  JobSettings LoadedOptions;  // the options as the current named settings was loaded
  TfrmLoading* LoadingDialog = nullptr;
  TfrmProcess* ProgressDialog = nullptr;
  TfrmReplace* ReplaceQuestion = nullptr;
  TWindowBatchHost* RunHost = nullptr;  // the run's host while a run is in progress
  bool CloseWhenRunEnds = false;
  QStringList FilesAfterRun;  // files handed over during a run, added once it has ended
  TListLoading* ListLoader = nullptr;
  bool ShownOnce = false;
  bool OuterSizeFitted = false;
  QSize NormalOuterSize;  // the outer size of the normal state, stored in Setup.ini
  bool Saved = false;
};
