// The main window's commands: page switching, the enable rules and captions, and the action
// handlers of the task pane, the menus and the buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/TitleStrip.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "app/window/uAbout.h"
#include "app/window/uMain.h"
#include "editor/ui/uImageEditor.h"
#include "pictures/ui/OpenPicturesDialog.h"
#include "pictures/ui/PictureListView.h"
#include "pictures/ui/uSelectDirectory.h"
#include "processing/ui/uLogView.h"
#include "processing/ui/uProcessing.h"
#include "processing/work/RunSettings.h"
#include "settings/ui/uSettingsManager.h"
#include "util/Errors.h"
#include "util/ui/ClickLabel.h"
#include "util/ui/Questions.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

// Widget signals that stand for a command are routed through QAction::trigger rather than to the
// handler, so they obey the action's enabled state: a disabled action ignores trigger and emits
// nothing, so, for example, Delete in the list does nothing during a run.
void TfrmMain::ConnectActions() {
  const TMainActions& a = Actions;
  connect(a.ActOpenFiles, &QAction::triggered, this, &TfrmMain::ActOpenFilesExecute);
  connect(a.ActSelectFolder, &QAction::triggered, this, &TfrmMain::ActSelectFolderExecute);
  connect(a.ActPicturesList, &QAction::triggered, this, &TfrmMain::ActPicturesListExecute);
  connect(a.ActRemoveSel, &QAction::triggered, this, &TfrmMain::ActRemoveSelExecute);
  connect(a.ActRemoveAll, &QAction::triggered, this, &TfrmMain::ActRemoveAllExecute);
  connect(a.ActExit, &QAction::triggered, this, &QWidget::close);
  connect(a.ActStart, &QAction::triggered, this, &TfrmMain::ActStartExecute);
  connect(a.ActPreview, &QAction::triggered, this, &TfrmMain::ActPreviewExecute);
  connect(a.ActCheckTargets, &QAction::triggered, this, &TfrmMain::ActCheckTargetsExecute);
  connect(a.ActViewLog, &QAction::triggered, this, &TfrmMain::ActViewLogExecute);
  connect(a.ActCleanLog, &QAction::triggered, this, &TfrmMain::ActCleanLogExecute);
  connect(a.ActEditPicture, &QAction::triggered, this, &TfrmMain::ActEditPictureExecute);
  connect(a.ActUpdateDesEnView, &QAction::triggered, this, &TfrmMain::ActUpdateDesEnViewExecute);
  connect(a.actSettingsManager, &QAction::triggered, this, &TfrmMain::actSettingsManagerExecute);
  connect(a.ActUndoRun, &QAction::triggered, this, &TfrmMain::ActUndoRunExecute);
  connect(a.ActLastRunDetails, &QAction::triggered, this, &TfrmMain::ActLastRunDetailsExecute);
  connect(a.ActClearFocalPoint, &QAction::triggered, this, &TfrmMain::ActClearFocalPointExecute);
  connect(a.ActCopyCommandLine, &QAction::triggered, this, &TfrmMain::ActCopyCommandLineExecute);
  connect(a.ActHelpManual, &QAction::triggered, this, &TfrmMain::HelpManual);
  connect(a.ActAbout, &QAction::triggered, this, &TfrmMain::About);
  connect(a.ActFit, &QAction::triggered, this, &TfrmMain::ActFitExecute);
  connect(a.ActShrink, &QAction::triggered, this, &TfrmMain::ActShrinkExecute);
  connect(a.ActStretch, &QAction::triggered, this, &TfrmMain::ActStretchExecute);
  // Each of the four page actions switches the options pane to its page and turns the preview to
  // the destination side through ActShowPage.
  connect(a.ActShowResize, &QAction::triggered, this, [this] { ActShowPage(kResizePage); });
  connect(a.ActShowWatermark, &QAction::triggered, this, [this] { ActShowPage(kWatermarkPage); });
  connect(a.ActShowRename, &QAction::triggered, this, [this] { ActShowPage(kRenamePage); });
  connect(a.ActShowOutput, &QAction::triggered, this, [this] { ActShowPage(kOutputPage); });

  connect(plTop, &TTitleStrip::TutorialClicked, this, &TfrmMain::HelpManual);
  connect(plTop, &TTitleStrip::AboutClicked, this, &TfrmMain::About);
  // A click on the label opens the settings manager through the action itself, so it opens only
  // while that action is enabled.
  connect(plLeft->lbSettingM, &TClickLabel::Clicked, a.actSettingsManager, &QAction::trigger);
  connect(plLeft->cbSettingsList, &QComboBox::activated, this, &TfrmMain::LoadSelectedSettings);
  connect(Previews->tbPic, &QTabBar::currentChanged, this, &TfrmMain::tbPicTabSelected);
  connect(Previews, &TPreviewPane::DestinationReady, this, &TfrmMain::DestinationPreviewReady);
  // A double click on either preview opens the editor through ActEditPicture, so it does nothing
  // while the list is empty and the action is disabled.
  connect(Previews->SrcEnView, &TPictureView::DoubleClicked, a.ActEditPicture, &QAction::trigger);
  connect(Previews->DesEnView, &TPictureView::DoubleClicked, a.ActEditPicture, &QAction::trigger);
  connect(Previews->SrcEnView, &TPictureView::Clicked, this, &TfrmMain::SrcEnViewClick);
  connect(Previews, &TPreviewPane::SourceReady, this, &TfrmMain::FollowFocalPointMark);
  // A focal point goes with its row.
  connect(&PictureListData, &QAbstractItemModel::rowsRemoved, this, &TfrmMain::PruneFocalPoints);
  // A reset replaces every row at once, so the focal points are checked against the list then too.
  connect(&PictureListData, &QAbstractItemModel::modelReset, this, &TfrmMain::PruneFocalPoints);
  connect(PictureList, &TPictureListView::RowSelected, this, &TfrmMain::PictureListRowSelected);
  // Delete goes through ActRemoveSel, which UpdateActionStates disables on an empty list and
  // during a run.
  connect(PictureList, &TPictureListView::DeletePressed, a.ActRemoveSel, &QAction::trigger);
  // A step box changes the section captions; the preview follows it through the binding.
  for (TStepPage* page : std::initializer_list<TStepPage*>{ResizePage, WatermarkPage, RenamePage})
    connect(page, &TStepPage::StepChanged, this, &TfrmMain::UpdateSectionCaptions);
  // All four pages, Output included, report changes that affect the destination together with a
  // DestinationRefresh kind, and OptionChanged decides whether and when the preview is redrawn.
  for (TOptionPage* page :
       std::initializer_list<TOptionPage*>{ResizePage, WatermarkPage, RenamePage, OutputPage})
    connect(page, &TOptionPage::DestinationAffected, this, &TfrmMain::OptionChanged);
  // Changes in the option controls are handled by the same switch as the pages' changes.
  OptionControls->ConnectRefresh(this, [this](DestinationRefresh how) { OptionChanged(how); });
  connect(RenamePage, &TRenamePage::NewNameChanged, this, &TfrmMain::ShowNewName);
}

// --- Enable rules and captions

void TfrmMain::UpdateActionStates() {
  // Six actions depend only on whether the list has rows; the run then disables the two remove
  // actions on top of that.
  const bool any = PictureListData.Count() > 0;
  for (QAction* action : {Actions.ActPreview, Actions.ActStart, Actions.ActRemoveAll,
                          Actions.ActRemoveSel, Actions.ActEditPicture, Actions.ActCheckTargets})
    action->setEnabled(any);
  // The list keeps its rows while a run is in progress.
  if (Running()) {
    Actions.ActRemoveAll->setEnabled(false);
    Actions.ActRemoveSel->setEnabled(false);
  }
  // With no rows, the previews show placeholders and CurrentPicture is emptied, so the destination
  // preview returns early and the editor's isFile check fails instead of acting on a path that is
  // gone.
  if (!any) {
    ShowPlaceholders();
    CurrentPicture.clear();
  }
  lbTotal->setText(QStringLiteral("The pictures totaled %1.").arg(PictureListData.Count()));
}

// The first three task items take their captions from the three step boxes, matched by position,
// so the table's order must match the items' order. With Resize checked and Watermark unchecked
// they read "Resize Pictures [+]" and "Add Watermark [-]". The size check leaves a shorter item
// list alone.
void TfrmMain::UpdateSectionCaptions() {
  const struct {
    const QCheckBox* Box;
    const char* On;
    const char* Off;
  } rows[] = {{ResizePage->cbResize(), "Resize Pictures [+]", "Resize Pictures [-]"},
              {WatermarkPage->cbAddWatermark(), "Add Watermark [+]", "Add Watermark [-]"},
              {RenamePage->cbRename(), "Rename Files [+]", "Rename Files [-]"}};
  const QList<TTaskItem*>& items = XPBarCommand->Items();
  for (int i = 0; i < 3 && i < items.size(); ++i) {
    items[i]->setText(QString::fromLatin1(rows[i].Box->isChecked() ? rows[i].On : rows[i].Off));
    items[i]->update();
  }
}

// --- Pages and previews

bool TfrmMain::DestinationShown() const {
  return Previews->plView->currentIndex() == TPreviewPane::kDestinationPage;
}

// Any tab index other than the destination page maps to the source page: index 2 would show the
// source.
void TfrmMain::tbPicTabSelected(int index) {
  const int page = index == TPreviewPane::kDestinationPage ? TPreviewPane::kDestinationPage
                                                           : TPreviewPane::kSourcePage;
  Previews->plView->setCurrentIndex(page);
  if (page == TPreviewPane::kDestinationPage)
    ShowDestinationPreview();
  else
    ShowSourcePreview();
}

// Setting the tab index emits currentChanged only when the index actually changes; then
// tbPicTabSelected redraws the source preview.
void TfrmMain::ActPicturesListExecute() {
  Previews->plView->setCurrentIndex(TPreviewPane::kSourcePage);
  plOption->setCurrentIndex(kListPage);
  Previews->tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
}

// When the tab is already on the destination, no currentChanged is emitted and nothing is redrawn
// here; the stack is set directly so the page is shown either way.
void TfrmMain::ActShowPage(int page) {
  plOption->setCurrentIndex(page);
  Previews->tbPic->setCurrentIndex(TPreviewPane::kDestinationPage);
  Previews->plView->setCurrentIndex(TPreviewPane::kDestinationPage);
}

void TfrmMain::ShowSourcePreview() { Previews->ShowSource(CurrentPicture); }

void TfrmMain::ShowDestinationPreview() {
  // The signal is emitted before the checks below, so it fires even when no picture is current.
  emit DestinationPreviewShown();
  // A typed change still waiting is shown by this refresh.
  TimerMain->stop();
  TimerMainTicks = 0;
  // A listed file that has gone is said so in the caption, as one that cannot be read.
  if (CurrentPicture.isEmpty()) return;
  Previews->ShowDestination(CurrentPicture, PreviewJobNow());
}

PreviewJob TfrmMain::PreviewJobNow() {
  // The run choices are written back into the controls first; the job then reads Settings() again,
  // so it holds the values as they are after the choices were applied.
  for (const RunChoice& choice : RunChoices(Settings())) SelectChoice(choice.Field, choice.Index);
  PreviewJob job{Settings(), AppDir, SourceFolder};
  // The job also carries the Output page's preview settings and the current focal points, so marks
  // set on the Original view appear in the destination.
  job.ReuseSource = true;
  job.Output = OutputPage->PreviewOutput();
  job.FocalPoints = FocalPointsByPath;
  return job;
}

void TfrmMain::ShowPlaceholders() { Previews->ShowPlaceholders(AppDir); }

void TfrmMain::ActUpdateDesEnViewExecute() {
  // The refresh happens only while the destination page is visible, but the section captions are
  // updated every time.
  if (DestinationShown()) ShowDestinationPreview();
  UpdateSectionCaptions();
}

// Update goes through the action, which refreshes if the destination is shown and also recaptions;
// IfShown refreshes without recaptioning; Always draws even while the source page is shown;
// Delayed only restarts the timer.
void TfrmMain::OptionChanged(DestinationRefresh how) {
  switch (how) {
    case DestinationRefresh::Update:
      Actions.ActUpdateDesEnView->trigger();
      break;
    case DestinationRefresh::IfShown:
      if (DestinationShown()) ShowDestinationPreview();
      break;
    case DestinationRefresh::Always:
      ShowDestinationPreview();
      break;
    case DestinationRefresh::Delayed:
      RestartPreviewDelay();
      break;
    case DestinationRefresh::Never:
      break;
  }
}

void TfrmMain::RestartPreviewDelay() {
  // While OptionLock is held, changes schedule nothing and no PreviewDelayRestarted is emitted.
  if (OptionLock.Held()) return;
  TimerMainTicks = 0;
  // A timer already running keeps its rhythm: the refresh follows 0.8 to 1.2 seconds after the
  // last change.
  if (!TimerMain->isActive()) TimerMain->start();
  emit PreviewDelayRestarted();
}

void TfrmMain::TimerMainTimer() {
  // On the source page the change waits; showing the destination page refreshes it.
  if (!DestinationShown()) return;
  // Counting from a reset to 0, the first tick makes it 1, the second 2, and the third passes the
  // check and refreshes. On the source page the count never grows, so the timer keeps running
  // until the destination page is shown.
  if (TimerMainTicks > 1) {
    ShowDestinationPreview();  // stops the timer and clears the count
    return;
  }
  ++TimerMainTicks;
}

void TfrmMain::ShowNewName() { RenamePage->ShowNewName(CurrentPicture); }

// --- The list

void TfrmMain::ActOpenFilesExecute() {
  TOpenPicDlg dialog(this);
  dialog.setDirectory(InitDir);
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList files;
  // Paths are stored with native separators, the same form that ListedFilesChanged converts to
  // before looking rows up.
  for (const QString& f : dialog.selectedFiles()) files.append(QDir::toNativeSeparators(f));
  AddChosenFiles(files);
}

void TfrmMain::ActSelectFolderExecute() {
  TfrmSelDir dialog(this);
  // The dialog opens with the last folder, filter and sub-folder choice; AddFolder stores the new
  // answers for later drops.
  dialog.SetFolder(InitDir);
  dialog.SetFilter(FolderFilter);
  dialog.SetIncludeSubfolders(FolderSubfolders);
  if (dialog.exec() != QDialog::Accepted) return;
  AddFolder(dialog.Folder(), dialog.Filter(), dialog.IncludeSubfolders());
}

void TfrmMain::ActRemoveSelExecute() {
  ActPicturesListExecute();
  const QList<int> rows = PictureList->SelectedRows();
  if (rows.isEmpty()) return;
  // This is worked out before the removal shifts the row numbers; a CurrentPicture that is not
  // listed gives -1, which no selected row matches.
  const bool currentRemoved = rows.contains(PictureListData.Paths().indexOf(CurrentPicture));
  PictureListData.RemoveRowsAt(rows);
  UpdateActionStates();
  // When the current picture left the list, the row that took its place (or the last row)
  // becomes selected and current, so the preview never shows a picture that is not listed
  // and Delete can be pressed again.
  if (currentRemoved && PictureListData.Count() > 0)
    PictureList->selectRow(std::min(rows.first(), PictureListData.Count() - 1));
  // This runs even when the current picture stayed, so the visible tab is redrawn in any case.
  RefreshSelectedTabPreview();
}

void TfrmMain::ActRemoveAllExecute() {
  ActPicturesListExecute();
  if (AskYesNo(this, QStringLiteral("Are you sure you want to remove these pictures?")))
    PictureListData.Clear();
  // This runs on No as well; after a Clear, the empty list empties CurrentPicture and shows the
  // placeholders.
  UpdateActionStates();
}

// --- The run and the other windows

void TfrmMain::ActStartExecute() {
  // Pressed again during a run: the progress dialog comes back (after Hide); no second run.
  if (Running()) {
    ProcessDialog().show();
    ProcessDialog().raise();
    ProcessDialog().activateWindow();
    return;
  }
  // A press away from the Output page only opens that page; the run starts on a second press
  // there.
  if (plOption->currentIndex() != kOutputPage) {
    plOption->setCurrentIndex(kOutputPage);
    return;
  }
  if (PictureListData.Count() == 0) return;
  if (Loading()) {
    QMessageBox::information(
        this, QApplication::applicationName(),
        QStringLiteral("The pictures are still being added to the list. Start the process once "
                       "the loading has finished."));
    return;
  }
  RunBatch();
}

// The viewer gets a copy of the paths, the first selected row (-1 when none) and a callback that
// builds the preview job when the viewer calls it, so the job reflects the options at that moment.
std::unique_ptr<TfrmView> TfrmMain::CreateViewer() {
  ViewerLinks links;
  links.Paths = PictureListData.Paths();
  const QList<int> selected = PictureList->SelectedRows();
  links.SelectedRow = selected.isEmpty() ? -1 : selected.first();
  links.Job = [this] { return PreviewJobNow(); };
  auto viewer = std::make_unique<TfrmView>(std::move(links), this);
  viewer->PicturePath = CurrentPicture;
  return viewer;
}

void TfrmMain::ActPreviewExecute() {
  const ProgressAside aside(*this);
  CreateViewer()->exec();
}

void TfrmMain::ActEditPictureExecute() {
  if (!QFileInfo(CurrentPicture).isFile()) return;
  const ProgressAside aside(*this);
  QStringList saved;
  {
    TfrmImageEditor editor(this);
    editor.FileName = CurrentPicture;
    connect(&editor, &TfrmImageEditor::PictureSaved, this,
            [&saved](const QString& path) { saved << path; });
    editor.exec();
  }
  ListedFilesChanged(saved);
}

void TfrmMain::ActViewLogExecute() {
  const ProgressAside aside(*this);
  TfrmLogView view(LogFileMain, this);
  view.exec();
}

void TfrmMain::actSettingsManagerExecute() {
  const ProgressAside aside(*this);
  {
    // The manager gets the program folder, a getter for the selected settings name, a loader for a
    // named set and a getter for the window's current settings.
    TfrmSettings manager(
        {AppDir, [this] { return Setup.SelSettings; },
         [this](const QString& name) { LoadNamedSettings(name); }, [this] { return Settings(); }},
        this);
    manager.exec();
  }
  // However the manager closed, the list shows what is in the Data folder now.
  FillSettingsList();
}

// "Shrink" selects stretching and "Stretch" shrinking: small pictures fill the view after
// "Shrink" and keep their size after "Stretch".
void TfrmMain::ActFitExecute() { SetDisplayProperties(true, false, false); }
void TfrmMain::ActShrinkExecute() { SetDisplayProperties(false, true, false); }
void TfrmMain::ActStretchExecute() { SetDisplayProperties(false, false, true); }

// Only views that hold a picture are changed; each action sets exactly one of the three flags.
void TfrmMain::SetDisplayProperties(bool fit, bool stretch, bool shrink) {
  for (TPictureView* view : {Previews->SrcEnView, Previews->DesEnView}) {
    if (!view->HasPicture()) continue;
    view->SetAutoFit(fit);
    view->SetAutoStretch(stretch);
    view->SetAutoShrink(shrink);
    view->update();
  }
}

void TfrmMain::ActCleanLogExecute() {
  const ProgressAside aside(*this);
  // The log is gone for good on Yes: Enter answers No.
  if (!AskYesNo(this, QStringLiteral("Are you sure you want to clean logs?"), true)) return;
  // Only QuillomarError is caught and shown; any other exception passes out of the handler.
  try {
    LogFileMain.Clear();
  } catch (const QuillomarError& e) {
    ShowError(this, e.Text());
  }
}

// --- Help and about

QString TfrmMain::HelpFilePath() const { return AppDir + QStringLiteral("help.html"); }

// HelpFilePath appends help.html to AppDir with no separator, so AppDir must already end with one.
void TfrmMain::HelpManual() {
  // Whatever the system's handler does with a missing file is left to it.
  QDesktopServices::openUrl(QUrl::fromLocalFile(HelpFilePath()));
}

void TfrmMain::About() {
  const ProgressAside aside(*this);
  TfrmAbout about(AppDir, this);
  about.exec();
}

void TfrmMain::BringToFront() {
  // Only the minimized bit is cleared, so a maximized or full-screen state is kept when the window
  // is restored.
  if (windowState() & Qt::WindowMinimized)
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}
