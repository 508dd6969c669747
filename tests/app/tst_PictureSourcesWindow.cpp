#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeView>
#include <QUrl>
#include <thread>

#include "AppTestSupport.h"
#include "app/window/SingleInstance.h"
#include "app/window/uAbout.h"
#include "imaging/PictureIO.h"
#include "pictures/ui/OpenPicturesDialog.h"
#include "pictures/ui/PictureListView.h"
#include "pictures/ui/uLoading.h"
#include "pictures/ui/uSelectDirectory.h"
#include "util/PathText.h"
#include "util/ui/GradientProgressBar.h"

// The three sources of the picture list in the window (file dialog, folder scan, drop), the
// loading dialog with Abort, the second start handing its files over, and the about box.
class TestPictureSourcesWindow : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Pictures;
  QString Tree;  // a folder tree of pictures, text files and a dot folder
  QString Many;  // many small pictures, for Abort
  int ManyCount = 3000;

  QString Put(const QString& relative, const QByteArray& bytes) {
    const QString path = Pictures.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!WriteFile(path, bytes)) qFatal("cannot write fixture");
    return QDir::toNativeSeparators(path);
  }

  QString InTree(const QString& relative) {
    return QDir::toNativeSeparators(Tree + QLatin1Char('/') + relative);
  }

 private slots:
  void initTestCase() {
    const QByteArray jpeg = ReadAll(Example("Storm.jpg"));
    const QByteArray bmp = EncodePicture(SolidPicture(8, 8, Qt::red), QStringLiteral(".bmp"));
    Tree = Pictures.path() + "/tree";
    Put("tree/a.jpg", jpeg);
    Put("tree/B.JPG", jpeg);
    Put("tree/c.jpeg", jpeg);
    Put("tree/notes.txt", "just text");
    Put("tree/fake.jpg", "not a picture at all");
    Put("tree/sub/d.jpg", jpeg);
    Put("tree/sub/e.bmp", bmp);
    Put("tree/.cache/f.jpg", jpeg);
    Many = Pictures.path() + "/many";
    for (int i = 0; i < ManyCount; ++i)
      Put(QStringLiteral("many/p%1.bmp").arg(i, 5, 10, QLatin1Char('0')), bmp);
  }

  // A folder scan with a filter (any letter case, not .jpeg) and sub-folders (after the root's
  // files, never a dot folder), by name; it replaces the rows that were there. One that finds
  // nothing leaves them, and the folder they come from, and says so.
  void FolderScan_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("jpg, root only")
        << "*.JPG" << false << QStringList{"a.jpg", "B.JPG", "fake.jpg"};
    QTest::newRow("all with sub-folders")
        << "*.*" << true
        << QStringList{"a.jpg", "B.JPG", "c.jpeg", "fake.jpg", "sub/d.jpg", "sub/e.bmp"};
    QTest::newRow("nothing found") << "*.png" << true << QStringList{};
  }
  void FolderScan() {
    QFETCH(QString, filter);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Garden.jpg")}); }));
    QVERIFY(AddAndWait(*w, [&] { w->AddFolder(Tree, filter, subfolders); }));
    QStringList names;
    for (const QString& p : ListPaths(*w))
      names.append(QDir::fromNativeSeparators(p).mid(Tree.size() + 1));
    const QString chosen = WithTrailingBackslash(QDir::toNativeSeparators(Tree));
    QCOMPARE(InitDirOf(*w), chosen);
    if (expected.isEmpty()) {
      QCOMPARE(ListPaths(*w), QStringList({Example("Garden.jpg")}));
      QCOMPARE(w->CurrentPicturePath(), Example("Garden.jpg"));
      QVERIFY(w->SourceFolderPath().isEmpty());
      QCOMPARE(TakeNotice(*w), QStringLiteral("No pictures matching %1 in %2, or in its "
                                              "sub-folders.")
                                   .arg(filter, QDir::toNativeSeparators(Tree)));
      return;
    }
    QCOMPARE(names, expected);
    QCOMPARE(w->SourceFolderPath(), chosen);
    QVERIFY(TakeNotice(*w).isEmpty());
    QCOMPARE(w->CurrentPicturePath(), ListPaths(*w).first());
  }

  // A folder's pictures are listed by name as file managers show them, whatever order the file
  // system keeps them in: numbers by their value, letter case aside, each folder's files before
  // its sub-folders', the sub-folders by name too. A dropped folder is listed the same way.
  void FolderScanListsByName() {
    const QByteArray bmp = EncodePicture(SolidPicture(8, 8, Qt::red), QStringLiteral(".bmp"));
    // Made in an order that is not the names' (nor its reverse).
    for (const char* name :
         {"named/p1283.bmp", "named/Zebra.bmp", "named/sub10/x.bmp", "named/p0099.bmp",
          "named/apple.bmp", "named/sub9/y.bmp", "named/p383.bmp", "named/Sub9b/w.bmp"})
      Put(QLatin1String(name), bmp);
    const QString folder = Pictures.path() + "/named";
    const QStringList expected{"apple.bmp", "p0099.bmp",  "p383.bmp",    "p1283.bmp",
                               "Zebra.bmp", "sub9/y.bmp", "Sub9b/w.bmp", "sub10/x.bmp"};
    const auto names = [&folder](const QStringList& paths) {
      QStringList relative;
      for (const QString& p : paths)
        relative << QDir::fromNativeSeparators(p).mid(folder.size() + 1);
      return relative;
    };
    const auto dir = MakeAppDir();
    {
      const auto w = OpenWindow(AppDirOf(*dir));
      QVERIFY(AddAndWait(*w, [&] { w->AddFolder(folder, "*.*", true); }));
      QCOMPARE(names(ListPaths(*w)), expected);
    }
    const auto w = OpenWindow(AppDirOf(*dir));
    w->SetFolderChoice("*.bmp", true);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({folder}); }));
    QCOMPARE(names(ListPaths(*w)), expected);
  }

  // A folder of the scan that cannot be read (here one whose path is longer than any path,
  // which stops root too) is named in the scan's message; the pictures of the others are added.
  void FolderScanNamesWhatItCouldNotRead() {
    QTemporaryDir scanned;
    QVERIFY(QFile::copy(Example("Storm.jpg"), scanned.filePath("a.jpg")));
    QDir().mkpath(scanned.filePath("deep"));
    const QString tooDeep = MakeFolderTooDeep(scanned.filePath("deep"));
    const auto removeDeep = qScopeGuard([&] { RemoveFolderTree(scanned.filePath("deep")); });
    QVERIFY(!tooDeep.isEmpty());
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->AddFolder(scanned.path(), QStringLiteral("*.*"), true); }));
    QCOMPARE(ListPaths(*w), QStringList{QDir::toNativeSeparators(scanned.filePath("a.jpg"))});
    QCOMPARE(TakeNotice(*w), QStringLiteral("Cannot read the folder %1: File name too long")
                                 .arg(QDir::toNativeSeparators(tooDeep)));
  }

  // A drop adds its files and the pictures of its folders that the folder scan's filter passes
  // (with their sub-folders when chosen), after the rows already there; paths already listed
  // are passed over quietly; what gives no row is named in one message. A file with a readable
  // extension but no readable header is listed as "Unknown".
  void DropAddsFilesAndFolders() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Example("Garden.jpg")}); }));
    const QStringList dropped = {InTree("a.jpg"),     InTree("sub"),      InTree("a.jpg"),
                                 InTree("notes.txt"), InTree("fake.jpg"), InTree("missing.jpg")};
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles(dropped); }));
    QStringList paths = ListPaths(*w);
    QCOMPARE(paths.size(), 5);
    QCOMPARE(paths.mid(0, 2), QStringList({Example("Garden.jpg"), InTree("a.jpg")}));
    QStringList fromSub = paths.mid(2, 2);  // in the file system's order
    fromSub.sort();
    QCOMPARE(fromSub, QStringList({InTree("sub/d.jpg"), InTree("sub/e.bmp")}));
    QCOMPARE(paths[4], InTree("fake.jpg"));
    const PictureEntry& fake = ListModelOf(*w).Entry(4);
    QCOMPARE(fake.Text(PictureEntry::FileType), QStringLiteral("Unknown"));
    QCOMPARE(fake.Text(PictureEntry::Colors), QStringLiteral("Unknown"));
    const QString notice = TakeNotice(*w);
    QVERIFY2(notice.contains(InTree("notes.txt") + ": ") &&
                 notice.contains(InTree("missing.jpg") + ": the file is not there") &&
                 !notice.contains(InTree("sub")),
             qPrintable(notice));
    // The first row is selected after rows were added; a drop changes neither folder member.
    QCOMPARE(w->CurrentPicturePath(), Example("Garden.jpg"));
    QVERIFY(w->SourceFolderPath().isEmpty());

    // A folder with no picture that the filter passes is named; sub-folders count when chosen.
    w->SetFolderChoice(QStringLiteral("*.bmp"), false);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Tree}); }));
    QCOMPARE(ListModelOf(*w).Count(), 5);
    QCOMPARE(TakeNotice(*w),
             QStringLiteral("This was not added to the list:\n\nNo pictures matching *.bmp in %1")
                 .arg(QDir::toNativeSeparators(Tree)));
    w->SetFolderChoice(QStringLiteral("*.bmp"), true);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Tree}); }));
    QVERIFY(TakeNotice(*w).isEmpty());  // sub/e.bmp is listed already
  }

  // A single folder dropped on an empty list becomes the folder whose sub-folders the run
  // mirrors, as a folder scan makes it.
  void DroppedFolderOnAnEmptyListIsTheSourceFolder() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    w->SetFolderChoice(QStringLiteral("*.*"), true);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({Tree}); }));
    QCOMPARE(ListModelOf(*w).Count(), 6);  // a.jpg B.JPG c.jpeg fake.jpg sub/d.jpg sub/e.bmp
    QCOMPARE(w->SourceFolderPath(), WithTrailingBackslash(QDir::toNativeSeparators(Tree)));
    QCOMPARE(InitDirOf(*w), w->SourceFolderPath());
  }

  // A real drop on the area right of the task pane: a folder and a picture of it add the
  // folder's pictures, each once.
  void DropEventOfAFolderAndAFile() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(Tree + "/sub"), QUrl::fromLocalFile(Tree + "/sub/e.bmp")});
    const QPoint at = Named<QWidget>(*w, "plMain")->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Named<QWidget>(*w, "plMain"), &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QVERIFY(AddAndWait(*w, [&] { QApplication::sendEvent(Named<QWidget>(*w, "plMain"), &drop); }));
    QStringList paths = ListPaths(*w);
    paths.sort();
    QCOMPARE(paths, QStringList({InTree("sub/d.jpg"), InTree("sub/e.bmp")}));
  }

  // The loading dialog shows the counter of the last accepted path: three files of which the
  // last is accepted end at [3 / 3] and 66 percent.
  void LoadingCounter() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TfrmLoading loading;
    w->SetLoadingDialog(&loading);
    QVERIFY(AddAndWait(*w, [&] { w->DropFiles({InTree("a.jpg")}); }));
    QCOMPARE(loading.lbStat()->text(), QStringLiteral("Loading pictures. Please wait... [1 / 1]"));
    QCOMPARE(loading.ProgBar()->Position(), 0);
    QVERIFY(AddAndWait(*w, [&] {
      w->DropFiles({InTree("a.jpg"), InTree("sub/d.jpg"), InTree("B.JPG")});
    }));
    QCOMPARE(loading.lbStat()->text(), QStringLiteral("Loading pictures. Please wait... [3 / 3]"));
    QCOMPARE(loading.ProgBar()->Position(), 66);
    QCOMPARE(loading.ProgBar()->CaptionText(), QStringLiteral("Progress...[66%]"));
    QVERIFY(loading.isHidden());
  }

  // Abort during a long load keeps the rows added so far; the first row is then selected as
  // after a complete load. The window answers throughout: the abort is a click.
  void AbortKeepsTheRowsAddedSoFar() {
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    TfrmLoading loading;
    w->SetLoadingDialog(&loading);
    QObject::connect(&ListModelOf(*w), &QAbstractItemModel::rowsInserted, &loading, [&loading] {
      if (loading.isVisible() && !loading.AbortLoad)
        QTest::mouseClick(loading.btnAbort(), Qt::LeftButton);
    });
    QVERIFY(AddAndWait(*w, [&] { w->AddFolder(Many, "*.*", false); }));
    const int rows = ListModelOf(*w).Count();
    QVERIFY2(rows > 0 && rows < ManyCount, qPrintable(QString::number(rows)));
    QVERIFY(loading.isHidden());
    QCOMPARE(PictureListOf(*w)->SelectedRows(), QList<int>({0}));
    QCOMPARE(w->CurrentPicturePath(), ListPaths(*w).first());
    QCOMPARE(StatusLineOf(*w)->text(), QStringLiteral("The pictures totaled %1.").arg(rows));
  }

  void OpenFilesDialog() {
    const QStringList filters = TOpenPicDlg::NameFilters(TOpenPicDlg::kFilter);
    QCOMPARE(filters.size(), 23);
    QVERIFY(filters[0].startsWith("Common Graphic Files (*.[tT][iI][fF] "));
    QCOMPARE(filters[1], QStringLiteral("All Files (*)"));
    QCOMPARE(filters[3], QStringLiteral("CompuServe Bitmap (GIF) (*.[gG][iI][fF])"));
    QCOMPARE(filters[18], QStringLiteral("HEIF Image (HEIC;HEIF;HIF) (*.[hH][eE][iI][cC] "
                                         "*.[hH][eE][iI][fF] *.[hH][iI][fF])"));
    QVERIFY(filters[0].contains(QStringLiteral("*.[wW][eE][bB][pP]")));

    // Through the dialog: it starts in InitDir and adds the chosen files.
    const auto dir = MakeAppDir();
    const auto w = OpenWindow(AppDirOf(*dir));
    ChangeOptions(*w, [&](JobSettings& s) {
      s.SetText(JobField::InitDir, QDir::toNativeSeparators(Tree + "/sub/"));
    });
    QString startedIn;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TOpenPicDlg*>(QApplication::activeModalWidget());
      if (!dialog) return;
      startedIn = dialog->directory().absolutePath();
      dialog->selectFile(Tree + "/sub/d.jpg");
      QMetaObject::invokeMethod(dialog, "accept");
    });
    QVERIFY(AddAndWait(*w, [&] { ActionOf(*w, "ActOpenFiles")->trigger(); }));
    QCOMPARE(startedIn, Tree + "/sub");
    QCOMPARE(ListPaths(*w), QStringList({InTree("sub/d.jpg")}));
    QCOMPARE(w->SourceFolderPath(), QDir::toNativeSeparators(Tree + "/sub/"));
  }

  void OpenFilesPreviewPane() {
    TOpenPicDlg dialog;
    QSignalSpy shown(&dialog, &TOpenPicDlg::PreviewShown);
    emit dialog.currentChanged(Tree + "/a.jpg");
    QVERIFY(shown.wait(10000));
    QVERIFY(!dialog.PreviewPane()->pixmap().isNull());
  }

  void FolderDialog() {
    TfrmSelDir dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Directory"));
    QCOMPARE(dialog.cbFilterType()->count(), 21);
    QCOMPARE(dialog.Filter(), QStringLiteral("*.*"));
    QVERIFY(!dialog.IncludeSubfolders());
    QVERIFY(!TfrmSelDir::Volumes().isEmpty());
    QCOMPARE(TfrmSelDir::Volumes().first(), QDir::toNativeSeparators(QDir::rootPath()));
    dialog.show();
    dialog.SetFolder(Tree + "/sub");
    QCOMPARE(dialog.Folder(), QDir::toNativeSeparators(Tree + "/sub"));
    // Once the tree has listed the folders on the way, the chosen one is in view.
    QTRY_VERIFY(dialog.TreeViewMain()->viewport()->rect().contains(
        dialog.TreeViewMain()->visualRect(dialog.TreeViewMain()->currentIndex()).center()));
    QCOMPARE(dialog.Folder(), QDir::toNativeSeparators(Tree + "/sub"));
    // The path field shows the chosen folder, and the tree has room for twenty rows at least.
    QCOMPARE(dialog.edtFolder()->text(), QDir::toNativeSeparators(Tree + "/sub"));
    QTreeView* tree = dialog.TreeViewMain();
    const int row = tree->visualRect(tree->currentIndex()).height();
    QVERIFY(row > 0);
    QVERIFY2(tree->viewport()->height() >= 20 * row,
             qPrintable(QStringLiteral("%1 / %2").arg(tree->viewport()->height()).arg(row)));
    // A folder that is gone gives its nearest existing parent.
    dialog.SetFolder(Tree + "/gone/deeper");
    QCOMPARE(dialog.Folder(), QDir::toNativeSeparators(Tree));
    // A path typed (or pasted) into the field is the folder chosen.
    dialog.edtFolder()->setFocus();
    dialog.edtFolder()->selectAll();
    QTest::keyClicks(dialog.edtFolder(), QDir::toNativeSeparators(Tree + "/sub"));
    QCOMPARE(dialog.Folder(), QDir::toNativeSeparators(Tree + "/sub"));
    // The opener's filter and sub-folder choice.
    dialog.SetFilter(QStringLiteral("*.png"));
    dialog.SetIncludeSubfolders(true);
    QCOMPARE(dialog.Filter(), QStringLiteral("*.png"));
    QVERIFY(dialog.IncludeSubfolders());
  }

  // A second start hands its files to the running copy, whose window adds them as a drop.
  void SecondStartHandsItsFilesOver() {
    const QString name = QStringLiteral("QuillomarTest-%1").arg(QCoreApplication::applicationPid());
    TSingleInstance first(name);
    QVERIFY(first.Listen());
    QSignalSpy received(&first, &TSingleInstance::FilesReceived);
    bool taken = false;
    std::thread second([&] {
      TSingleInstance later(name);
      taken = later.SendToRunning({InTree("a.jpg"), InTree("sub/d.jpg")}, 10000);
    });
    QVERIFY(received.wait(10000));
    second.join();
    QVERIFY(taken);
    QCOMPARE(received.first().first().toStringList(),
             QStringList({InTree("a.jpg"), InTree("sub/d.jpg")}));
    // Without a running copy, nothing takes the files.
    TSingleInstance alone(name + "-none");
    QVERIFY(!alone.SendToRunning({}, 500));
  }

  void AboutBox() {
    const auto dir = MakeAppDir();
    {
      TfrmAbout about(AppDirOf(*dir));
      QCOMPARE(about.windowTitle(), QStringLiteral("About"));
      QCOMPARE(about.size(), QSize(417, 252));
      QCOMPARE(about.LabelVer()->text(), QStringLiteral("2.9.7"));
      QVERIFY(about.ImageLeft()->pixmap().isNull());  // no Logo.bmp
    }
    QVERIFY(QFile::copy(SourceDir() + "/data/Logo.bmp", AppDirOf(*dir) + "Logo.bmp"));
    TfrmAbout about(AppDirOf(*dir));
    QCOMPARE(about.ImageLeft()->pixmap().size(), QSize(417, 48));
  }
};

QTEST_MAIN(TestPictureSourcesWindow)
#include "tst_PictureSourcesWindow.moc"
