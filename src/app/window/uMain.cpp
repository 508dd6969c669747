#include "app/window/uMain.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/TitleStrip.h"
#include "app/window/pages/OptionControls.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "pictures/ui/PictureListView.h"
#include "settings/ui/SettingsList.h"
#include "util/Errors.h"
#include "util/ui/ClickLabel.h"
#include "util/ui/Questions.h"
#include "util/ui/WindowLook.h"
#include "viewing/ui/PictureView.h"

namespace {

constexpr int kOptionAreaHeight = 173;
constexpr QSize kButtonSize{75, 25};
constexpr int kSmallestPreview = 100;  // height of a preview view in the smallest window
constexpr int kHintHeight = 18;        // the caption strip under a preview

// A menu item or button whose caption differs from its action's: it runs the action, is
// enabled exactly when the action is, and shows the action's key (answered by the action in
// the window; the item's own key works only while the menu is open).
QAction* AddMenuItem(QMenu* menu, QAction* action, const QString& caption = {}) {
  QAction* item = menu->addAction(action->icon(), caption.isEmpty() ? action->text() : caption);
  item->setShortcut(action->shortcut());
  item->setShortcutContext(Qt::WidgetShortcut);
  item->setEnabled(action->isEnabled());
  QObject::connect(action, &QAction::changed, item,
                   [item, action] { item->setEnabled(action->isEnabled()); });
  QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
  return item;
}

QPushButton* MakeButton(QWidget* parent, QAction* action, const QString& caption,
                        const QString& hint, const QString& name, const QString& icon) {
  auto* button = new QPushButton(ProgramIcon(icon), caption, parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setFixedSize(kButtonSize);
  button->setEnabled(action->isEnabled());
  QObject::connect(action, &QAction::changed, button,
                   [button, action] { button->setEnabled(action->isEnabled()); });
  QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
  return button;
}

}  // namespace

TfrmMain::TfrmMain(const QString& appDir, QWidget* parent) : QMainWindow(parent) {
  LoadWindowLook();
  // 1. Option changes do no follow-up work until the window is first activated.
  OptionLock.Set(true);
  // 2. The width/height coupling's reference proportions (640 x 480) belong to the Resize
  //    page, which sets them when it is made.
  // 3. The program folder.
  AppDir = appDir;
  // 4. The caption.
  setWindowTitle(kCaption);
  setWindowIcon(ProgramIcon(QStringLiteral("quillomar")));
  setFont(TahomaFont(11));
  Actions.Create(this);
  // The preview's refresh delay of typed changes: 400 ms ticks, off until a change.
  TimerMain = new QTimer(this);
  TimerMain->setObjectName(QStringLiteral("TimerMain"));
  TimerMain->setInterval(400);
  connect(TimerMain, &QTimer::timeout, this, &TfrmMain::TimerMainTimer);
  // The window is no smaller than its layout can be laid out in (the layout sets that minimum
  // itself, there being no other), so that the title strip, the task pane and the pages never
  // overlap.
  BuildLayout();
  ConnectActions();
  // 5. LZW coding of GIF and TIFF is always on in the picture library.
  // 6. The processing log.
  LogFileMain.SetFileName(AppDir + QStringLiteral("Log.dat"));
  LogFileMain.AutoSave = true;
  LogFileMain.Active = true;
  // 7. Setup.ini, 8. the current named settings.
  Setup = ReadSetupIni(AppDir);
  AssignSettings(LoadSettingsFile(SelSettingsPath(), AppDir));
  LoadedOptions = Settings();
  // 9. Size or state, 10. the placeholders.
  RestoreWindow();
  ShowPlaceholders();
}

TfrmMain::~TfrmMain() { SaveAtExit(); }

void TfrmMain::SetLoadingDialog(TfrmLoading* dialog) { LoadingDialog = dialog; }

// --- Layout

void TfrmMain::BuildLayout() {
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  plTop = new TTitleStrip(central);
  column->addWidget(plTop);

  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  plLeft = new TTaskPane(central);
  BuildTaskPane();
  row->addWidget(plLeft);

  plMain = new QWidget(central);
  plMain->setObjectName(QStringLiteral("plMain"));
  plMain->setAcceptDrops(true);
  plMain->installEventFilter(this);
  auto* mainColumn = new QVBoxLayout(plMain);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(0);
  Previews = new TPreviewPane(plMain);
  Previews->setObjectName(QStringLiteral("Previews"));
  // The smallest window still shows a picture in the preview.
  Previews->setMinimumHeight(TPreviewPane::kTabHeight + kSmallestPreview + kHintHeight);
  mainColumn->addWidget(Previews, 1);
  mainColumn->addWidget(BuildOptionArea());
  row->addWidget(plMain, 1);
  column->addLayout(row, 1);
  setCentralWidget(central);
  BuildMenus();
}

void TfrmMain::BuildTaskPane() {
  const TMainActions& a = Actions;
  XPBarFile = plLeft->AddSection(QStringLiteral("XPBarFile"), QStringLiteral("Files"),
                                 QStringLiteral("section-files"));
  XPBarFile->AddItem(a.ActOpenFiles, QStringLiteral("Open Files"));
  XPBarFile->AddItem(a.ActSelectFolder, QStringLiteral("Select a Folder"));
  XPBarFile->AddItem(a.ActPicturesList, QStringLiteral("Pictures List"));
  XPBarFile->AddItem(a.ActRemoveSel, QStringLiteral("Remove Selected"));
  XPBarFile->AddItem(a.ActRemoveAll, QStringLiteral("Remove All"));

  XPBarCommand = plLeft->AddSection(QStringLiteral("XPBarCommand"), QStringLiteral("Actions"),
                                    QStringLiteral("section-actions"));
  XPBarCommand->AddItem(a.ActShowResize, QStringLiteral("Resize Pictures [+]"));
  XPBarCommand->AddItem(a.ActShowWatermark, QStringLiteral("Add Watermark [+]"));
  XPBarCommand->AddItem(a.ActShowRename, QStringLiteral("Rename Files [+]"));
  XPBarCommand->AddItem(a.ActShowOutput, QStringLiteral("Output Settings"));
  XPBarCommand->AddItem(a.ActStart, QStringLiteral("Start Process"));
  XPBarCommand->AddItem(a.ActCheckTargets, QStringLiteral("Check Targets"));

  XPBarTools = plLeft->AddSection(QStringLiteral("XPBarTools"), QStringLiteral("Tools"),
                                  QStringLiteral("section-tools"));
  XPBarTools->AddItem(a.ActEditPicture, QStringLiteral("Picture Editor"));
  XPBarTools->AddItem(a.ActViewLog, QStringLiteral("View Logs"));
  XPBarTools->AddItem(a.ActLastRunDetails, QStringLiteral("Last Run Details"));
  XPBarTools->AddItem(a.ActCleanLog, QStringLiteral("Clean Logs"));
  XPBarTools->AddItem(a.ActUndoRun, QStringLiteral("Undo Last Run"));
  XPBarTools->AddItem(a.ActCopyCommandLine, QStringLiteral("Copy as Command Line"));
}

QWidget* TfrmMain::BuildOptionArea() {
  auto* area = new QWidget(plMain);
  area->setFixedHeight(kOptionAreaHeight);
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  plOption = new QStackedWidget(area);
  plOption->setObjectName(QStringLiteral("plOption"));
  PictureList = new TPictureListView(&PictureListData, plOption);
  PictureList->setObjectName(QStringLiteral("PictureList"));
  auto* listPage = new QWidget;
  listPage->setObjectName(QStringLiteral("spPicList"));
  auto* listLayout = new QVBoxLayout(listPage);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(PictureList);
  ResizePage = new TResizePage;
  WatermarkPage = new TWatermarkPage;
  RenamePage = new TRenamePage;
  OutputPage = new TOutputPage;
  plOption->addWidget(listPage);
  const QList<QWidget*> optionPages{ResizePage, WatermarkPage, RenamePage, OutputPage};
  for (QWidget* page : optionPages) {
    static_cast<TOptionPage*>(page)->SetChangeLock(OptionLock);
    plOption->addWidget(page);
  }
  OptionControls = std::make_unique<TOptionControls>(optionPages, WatermarkPage->FontDlg);
  column->addWidget(plOption, 1);

  auto* line = new QFrame(area);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(8, 4, 8, 5);
  buttons->setSpacing(6);
  lbTotal = new QLabel(area);
  lbTotal->setObjectName(QStringLiteral("lbTotal"));
  QPalette pal = lbTotal->palette();
  pal.setColor(QPalette::WindowText, WindowColors::Accent);
  lbTotal->setPalette(pal);
  buttons->addWidget(lbTotal);
  buttons->addStretch();
  btnPreview =
      MakeButton(area, Actions.ActPreview, QStringLiteral("Pre&view"), QStringLiteral("Preview"),
                 QStringLiteral("btnPreview"), QStringLiteral("preview"));
  btnProcess = MakeButton(area, Actions.ActStart, QStringLiteral("&Process"),
                          QStringLiteral("Start Process"), QStringLiteral("btnProcess"),
                          QStringLiteral("process"));
  btnExit = MakeButton(area, Actions.ActExit, QStringLiteral("&Exit"), QStringLiteral("Exit"),
                       QStringLiteral("btnExit"), QStringLiteral("exit"));
  for (QPushButton* b : {btnPreview, btnProcess, btnExit}) buttons->addWidget(b);
  column->addLayout(buttons);
  return area;
}

void TfrmMain::BuildMenus() {
  const TMainActions& a = Actions;
  pMenuList = new QMenu(this);
  pMenuList->setObjectName(QStringLiteral("pMenuList"));
  for (QAction* action :
       {a.ActOpenFiles, a.ActSelectFolder, static_cast<QAction*>(nullptr), a.ActRemoveSel,
        a.ActRemoveAll, static_cast<QAction*>(nullptr), a.ActEditPicture, a.ActPreview,
        a.ActClearFocalPoint, a.ActStart, a.ActCheckTargets, static_cast<QAction*>(nullptr),
        a.ActUndoRun, a.ActCopyCommandLine}) {
    if (action)
      AddMenuItem(pMenuList, action);
    else
      pMenuList->addSeparator();
  }
  PictureList->ContextMenu = pMenuList;

  pMenuView = new QMenu(this);
  pMenuView->setObjectName(QStringLiteral("pMenuView"));
  AddMenuItem(pMenuView, a.ActEditPicture);
  AddMenuItem(pMenuView, a.ActPreview);
  pMenuView->addSeparator();
  // The three display modes, the current one ticked.
  auto* modes = new QActionGroup(pMenuView);
  QAction* fit = AddMenuItem(pMenuView, a.ActFit, QStringLiteral("Fit"));
  QAction* shrink = AddMenuItem(pMenuView, a.ActShrink, QStringLiteral("Shrink"));
  QAction* stretch = AddMenuItem(pMenuView, a.ActStretch, QStringLiteral("Stretch"));
  for (QAction* mode : {fit, shrink, stretch}) {
    mode->setCheckable(true);
    modes->addAction(mode);
  }
  connect(pMenuView, &QMenu::aboutToShow, this, [this, fit, shrink, stretch] {
    // "Shrink" switches stretching on and "Stretch" shrinking: the ticks follow the commands.
    const TPictureView* view = DestinationShown() ? Previews->DesEnView : Previews->SrcEnView;
    fit->setChecked(view->AutoFit());
    shrink->setChecked(view->AutoStretch());
    stretch->setChecked(view->AutoShrink());
  });
  Previews->SrcEnView->ContextMenu = pMenuView;
  Previews->DesEnView->ContextMenu = pMenuView;
  // The previews are a stop of Tab, so that their menu opens from the keyboard too.
  Previews->SrcEnView->setFocusPolicy(Qt::StrongFocus);
  Previews->DesEnView->setFocusPolicy(Qt::StrongFocus);
  Previews->SrcEnView->setAccessibleName(QStringLiteral("Original"));
  Previews->DesEnView->setAccessibleName(QStringLiteral("Destination"));
  PictureList->setAccessibleName(QStringLiteral("Pictures"));
}

// --- Start-up and shut-down

void TfrmMain::RestoreWindow() {
  // The stored size is the outer size of the window in its normal state, also when it was
  // closed maximised or minimised: it is the size a window that starts maximised is restored
  // to. A size as large as the screen (stored by a maximised window of an older version) would
  // make a restored window that looks maximised: the first-start size stands in for it.
  QSize outer(std::max(Setup.WinWidth, minimumWidth()), std::max(Setup.WinHeight, minimumHeight()));
  const QScreen* s = screen();
  if (s && Setup.WinState != 0 && outer.width() >= s->availableGeometry().width() &&
      outer.height() >= s->availableGeometry().height())
    outer = QSize(720, 590).expandedTo(minimumSize());
  if (s && !Setup.SizeStored)
    outer = FirstStartSize(s->availableGeometry().size()).expandedTo(minimumSize());
  NormalOuterSize = outer;
  // The frame is added by the window manager once the window is shown (FitToOuterSize), so
  // the client area starts at the whole size.
  resize(outer);
  if (s) move(s->availableGeometry().center() - rect().center());
  if (Setup.WinState == 2) {
    setWindowState(Qt::WindowMaximized);
  } else if (Setup.WinState == 1) {
    setWindowState(Qt::WindowMinimized);
  }
}

void TfrmMain::FitToOuterSize() {
  // The first time the window is in its normal state with its frame known: the outer size
  // becomes the stored one (at start, or when a window that started maximised is restored).
  if (OuterSizeFitted || windowState() != Qt::WindowNoState) return;
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.width() <= 0 && frame.height() <= 0) return;  // not decorated (yet)
  OuterSizeFitted = true;
  resize((NormalOuterSize - frame).expandedTo(minimumSize()));
  if (const QScreen* s = screen())
    move(s->availableGeometry().center() -
         QPoint(NormalOuterSize.width() / 2, NormalOuterSize.height() / 2));
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Restored from maximised: the window manager's own restore comes first.
  if (event->type() == QEvent::WindowStateChange)
    QTimer::singleShot(0, this, &TfrmMain::FitToOuterSize);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const bool framed = frameGeometry().size() != geometry().size();
  if (!OuterSizeFitted && framed) {
    FitToOuterSize();
    return;
  }
  // The normal state's outer size, kept for when the window is closed maximised. Before the
  // frame is fitted, the size is the stored one still.
  if (windowState() == Qt::WindowNoState && (OuterSizeFitted || !framed))
    NormalOuterSize = frameGeometry().size();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (ShownOnce) return;
  ShownOnce = true;
  WindowShown();
}

void TfrmMain::WindowShown() {
  // 1. The list page, the source preview, the "Original " tab.
  Previews->plView->setCurrentIndex(TPreviewPane::kSourcePage);
  plOption->setCurrentIndex(kListPage);
  Previews->tbPic->setCurrentIndex(TPreviewPane::kSourcePage);
  // 2. The named settings list.
  FillSettingsList();
  // 3. The pages brought into line with the options loaded at creation.
  ResizePage->FollowMode();
  OptionChanged(RefreshOf(JobField::RsMode));
  OutputPage->FollowFormat();
  OptionChanged(RefreshOf(JobField::OutputFormat));
  WatermarkPage->FollowType();
  OptionChanged(RefreshOf(JobField::WmType));
  // 4. The current named settings, loaded once more.
  LoadSelectedSettings();
  // 5., 6.
  UpdateActionStates();
  UpdateSectionCaptions();
  PictureList->FitFilenameColumn();
}

bool TfrmMain::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    OptionLock.Set(false);
    FitToOuterSize();
  }
  return QMainWindow::event(event);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A run in progress stops before its next picture (the one in hand is finished and
  // written), and the window closes once the run has ended.
  if (Running()) {
    StopRunToClose();
    event->ignore();
    return;
  }
  SaveAtExit();
  event->accept();
}

void TfrmMain::SaveAtExit() {
  if (Saved) return;
  Saved = true;
  const Qt::WindowStates state = windowState();
  Setup.WinState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
  // The outer size of the normal state, also for a maximised or minimised window, so that a
  // window that starts maximised is restored to its last normal size.
  if (Setup.WinState == 0) NormalOuterSize = frameGeometry().size();
  Setup.WinWidth = NormalOuterSize.width();
  Setup.WinHeight = NormalOuterSize.height();
  // Both files under one guard: a failure ends both silently, and the program ends anyway.
  // Each write goes to a temporary file renamed into place, so no half-written file remains.
  try {
    WriteSetupIni(AppDir, Setup);
    SaveSettingsFile(SelSettingsPath(), Settings());
  } catch (const std::exception&) {
  }
}

// --- Settings

QString TfrmMain::SelSettingsPath() const { return NamedSettingsPath(AppDir, Setup.SelSettings); }

JobSettings TfrmMain::Settings() const {
  JobSettings settings;
  settings.SetText(JobField::InitDir, InitDir);
  OptionControls->ReadInto(settings);
  return settings;
}

void TfrmMain::AssignSettings(const JobSettings& settings) {
  // "InitDir" is the first key; the controls follow in key order.
  InitDir = settings.Text(JobField::InitDir);
  OptionControls->Assign(settings);
  // A choice is assigned without its reaction, so the parts of the pages that follow one are
  // brought into line here: otherwise a loaded PNG job would still offer the JPEG quality.
  ResizePage->FollowMode();
  OutputPage->FollowFormat();
  OutputPage->FollowMetadata();
  OutputPage->FollowExtraSizes();
  WatermarkPage->FollowType();
}

void TfrmMain::FillSettingsList() {
  ::FillSettingsList(*plLeft->cbSettingsList, AppDir, Setup.SelSettings);
}

void TfrmMain::LoadSelectedSettings() {
  const QComboBox* list = plLeft->cbSettingsList;
  if (list->currentIndex() < 0) return;
  // Cancel keeps the current named settings, and the list shows it again.
  if (!LoadNamedSettings(list->currentText())) FillSettingsList();
}

bool TfrmMain::LoadNamedSettings(const QString& name) {
  if (!KeepOrDropChanges()) return false;
  Setup.SelSettings = name;
  AssignSettings(LoadSettingsFile(SelSettingsPath(), AppDir));
  LoadedOptions = Settings();
  // The lists are assigned without their reactions, so the destination picture is redrawn
  // once here for the whole new job; otherwise it would go on showing the previous one.
  if (DestinationShown()) ShowDestinationPreview();
  return true;
}

bool TfrmMain::OptionsChanged() const {
  // The folder the picture dialogs start in follows every load of pictures: it is no change
  // of the job.
  const JobSettings shown = Settings();
  const auto same = [&shown](JobSettings other) {
    other.SetText(JobField::InitDir, shown.Text(JobField::InitDir));
    return other == shown;
  };
  return !same(LoadedOptions) && !same(LoadSettingsFile(SelSettingsPath(), AppDir));
}

bool TfrmMain::KeepOrDropChanges() {
  if (!OptionsChanged()) return true;
  QWidget* parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  const auto answer = QMessageBox::question(
      parent, QApplication::applicationName(),
      QStringLiteral("The options have changed since the settings \"%1\" were loaded.\n\n"
                     "Do you want to keep the changes in \"%1\"?")
          .arg(Setup.SelSettings),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  try {
    SaveSettingsFile(SelSettingsPath(), Settings());
  } catch (const QuillomarError& e) {
    ShowError(parent, e.Text());
    return false;
  }
  return true;
}

// --- Drops on the area right of the task pane

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched != plMain) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    // The list keeps its rows while a run is in progress.
    if (Running()) {
      drag->ignore();
      return true;
    }
    if (drag->mimeData()->hasUrls() &&
        drag->possibleActions() & (Qt::CopyAction | Qt::LinkAction)) {
      drag->setDropAction(drag->possibleActions() & Qt::CopyAction ? Qt::CopyAction
                                                                   : Qt::LinkAction);
      drag->accept();
      return true;
    }
  } else if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    QStringList paths;
    for (const QUrl& url : drop->mimeData()->urls())
      if (url.isLocalFile()) paths.append(QDir::toNativeSeparators(url.toLocalFile()));
    drop->acceptProposedAction();
    // The drop's source waits until this returns: add the files once it has.
    QTimer::singleShot(0, this, [this, paths] { DropFiles(paths); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
