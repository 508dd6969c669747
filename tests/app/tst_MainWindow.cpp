#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/TitleStrip.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "imaging/PictureIO.h"
#include "pictures/ui/PictureListView.h"
#include "processing/ui/uLogView.h"
#include "processing/ui/uProcessing.h"
#include "settings/IniFile.h"
#include "viewing/ui/PictureView.h"

// The main window: its actions and enable rules, the section captions, page switching, and
// start-up and shut-down with Setup.ini and the current named settings.
class TestMainWindow : public QObject {
  Q_OBJECT

 private:
  static TTaskItem* ItemOf(TTaskSection* section, const QString& caption) {
    for (TTaskItem* item : section->Items())
      if (item->text() == caption) return item;
    return nullptr;
  }

  static QList<bool> ListActionStates(const TfrmMain& w) {
    QList<bool> states;
    for (QAction* a : {ActionOf(w, "ActPreview"), ActionOf(w, "ActStart"),
                       ActionOf(w, "ActRemoveAll"), ActionOf(w, "ActRemoveSel"),
                       ActionOf(w, "ActEditPicture"), ActionOf(w, "ActCheckTargets")})
      states.append(a->isEnabled());
    return states;
  }

 private slots:
  void ActionTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("open") << "ActOpenFiles"
                          << "Open Files"
                          << "File"
                          << "Ctrl+O" << true;
    QTest::newRow("folder") << "ActSelectFolder"
                            << "Select Folder"
                            << "File"
                            << "" << true;
    QTest::newRow("remove sel") << "ActRemoveSel"
                                << "Remove Selected"
                                << "File"
                                << "" << false;
    QTest::newRow("start") << "ActStart"
                           << "Start Process"
                           << "Run"
                           << "F9" << false;
    QTest::newRow("check targets") << "ActCheckTargets"
                                   << "Check Targets"
                                   << "Run"
                                   << "Shift+F9" << false;
    QTest::newRow("preview") << "ActPreview"
                             << "Preview"
                             << "Run"
                             << "F8" << false;
    QTest::newRow("help") << "ActHelpManual"
                          << "Help Manual"
                          << "Help"
                          << "F1" << false;
    QTest::newRow("about") << "ActAbout"
                           << "About..."
                           << "Help"
                           << "" << false;
    QTest::newRow("editor") << "ActEditPicture"
                            << "Edit Picture"
                            << "Tools"
                            << "F10" << false;
    QTest::newRow("shrink") << "ActShrink"
                            << "Shrink Picture"
                            << "View"
                            << "" << true;
    QTest::newRow("watermark") << "ActShowWatermark"
                               << "Add watermark"
                               << "Actions"
                               << "" << true;
    QTest::newRow("manager") << "actSettingsManager"
                             << "Settings Manager"
                             << "Tools"
                             << "" << true;
  }
  void ActionTable() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, category);
    QFETCH(QString, shortcut);
    QFETCH(bool, enabled);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    auto* action = w->findChild<QAction*>(name);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    QCOMPARE(action->property("category").toString(), category);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    // After the window was shown with an empty list.
    QCOMPARE(action->isEnabled(), enabled);
  }

  void TaskPaneAndMenus() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QStringList captions;
    for (TTaskSection* s :
         {SectionOf(*w, "XPBarFile"), SectionOf(*w, "XPBarCommand"), SectionOf(*w, "XPBarTools")}) {
      captions.append(s->Header() + QLatin1Char(':'));
      for (TTaskItem* item : s->Items()) captions.append(item->text());
    }
    QCOMPARE(captions,
             QStringList({"Files:", "Open Files", "Select a Folder", "Pictures List",
                          "Remove Selected", "Remove All", "Actions:", "Resize Pictures [+]",
                          "Add Watermark [-]", "Rename Files [-]", "Output Settings",
                          "Start Process", "Check Targets", "Tools:", "Picture Editor", "View Logs",
                          "Last Run Details", "Clean Logs", "Undo Last Run"}));
    QStringList list;
    for (QAction* a : Named<QMenu>(*w, "pMenuList")->actions())
      list.append(a->isSeparator() ? "-" : a->text());
    QCOMPARE(list, QStringList({"Open Files", "Select Folder", "-", "Remove Selected", "Remove All",
                                "-", "Edit Picture", "Preview", "Clear Focal Point",
                                "Start Process", "Check Targets", "-", "Undo Last Run"}));
    QStringList view;
    for (QAction* a : Named<QMenu>(*w, "pMenuView")->actions())
      view.append(a->isSeparator() ? "-" : a->text());
    QCOMPARE(view, QStringList({"Edit Picture", "Preview", "-", "Fit", "Shrink", "Stretch"}));
    // A task item and a menu item follow their action's enabled state.
    QVERIFY(!ItemOf(SectionOf(*w, "XPBarFile"), "Remove All")->isEnabled());
    QVERIFY(!Named<QMenu>(*w, "pMenuList")->actions()[4]->isEnabled());
    QVERIFY(!Named<QPushButton>(*w, "btnProcess")->isEnabled());
    QVERIFY(Named<QPushButton>(*w, "btnExit")->isEnabled());
    QCOMPARE(Named<QPushButton>(*w, "btnPreview")->text(), QStringLiteral("Pre&view"));
    QCOMPARE(Named<QPushButton>(*w, "btnProcess")->toolTip(), QStringLiteral("Start Process"));
  }

  // Enable rules with 0 and 1 rows, and removing the last row.
  void EnableRulesFollowTheListLength() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QCOMPARE(ListActionStates(*w), QList<bool>(6, false));
    QCOMPARE(StatusLineOf(*w)->text(), QStringLiteral("The pictures totaled 0."));

    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    PictureListOf(*w)->clearSelection();
    QCOMPARE(ListActionStates(*w), QList<bool>(6, true));
    QCOMPARE(StatusLineOf(*w)->text(), QStringLiteral("The pictures totaled 1."));
    QCOMPARE(w->CurrentPicturePath(), Example("Storm.jpg"));
    QVERIFY(WaitForPreviews(*w));
    QVERIFY(PreviewsOf(*w)->SrcEnView->Image().width() > 360);  // the photo, not the placeholder

    PictureListOf(*w)->selectRow(0);
    ActionOf(*w, "ActRemoveSel")->trigger();
    QCOMPARE(ListModelOf(*w).Count(), 0);
    QCOMPARE(ListActionStates(*w), QList<bool>(6, false));
    QVERIFY(w->CurrentPicturePath().isEmpty());
    const QImage placeholder = ReadPicture(AppDirOf(*dir) + "Data/source.bmp").Image;
    QCOMPARE(PreviewsOf(*w)->SrcEnView->Image().size(), placeholder.size());
    QCOMPARE(PreviewsOf(*w)->plSourceHint->text(), QStringLiteral("Original picture"));
  }

  void DeleteRemovesSelectedRowsWithoutAsking() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    // Five distinct files: the four photos and a copy.
    const QString copy = dir->path() + "/Copy.jpg";
    QVERIFY(QFile::copy(Example("Garden.jpg"), copy));
    const QStringList paths = {Example("Garden.jpg"), Example("LadyBird.jpg"), Example("Storm.jpg"),
                               Example("YellowFlower.jpg"), QDir::toNativeSeparators(copy)};
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles(paths); }));
    TPictureListView* list = PictureListOf(*w);
    list->clearSelection();
    auto* selection = list->selectionModel();
    for (int row : {0, 2, 3})
      selection->select(ListModelOf(*w).index(row, 0),
                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->setFocus();
    QCOMPARE(w->CurrentPicturePath(), paths[3]);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListPaths(*w), QStringList({paths[1], paths[4]}));
    QCOMPARE(StatusLineOf(*w)->text(), QStringLiteral("The pictures totaled 2."));
    // The current picture was removed: the row now in the first removed place takes over.
    QCOMPARE(w->CurrentPicturePath(), paths[1]);
    QCOMPARE(list->SelectedRows(), QList<int>({0}));
    // Removing a row that is not the current one leaves the current picture alone: the second
    // row is highlighted without the list reporting it, so the first stays the current one.
    {
      const QSignalBlocker quiet(list);
      list->selectRow(1);
    }
    QCOMPARE(w->CurrentPicturePath(), paths[1]);
    QCOMPARE(list->SelectedRows(), QList<int>({1}));
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListPaths(*w), QStringList({paths[1]}));
    QCOMPARE(w->CurrentPicturePath(), paths[1]);
  }

  void RemoveAllAsksFirst() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg"), Example("Garden.jpg")}); }));
    StatusLineOf(*w)->clear();
    AnswerNextMessageBox(QMessageBox::No);
    ActionOf(*w, "ActRemoveAll")->trigger();
    QCOMPARE(ListModelOf(*w).Count(), 2);
    // The cleared status line is written anew.
    QCOMPARE(StatusLineOf(*w)->text(), QStringLiteral("The pictures totaled 2."));
    AnswerNextMessageBox(QMessageBox::Yes);
    ActionOf(*w, "ActRemoveAll")->trigger();
    QCOMPARE(ListModelOf(*w).Count(), 0);
    QVERIFY(!ActionOf(*w, "ActStart")->isEnabled());
  }

  // F9 from the Resize page only brings the Output page; pressed again it starts the run.
  void StartShowsTheOutputPageFirst() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    ActionOf(*w, "ActShowResize")->trigger();
    QCOMPARE(OptionPagesOf(*w)->currentIndex(), int(TfrmMain::kResizePage));
    // An Abort while no run is in progress is not kept for the next run.
    w->ProcessDialog().btnAbort()->click();
    QVERIFY(ActionOf(*w, "ActStart")->isEnabled());
    QTest::keyClick(w.get(), Qt::Key_F9);
    QCOMPARE(OptionPagesOf(*w)->currentIndex(), int(TfrmMain::kOutputPage));
    QCOMPARE(PreviewsOf(*w)->tbPic->currentIndex(), 1);  // the tab stays
    QVERIFY(!w->Running());                              // no run yet
    // A destination that does not exist: the run starts and is refused at once.
    const QTemporaryDir work;
    JobSettings settings = w->Settings();
    settings.SetText(JobField::OutputFolder, work.filePath(QStringLiteral("missing")));
    w->AssignSettings(settings);
    QSignalSpy started(w.get(), &TfrmMain::RunStarted);
    {
      // The offer to create the folder, declined, then the refusal.
      const MessageWatch watch(QMessageBox::No);
      QTest::keyClick(w.get(), Qt::Key_F9);
      QCOMPARE(watch.Seen.size(), 2);
    }
    QCOMPARE(started.count(), 1);
    // The run was started and came to its start checks, not stopped by the earlier Abort.
    QCOMPARE(w->LastRunOutcome().How, BatchOutcome::End::Refused);
  }

  void F1DoesNothing() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QSignalSpy help(ActionOf(*w, "ActHelpManual"), &QAction::triggered);
    QTest::keyClick(w.get(), Qt::Key_F1);
    QCOMPARE(help.count(), 0);
    QCOMPARE(w->HelpFilePath(), AppDirOf(*dir) + "help.html");
  }

  // The step check boxes rewrite the Actions captions; resize and watermark also redraw the
  // destination preview when it is shown, rename never does.
  void StepCheckBoxes_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("unchecked");
    QTest::addColumn<bool>("redraws");
    QTest::newRow("resize") << int(TfrmMain::kResizePage) << 0 << "Resize Pictures [-]" << true;
    QTest::newRow("watermark") << int(TfrmMain::kWatermarkPage) << 1 << "Add Watermark [+]" << true;
    QTest::newRow("rename") << int(TfrmMain::kRenamePage) << 2 << "Rename Files [+]" << false;
  }
  void StepCheckBoxes() {
    QFETCH(int, page);
    QFETCH(int, item);
    QFETCH(QString, unchecked);
    QFETCH(bool, redraws);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QCheckBox* boxes[] = {nullptr, ResizePageOf(*w)->cbResize(),
                          WatermarkPageOf(*w)->cbAddWatermark(), RenamePageOf(*w)->cbRename()};
    QCheckBox* box = boxes[page];
    OptionPagesOf(*w)->setCurrentIndex(page);
    // Shown with the destination preview: only resize and watermark redraw it.
    PreviewsOf(*w)->tbPic->setCurrentIndex(1);
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    box->click();
    QCOMPARE(SectionOf(*w, "XPBarCommand")->Items()[item]->text(), unchecked);
    QCOMPARE(redrawn.count(), redraws ? 1 : 0);
    // With the source preview shown, no box redraws the destination.
    PreviewsOf(*w)->tbPic->setCurrentIndex(0);
    redrawn.clear();
    box->click();
    QCOMPARE(redrawn.count(), 0);
  }

  void ResizeItemFromTheListShowsTheDestination() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QCOMPARE(OptionPagesOf(*w)->currentIndex(), int(TfrmMain::kListPage));
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    QTest::mouseClick(SectionOf(*w, "XPBarCommand")->Items()[0], Qt::LeftButton);
    QCOMPARE(PreviewsOf(*w)->tbPic->currentIndex(), 1);
    QCOMPARE(PreviewsOf(*w)->plView->currentIndex(), 1);
    QCOMPARE(OptionPagesOf(*w)->currentIndex(), int(TfrmMain::kResizePage));
    QCOMPARE(redrawn.count(), 1);
    // "Pictures List" goes back to the list, the source preview and its tab.
    ActionOf(*w, "ActPicturesList")->trigger();
    QCOMPARE(PreviewsOf(*w)->tbPic->currentIndex(), 0);
    QCOMPARE(PreviewsOf(*w)->plView->currentIndex(), 0);
    QCOMPARE(OptionPagesOf(*w)->currentIndex(), int(TfrmMain::kListPage));
  }

  void ChangeLockClearsOnActivation() {
    const auto dir = MakeAppDir();
    TfrmMain w(AppDirOf(*dir));
    QVERIFY(w.ChangeLock().Held());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ChangeLock().Set(true);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    QVERIFY(!w.ChangeLock().Held());
  }

  // First start: no Setup.ini and no named settings file.
  void FirstStartWritesBothFiles() {
    const auto dir = MakeAppDir(false);
    const QString app = AppDirOf(*dir);
    {
      const auto w = OpenWindow(app);
      QCOMPARE(w->frameGeometry().size(), QSize(720, 590));
      QCOMPARE(w->windowState(), Qt::WindowNoState);
      QCOMPARE(w->SelectedSettings(), QStringLiteral("Default(640x480)"));
      QVERIFY(ResizePageOf(*w)->cbResize()->isChecked());
      QVERIFY(!WatermarkPageOf(*w)->cbAddWatermark()->isChecked());
      QVERIFY(!RenamePageOf(*w)->cbRename()->isChecked());
      QCOMPARE(w->Settings(), JobSettings::Defaults(app));
      QVERIFY(w->close());
    }
    const IniFile setup = IniFile::Load(app + "Setup.ini");
    QCOMPARE(setup.ReadString("Setup", "SelSettings", {}), QStringLiteral("Default(640x480)"));
    QCOMPARE(setup.ReadInteger("Setup", "WinWidth", 0), 720);
    QCOMPARE(setup.ReadInteger("Setup", "WinHeight", 0), 590);
    QCOMPARE(setup.ReadInteger("Setup", "WinState", -1), 0);
    QCOMPARE(LoadSettingsFile(app + "Data/Default(640x480).set", app), JobSettings::Defaults(app));
    QVERIFY(QFileInfo::exists(app + "Data/Default(640x480).set"));
  }

  void MaximisedStateIgnoresTheStoredWidth() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    WriteFile(app + "Setup.ini", "[Setup]\r\nWinState=2\r\nWinWidth=100\r\n");
    const auto w = OpenWindow(app);
    QVERIFY(w->isMaximized());
    QVERIFY(w->width() > 100);
  }

  // A window that starts maximised is restored to its last normal size, which is what a
  // maximised window stores; a stored size as large as the screen (a maximised size) gives
  // the first-start size instead.
  void RestoringAMaximisedWindowGivesItsNormalSize_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("restored");
    QTest::newRow("normal size") << QSize(760, 560) << QSize(760, 560);
    QTest::newRow("screen size") << QSize(5000, 4000) << QSize(720, 590);
  }
  void RestoringAMaximisedWindowGivesItsNormalSize() {
    QFETCH(QSize, stored);
    QFETCH(QSize, restored);
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    WriteFile(app + "Setup.ini", QStringLiteral("[Setup]\r\nWinState=2\r\nWinWidth=%1\r\n"
                                                "WinHeight=%2\r\n")
                                     .arg(stored.width())
                                     .arg(stored.height())
                                     .toLatin1());
    {
      const auto w = OpenWindow(app);
      QVERIFY(w->isMaximized());
      // The size the window manager gives back when the window is restored (the offscreen
      // platform restores to the size it was maximised from, a real one to this).
      QCOMPARE(w->normalGeometry().size(), restored);
      QVERIFY(w->close());
    }
    const IniFile setup = IniFile::Load(app + "Setup.ini");
    QCOMPARE(setup.ReadInteger("Setup", "WinState", -1), 2);
    QCOMPARE(setup.ReadInteger("Setup", "WinWidth", 0), restored.width());
    QCOMPARE(setup.ReadInteger("Setup", "WinHeight", 0), restored.height());
  }

  // The smallest window still lays out its parts side by side: the title strip above the task
  // pane and the pages, none over another.
  void SmallestWindowKeepsItsPartsApart() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    w->resize(1, 1);
    QTRY_COMPARE(w->size(), w->minimumSize());
    const auto area = [&w](QWidget* part) {
      return QRect(part->mapTo(w.get(), QPoint(0, 0)), part->size());
    };
    QVERIFY(area(Named<QWidget>(*w, "plTop")).bottom() < area(TaskPaneOf(*w)).top());
    QVERIFY(area(Named<QWidget>(*w, "plTop")).bottom() < area(Named<QWidget>(*w, "plMain")).top());
    QVERIFY(area(TaskPaneOf(*w)).right() < area(Named<QWidget>(*w, "plMain")).left());
    QVERIFY(TaskPaneOf(*w)->height() >= TaskPaneOf(*w)->minimumSizeHint().height());
    QVERIFY(OptionPagesOf(*w)->width() >= OptionPagesOf(*w)->minimumSizeHint().width());
  }

  // A changed option and the folder of the last load survive quitting and starting again,
  // because the current named settings are saved at the end.
  void ChangedOptionSurvivesRestart() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    {
      const auto w = OpenWindow(app);
      RenamePageOf(*w)->cbRename()->click();
      QVERIFY(AddAndWait(*w, [&] { w->AddChosenFiles({Example("Storm.jpg")}); }));
      w->close();
    }
    const auto w = OpenWindow(app);
    QVERIFY(RenamePageOf(*w)->cbRename()->isChecked());
    QCOMPARE(SectionOf(*w, "XPBarCommand")->Items()[2]->text(), QStringLiteral("Rename Files [+]"));
    QCOMPARE(InitDirOf(*w), QDir::toNativeSeparators(SourceDir() + "/examples/"));
    QVERIFY(ListModelOf(*w).Count() == 0);  // the list itself is never saved
  }

  // The settings list: filled with the named settings by name, each as stored, the current one
  // selected; choosing an entry loads it and makes it current.
  void SettingsListLoadsTheChosenSettings() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    WriteFile(app + "Data/Web.set", "[Setup]\r\nRenameChecked=1\r\nResizeChecked=0\r\n");
    WriteFile(app + "Data/Twice.set.set", "[Setup]\r\n");
    const auto w = OpenWindow(app);
    QComboBox* list = TaskPaneOf(*w)->cbSettingsList;
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names.append(list->itemText(i));
    QCOMPARE(names, QStringList({"Default(640x480)", "E-mail(1024x768)", "PNG copy(lossless)",
                                 "Thumbnails(160x120)", "Twice.set", "Web",
                                 "Web set (thumb, 1600, full)", "Web(1600px JPEG 85)"}));
    QCOMPARE(list->currentText(), QStringLiteral("Default(640x480)"));
    list->setCurrentIndex(list->findText("Web"));
    emit list->activated(list->currentIndex());
    QCOMPARE(w->SelectedSettings(), QStringLiteral("Web"));
    QVERIFY(RenamePageOf(*w)->cbRename()->isChecked());
    QVERIFY(!ResizePageOf(*w)->cbResize()->isChecked());
    QCOMPARE(SectionOf(*w, "XPBarCommand")->Items()[0]->text(),
             QStringLiteral("Resize Pictures [-]"));
  }

  void CleanLogAsksFirst() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    WriteFile(app + "Log.dat", "[1/2/2026 10:00:00]Process>/out/a.jpg\r\n");
    const auto w = OpenWindow(app);
    QCOMPARE(w->Log().Entries().size(), size_t(1));
    // Enter answers No: the log is not destroyed by a key pressed out of habit.
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        QTest::keyClick(box, Qt::Key_Return);
    });
    ActionOf(*w, "ActCleanLog")->trigger();
    QCOMPARE(w->Log().Entries().size(), size_t(1));
    AnswerNextMessageBox(QMessageBox::Yes);
    ActionOf(*w, "ActCleanLog")->trigger();
    QVERIFY(w->Log().Entries().empty());
    QCOMPARE(ReadAll(app + "Log.dat"), QByteArray());
  }

  // Escape closes the Logs window, also when its list has the focus.
  void EscapeClosesTheLogs() {
    const auto dir = MakeAppDir();
    const QString app = AppDirOf(*dir);
    WriteFile(app + "Log.dat", "[1/2/2026 10:00:00]Process>/out/a.jpg\r\n");
    const auto w = OpenWindow(app);
    bool closed = false;
    OnNextModal<TfrmLogView>([&closed](TfrmLogView* view) {
      auto* list = view->findChild<QTableWidget*>(QStringLiteral("lvLog"));
      list->setFocus();
      QTest::keyClick(list, Qt::Key_Escape);
      closed = !view->isVisible();
      if (!closed) view->reject();
    });
    ActionOf(*w, "ActViewLog")->trigger();
    QVERIFY(closed);
  }

  // A second start brings the window to the front, restored when it was minimised.
  void BringToFrontRestoresAMinimisedWindow() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());
    w->BringToFront();
    QTRY_VERIFY(!w->isMinimized());
    QVERIFY(w->isVisible());
  }

  // The Filename column takes the width the window gives, on every resize, and the other
  // columns stay in view without a horizontal scroll bar; "Unknown" fits the Colors column.
  void ListColumnsFollowTheWidth() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    TPictureListView* list = PictureListOf(*w);
    const auto columnsFit = [list] {
      int sum = 0;
      for (int c = 0; c < PictureEntry::ColumnCount; ++c) sum += list->columnWidth(c);
      return sum <= list->viewport()->width() && !list->horizontalScrollBar()->isVisible();
    };
    QVERIFY(columnsFit());
    for (const int width : {w->width() + 300, w->width() + 100, w->width() + 160}) {
      const int before = list->columnWidth(0);
      const int listBefore = list->width();
      w->resize(width, w->height());
      QTRY_VERIFY(list->width() != listBefore);
      QCOMPARE(list->columnWidth(0) - before, list->width() - listBefore);
      QVERIFY(columnsFit());
    }
    const int unknown = list->fontMetrics().horizontalAdvance(QStringLiteral("Unknown"));
    QVERIFY(list->columnWidth(PictureEntry::Colors) >= unknown + 8);
  }

  // The picture acted on is the one highlighted, through the list's own mouse handling: after
  // a load the first row alone is highlighted and current; a click makes its row current, also
  // a click on a row highlighted among others; Delete removes what is highlighted and no more.
  // The Rename page's new name follows the row.
  void ClickedRowIsThePictureActedOn() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    RenamePageOf(*w)->edtRnMask()->setText("{filename}_#");
    const QString storm = Example("Storm.jpg"), garden = Example("Garden.jpg"),
                  bird = Example("LadyBird.jpg");
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({storm, garden}); }));
    TPictureListView* list = PictureListOf(*w);
    const auto click = [list](int row, Qt::KeyboardModifiers keys = {}) {
      const QRect cell = list->visualRect(list->model()->index(row, 0));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, cell.center());
    };
    click(1);
    QCOMPARE(w->CurrentPicturePath(), garden);
    QCOMPARE(RenamePageOf(*w)->plRnNewName()->text(), QStringLiteral("Garden_1.jpg"));

    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({bird}); }));
    QCOMPARE(list->SelectedRows(), QList<int>({0}));
    QCOMPARE(w->CurrentPicturePath(), storm);
    QCOMPARE(RenamePageOf(*w)->plRnNewName()->text(), QStringLiteral("Storm_1.jpg"));

    click(1);
    QCOMPARE(list->SelectedRows(), QList<int>({1}));
    QCOMPARE(w->CurrentPicturePath(), garden);
    click(2, Qt::ControlModifier);
    QCOMPARE(list->SelectedRows(), QList<int>({1, 2}));
    QCOMPARE(w->CurrentPicturePath(), bird);
    click(1);  // highlighted already, among others
    QCOMPARE(list->SelectedRows(), QList<int>({1}));
    QCOMPARE(w->CurrentPicturePath(), garden);
    QCOMPARE(RenamePageOf(*w)->plRnNewName()->text(), QStringLiteral("Garden_1.jpg"));
    QVERIFY(WaitForPreviews(*w));
    QVERIFY(PreviewsOf(*w)->plSourceHint->text().startsWith("Dimensions(px): 800 x 500"));

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(ListPaths(*w), QStringList({storm, bird}));
  }

  void SelectingARowMakesItCurrent() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg"), Example("Garden.jpg")}); }));
    QCOMPARE(w->CurrentPicturePath(), Example("Storm.jpg"));
    QCOMPARE(RenamePageOf(*w)->plRnNewName()->text(), QStringLiteral("newname_0001.jpg"));
    PictureListOf(*w)->selectRow(1);
    QCOMPARE(w->CurrentPicturePath(), Example("Garden.jpg"));
    QVERIFY(WaitForPreviews(*w));
    QVERIFY(
        PreviewsOf(*w)->plSourceHint->text().startsWith("Dimensions(px): 800 x 500; Type: JPEG"));
    // With the destination tab selected, a selection redraws the destination instead.
    PreviewsOf(*w)->tbPic->setCurrentIndex(1);
    QSignalSpy redrawn(w.get(), &TfrmMain::DestinationPreviewShown);
    PictureListOf(*w)->selectRow(0);
    QCOMPARE(redrawn.count(), 1);
  }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
