#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>

#include "AppTestSupport.h"
#include "app/window/PreviewPane.h"
#include "app/window/TaskPane.h"
#include "app/window/TitleStrip.h"
#include "app/window/pages/FontDlg.h"
#include "app/window/pages/OutputPage.h"
#include "app/window/pages/RenamePage.h"
#include "app/window/pages/ResizePage.h"
#include "app/window/pages/WatermarkPage.h"
#include "app/window/uAbout.h"
#include "editor/ui/uContrast.h"
#include "editor/ui/uImageEditor.h"
#include "imaging/PictureIO.h"
#include "pictures/ui/PictureListView.h"
#include "pictures/ui/uSelectDirectory.h"
#include "processing/check/TargetCheck.h"
#include "processing/records/ProcessLog.h"
#include "processing/ui/uCheckTargets.h"
#include "processing/ui/uLogView.h"
#include "processing/ui/uProcessing.h"
#include "processing/ui/uReplace.h"
#include "settings/IniFile.h"
#include "settings/SettingsFiles.h"
#include "settings/ui/uSettingsManager.h"
#include "util/ui/ElidedLabel.h"
#include "viewing/ui/PictureView.h"
#include "viewing/ui/uView.h"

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
                               << "Ctrl+2" << true;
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
    QCOMPARE(captions, QStringList({"Files:",
                                    "Open Files",
                                    "Select a Folder",
                                    "Pictures List",
                                    "Remove Selected",
                                    "Remove All",
                                    "Actions:",
                                    "Resize Pictures [+]",
                                    "Add Watermark [-]",
                                    "Rename Files [-]",
                                    "Output Settings",
                                    "Start Process",
                                    "Check Targets",
                                    "Tools:",
                                    "Picture Editor",
                                    "View Logs",
                                    "Last Run Details",
                                    "Clean Logs",
                                    "Undo Last Run",
                                    "Copy as Command Line"}));
    QStringList list;
    for (QAction* a : Named<QMenu>(*w, "pMenuList")->actions())
      list.append(a->isSeparator() ? "-" : a->text());
    QCOMPARE(list,
             QStringList({"Open Files", "Select Folder", "-", "Remove Selected", "Remove All", "-",
                          "Edit Picture", "Preview", "Clear Focal Point", "Start Process",
                          "Check Targets", "-", "Undo Last Run", "Copy as Command Line"}));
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
  // The whole window from the keyboard: each task-pane item takes focus and runs on Enter or
  // Space, the four option pages have Ctrl+1..4 (named in the items' tooltips), and Tab walks
  // the regions: the task pane, the previews, the list (which Tab leaves, the highlighted row
  // unchanged), the buttons.
  void KeyboardReachesEveryRegion() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] {
      w->DropFiles({Example("Storm.jpg"), Example("Garden.jpg"), Example("LadyBird.jpg")});
    }));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    const QList<TTaskItem*> items = SectionOf(*w, "XPBarCommand")->Items();
    const int pages[] = {TfrmMain::kResizePage, TfrmMain::kWatermarkPage, TfrmMain::kRenamePage,
                         TfrmMain::kOutputPage};
    for (int i = 0; i < 4; ++i) {
      const QString key = QStringLiteral("Ctrl+%1").arg(i + 1);
      QVERIFY2(items[i]->toolTip().endsWith(QStringLiteral("(%1)").arg(key)),
               qPrintable(items[i]->toolTip()));
      OptionPagesOf(*w)->setCurrentIndex(TfrmMain::kListPage);
      items[i]->setFocus(Qt::TabFocusReason);
      QCOMPARE(QApplication::focusWidget(), items[i]);
      QTest::keyClick(items[i], i % 2 ? Qt::Key_Space : Qt::Key_Return);
      QCOMPARE(OptionPagesOf(*w)->currentIndex(), pages[i]);
      OptionPagesOf(*w)->setCurrentIndex(TfrmMain::kListPage);
      QTest::keyClick(w.get(), Qt::Key_1 + i, Qt::ControlModifier);
      QCOMPARE(OptionPagesOf(*w)->currentIndex(), pages[i]);
    }

    OptionPagesOf(*w)->setCurrentIndex(TfrmMain::kListPage);
    TPictureListView* list = Named<TPictureListView>(*w, "PictureList");
    list->selectRow(1);
    SectionOf(*w, "XPBarFile")->Items().first()->setFocus(Qt::TabFocusReason);
    QSet<QString> visited;
    bool leftTheList = false;
    for (int press = 0; press < 60 && !leftTheList; ++press) {
      QWidget* at = QApplication::focusWidget();
      QVERIFY(at);
      if (qobject_cast<TTaskItem*>(at)) visited << "task pane";
      if (at == PreviewsOf(*w)->SrcEnView || at == PreviewsOf(*w)->tbPic) visited << "previews";
      if (at == Named<QPushButton>(*w, "btnProcess")) visited << "buttons";
      const bool inList = at == list;
      if (inList) visited << "list";
      QTest::keyClick(at, Qt::Key_Tab);
      if (inList) {
        leftTheList = QApplication::focusWidget() != list;
        QCOMPARE(list->currentIndex().row(), 1);
      }
    }
    QVERIFY(leftTheList);
    // On from the list to the buttons.
    for (int press = 0; press < 10 && !visited.contains("buttons"); ++press) {
      if (QApplication::focusWidget() == Named<QPushButton>(*w, "btnProcess")) visited << "buttons";
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, (QSet<QString>{"task pane", "previews", "list", "buttons"}));
    // Inside the list the arrows move; Shift+Tab leaves it backwards.
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 2);
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != list);
    QCOMPARE(list->currentIndex().row(), 2);
  }

  // Shift+F10 and the Menu key open the menu of the list and of the previews.
  void KeyboardOpensContextMenus() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Storm.jpg")}); }));
    QWidget* list = Named<TPictureListView>(*w, "PictureList");
    QWidget* view = PreviewsOf(*w)->SrcEnView;
    QVERIFY(view->focusPolicy() & Qt::TabFocus);
    for (const auto& [target, menu] :
         {std::pair{list, "pMenuList"}, std::pair{view, "pMenuView"}}) {
      for (const bool menuKey : {false, true}) {
        QMenu* expected = Named<QMenu>(*w, menu);
        QWidget* shown = nullptr;
        QTimer::singleShot(0, [&] {
          shown = QApplication::activePopupWidget();
          if (shown) shown->close();
        });
        if (menuKey) {
          // What the platform sends for the Menu key.
          QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(), QPoint());
          QApplication::sendEvent(target, &event);
        } else {
          QTest::keyClick(target, Qt::Key_F10, Qt::ShiftModifier);
        }
        QCOMPARE(shown, expected);
      }
    }
  }

  // Every tab of the Output page has an accelerator.
  void TabsHaveAccelerators() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    for (QTabBar* bar : OutputPageOf(*w)->findChildren<QTabBar*>())
      for (int i = 0; i < bar->count(); ++i)
        QVERIFY2(bar->tabText(i).contains(QRegularExpression("&[^&]")),
                 qPrintable(bar->tabText(i)));
  }

  // Every control that takes focus says what it is to a screen reader: its label's text, or a
  // name of its own. Over the main window (each option page and tab) and the dialogs.
  void EveryControlHasAnAccessibleName() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QStringList unnamed;
    const auto check = [&unnamed](QWidget* root) {
      for (QWidget* c : root->findChildren<QWidget*>()) {
        if (!c->isVisible() || !(c->focusPolicy() & Qt::TabFocus)) continue;
        // A spin box's or a combo box's own editor: the box is the control.
        if (qobject_cast<QAbstractSpinBox*>(c->parentWidget()) ||
            qobject_cast<QComboBox*>(c->parentWidget()))
          continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        if (!a || a->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed().isEmpty())
          unnamed << QStringLiteral("%1 %2 %3")
                         .arg(root->metaObject()->className(), c->metaObject()->className(),
                              c->objectName());
      }
    };
    for (int page = TfrmMain::kListPage; page <= TfrmMain::kOutputPage; ++page) {
      OptionPagesOf(*w)->setCurrentIndex(page);
      if (page != TfrmMain::kOutputPage) {
        check(w.get());
        continue;
      }
      for (QTabWidget* tabs : OutputPageOf(*w)->findChildren<QTabWidget*>())
        for (int tab = 0; tab < tabs->count(); ++tab) {
          tabs->setCurrentIndex(tab);
          check(w.get());
        }
    }
    const ProcessLog log;
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.emplace_back(new TfrmProcess);
    dialogs.emplace_back(new TfrmReplace);
    dialogs.emplace_back(new TfrmAbout(AppDirOf(*dir)));
    dialogs.emplace_back(new TFontDlg);
    dialogs.emplace_back(new TfrmLogView(log));
    dialogs.emplace_back(new TfrmCheckTargets(TargetCheck{}));
    dialogs.emplace_back(new TfrmImageEditor);
    dialogs.emplace_back(new TfrmContrast);
    dialogs.emplace_back(new TfrmSelDir);
    TfrmMain* window = w.get();
    dialogs.emplace_back(new TfrmSettings(
        SettingsManagerHost{window->AppFolder(), [window] { return window->SelectedSettings(); },
                            [](const QString&) {}, [window] { return window->Settings(); }}));
    ViewerLinks links;
    links.Paths = {Example("Storm.jpg")};
    links.SelectedRow = 0;
    links.Job = [window] { return window->PreviewJobNow(); };
    dialogs.emplace_back(new TfrmView(std::move(links)));
    for (const auto& dialog : dialogs) {
      dialog->show();
      check(dialog.get());
      dialog->hide();
    }
    unnamed.removeDuplicates();
    for (const QString& control : unnamed) qWarning("no accessible name: %s", qPrintable(control));
    QCOMPARE(unnamed, QStringList());
  }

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
    QSize first;
    {
      const auto w = OpenWindow(app);
      // The first window's size is the screen's share (FirstStartSize).
      first = FirstStartSize(w->screen()->availableGeometry().size());
      QCOMPARE(w->frameGeometry().size(), first);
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
    QCOMPARE(setup.ReadInteger("Setup", "WinWidth", 0), first.width());
    QCOMPARE(setup.ReadInteger("Setup", "WinHeight", 0), first.height());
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
    // Too narrow for the whole line: it ends in "…", whole in the tooltip.
    auto* hint = qobject_cast<TElidedLabel*>(PreviewsOf(*w)->plSourceHint);
    QVERIFY(hint);
    hint->resize(120, hint->height());
    QVERIFY2(hint->ShownText().endsWith(QChar(0x2026)), qPrintable(hint->ShownText()));
    QVERIFY(hint->text().startsWith(hint->ShownText().chopped(1)));
    QCOMPARE(hint->toolTip(), hint->text());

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
