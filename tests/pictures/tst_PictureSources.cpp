/*
 * Tests the picture list model, the folder scan, the reporting of folders that cannot be read, and
 * which paths AddPictures turns into rows. Every test writes its fixtures into one temporary
 * folder through Touch. initTestCase fills the scan sub-folder before any test runs, and the
 * scan-filter rows depend on exactly that tree. Later tests use their own sibling folders
 * (unreadable, undecodable, add) so the scan expectations stay fixed. Some checks use POSIX calls
 * directly: geteuid to tell whether mode 000 really locks a folder, and open to create names Qt
 * cannot form.
 */
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureSources.h"
#include "util/uFunction.h"

// The picture list model, the folder scan and what AddPictures accepts.
class TestPictureSources : public QObject {
  Q_OBJECT

 private:
  // Removed with everything below it when the test object is destroyed; every fixture path starts
  // with it.
  QTemporaryDir Dir;

  // Creates any missing parent folders, then truncates and writes bytes; the default "x" keeps a
  // fixture non-empty. Returns the absolute path.
  QString Touch(const QString& relative, const QByteArray& bytes = "x") {
    const QString path = Dir.path() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write fixture");
    f.write(bytes);
    return path;
  }

 private slots:
  // The root holds upper, lower and mixed-case extensions, a .jpeg, a name without extension and a
  // text file, beside two sub-folders and a dot folder.
  void initTestCase() {
    Touch(QStringLiteral("scan/a.jpg"));
    Touch(QStringLiteral("scan/B.JPG"));
    Touch(QStringLiteral("scan/f.jpeg"));
    Touch(QStringLiteral("scan/noext"));
    Touch(QStringLiteral("scan/z.txt"));
    Touch(QStringLiteral("scan/sub1/b.jpg"));
    Touch(QStringLiteral("scan/sub1/deep/c.jpg"));
    Touch(QStringLiteral("scan/sub2/d.Jpg"));
    Touch(QStringLiteral("scan/.hidden/e.jpg"));
  }

  void ScanFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("subfolders");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("all files, root only")
        << "*.*" << false << QStringList{"a.jpg", "B.JPG", "f.jpeg", "noext", "z.txt"};
    // Matching ignores letter case, yet f.jpeg stays out because its extension differs.
    QTest::newRow("jpg in any case, not jpeg") << "*.JPG" << false << QStringList{"a.jpg", "B.JPG"};
    QTest::newRow("with sub-folders, not the dot folder")
        << "*.jpg" << true
        << QStringList{"a.jpg", "B.JPG", "sub1/b.jpg", "sub2/d.Jpg", "sub1/deep/c.jpg"};
    // Expected empty even though a.jpg is in the root.
    QTest::newRow("letters before the asterisk") << "a*.jpg" << false << QStringList{};
    // An empty filter expects only the file with no extension.
    QTest::newRow("empty filter: files without extension") << "" << false << QStringList{"noext"};
  }
  void ScanFilters() {
    QFETCH(QString, filter);
    QFETCH(bool, subfolders);
    QFETCH(QStringList, expected);
    // The trailing slash makes mid(root.size()) yield a relative path with no leading slash.
    const QString root = Dir.path() + QStringLiteral("/scan/");
    const QStringList found = ScanFolder(root, filter, subfolders);
    QStringList relative;
    for (const QString& path : found) {
      QVERIFY(path.startsWith(root));
      relative << path.mid(root.size());
    }
    // By name, breadth-first: every file of a shallower folder before any of a deeper one.
    QCOMPARE(relative, expected);
  }

  void ScanOfMissingFolderFindsNothing() {
    QVERIFY(
        ScanFolder(Dir.path() + QStringLiteral("/nowhere"), QStringLiteral("*.*"), true).isEmpty());
  }

  // A folder that cannot be listed gives nothing and is named with the system's reason, in the
  // order met: one whose path is longer than any path (which stops root too), and, for a user
  // who may not read it, one of mode 000. A drop names them among what it passes over; the
  // window's message after a scan says them after whether it found a picture.
  void ScanNamesTheFoldersItCannotRead() {
    const QString folder = Dir.path() + QStringLiteral("/unreadable");
    Touch(QStringLiteral("unreadable/a.jpg"));
    Touch(QStringLiteral("unreadable/ok/b.jpg"));
    QDir().mkpath(folder + QStringLiteral("/deep"));
    const QString tooDeep = MakeFolderTooDeep(folder + QStringLiteral("/deep"));
    // Removes the over-long tree on any exit, including the early return of a failed QVERIFY or
    // QCOMPARE.
    const auto removeDeep =
        qScopeGuard([&] { RemoveFolderTree(folder + QStringLiteral("/deep")); });
    QVERIFY(!tooDeep.isEmpty());
    QList<UnreadableFolder> expected{{tooDeep, QStringLiteral("File name too long")}};
    // For root, mode 000 does not block reading, so the locked folder is only expected for other
    // users. It is prepended because it sits one level down and is met before the deeper over-long
    // folder.
    if (::geteuid() != 0) {
      Touch(QStringLiteral("unreadable/locked/c.jpg"));
      QVERIFY(QFile::setPermissions(folder + QStringLiteral("/locked"), {}));
      expected.prepend({folder + QStringLiteral("/locked"), QStringLiteral("Permission denied")});
    }
    QList<UnreadableFolder> unreadable;
    // An empty abort callback, with the list that collects the folders it could not read.
    const QStringList found = ScanFolder(folder, QStringLiteral("*.*"), true, {}, &unreadable);
    // Restored before any QCOMPARE can return early, so the temporary folder can still be removed.
    QFile::setPermissions(folder + QStringLiteral("/locked"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Only the readable files: c.jpg inside the locked folder and nothing under the deep tree is
    // found.
    QCOMPARE(found, (QStringList{folder + QStringLiteral("/a.jpg"),
                                 folder + QStringLiteral("/ok/b.jpg")}));
    QCOMPARE(unreadable.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      QCOMPARE(unreadable[i].Path, expected[i].Path);
      QCOMPARE(unreadable[i].Reason, expected[i].Reason);
    }
    const QString deepLine =
        QStringLiteral("Cannot read the folder %1: File name too long").arg(tooDeep);
    // In both the root and the non-root case the over-long folder is the last entry.
    QCOMPARE(UnreadableFolderText(unreadable.last()), deepLine);

    // Not searched, not named.
    unreadable.clear();
    // Without sub-folders the scan never enters the bad folders, so nothing is reported.
    ScanFolder(folder, QStringLiteral("*.*"), false, {}, &unreadable);
    QVERIFY(unreadable.isEmpty());
    // The folder itself.
    ScanFolder(tooDeep, QStringLiteral("*.*"), true, {}, &unreadable);
    // The list was empty before this call, so exactly one entry means the start folder itself is
    // reported.
    QCOMPARE(unreadable.size(), 1);

    // Filtered to the over-long path, because for non-root users the locked folder is also among
    // the passed-over lines.
    QCOMPARE(ExpandDrop({folder}, QStringLiteral("*.*"), true).PassedOver.filter(tooDeep),
             QStringList{deepLine});

    // With the fourth argument false, a notice of one line is that line alone. With it true and no
    // lines, the notice is the no-pictures sentence plus a full stop. False with no lines gives an
    // empty notice.
    QCOMPARE(ScanNoticeText(folder, QStringLiteral("*.*"), true, false, {deepLine}), deepLine);
    QCOMPARE(ScanNoticeText(folder, QStringLiteral("*.png"), false, true, {}),
             NoPicturesText(folder, QStringLiteral("*.png"), false) + QLatin1Char('.'));
    QCOMPARE(ScanNoticeText(folder, QStringLiteral("*.*"), true, false, {}), QString());
    // Of 14 lines, the first 12 are shown, then "... and 2 more" for the remaining 14 - 12 = 2.
    const QStringList many(14, deepLine);
    QCOMPARE(ScanNoticeText(folder, QStringLiteral("*.png"), true, true, many),
             NoPicturesText(folder, QStringLiteral("*.png"), true) + QStringLiteral(".\n\n") +
                 many.mid(0, 12).join(QLatin1Char('\n')) + QStringLiteral("\n... and 2 more"));
  }

  // A file whose name holds bytes that are not valid UTF-8: the system's listing has it, Qt's
  // leaves it out. The scan lists it (U+FFFD for the bytes) so that it is not passed over in
  // silence; no file answers to that path, so AddPictures cannot take it, and
  // IsMissingPicture tells it apart from what AddPictures rightly turns away.
  void ScanListsNamesTheSystemCannotRepresent() {
    const QString folder = Dir.path() + QStringLiteral("/undecodable/");
    Touch(QStringLiteral("undecodable/good.jpg"));
    Touch(QStringLiteral("undecodable/notes.txt"));
    // Raw byte names are created through POSIX open, since a QString path cannot carry the invalid
    // bytes.
    for (const QByteArray& name : {QByteArray("bad\xff.jpg"), QByteArray("bad\xfe.txt")}) {
      const int fd =
          ::open((QFile::encodeName(folder) + name).constData(), O_CREAT | O_WRONLY, 0644);
      QVERIFY(fd >= 0);
      ::close(fd);
    }
    const QStringList jpegs = ScanFolder(folder, QStringLiteral("*.jpg"), false);
    // The undecodable name sorts before good.jpg and carries U+FFFD where its bytes were.
    QCOMPARE(jpegs, (QStringList{folder + QStringLiteral("bad\uFFFD.jpg"),
                                 folder + QStringLiteral("good.jpg")}));
    // With "*.*" all four files are listed, both undecodable names included.
    QCOMPARE(ScanFolder(folder, QStringLiteral("*.*"), false).size(), 4);
    PictureListModel list;
    // Only good.jpg becomes a row, because no file answers to the U+FFFD path.
    QCOMPARE(AddPictures(list, jpegs), 1);
    QVERIFY(IsMissingPicture(jpegs[0]));
    QVERIFY(!IsMissingPicture(jpegs[1]));
    // True for the undecodable .jpg and for a .jpg that does not exist; false for a real picture,
    // a .txt name and a folder.
    QVERIFY(IsMissingPicture(folder + QStringLiteral("gone.jpg")));
    QVERIFY(!IsMissingPicture(folder + QStringLiteral("bad\uFFFD.txt")));
    QVERIFY(!IsMissingPicture(folder));
  }

  void AddPicturesAcceptsOnlyNewReadableFiles() {
    const QString fake = Touch(QStringLiteral("add/not-a-picture.jpg"), "plain text");
    const QString unknown = Touch(QStringLiteral("add/notes.xyz"));
    const QString garden = ExamplePhoto(QStringLiteral("Garden.jpg"));
    PictureListModel list;
    QStringList labels;
    QList<int> percents;
    AddPicturesHooks hooks;
    hooks.Progress = [&](int percent, const QString& label) {
      percents << percent;
      labels << label;
    };
    // Six paths: a photo, a folder, an unknown type, the same photo again, a text file named .jpg,
    // and a missing file. Only the photo and the fake .jpg become rows.
    const int added = AddPictures(list,
                                  {garden, Dir.path() + QStringLiteral("/add"), unknown, garden,
                                   fake, Dir.path() + QStringLiteral("/missing.jpg")},
                                  hooks);
    QCOMPARE(added, 2);
    QCOMPARE(list.Paths(), (QStringList{garden, fake}));
    QCOMPARE(labels.first(), QStringLiteral("Loading pictures. Please wait..."));
    QCOMPARE(labels.last(), QStringLiteral("Loading pictures. Please wait... [5 / 6]"));
    // 66 and "[5 / 6]" fit the fifth path, index 4: 400 / 6 rounds down to 66.
    QCOMPARE(percents, (QList<int>{0, 0, 66}));

    // A path differing only in letter case is another row.
    QVERIFY(list.IsInList(garden));
    QVERIFY(!list.IsInList(garden.toUpper()));

    // The text file is listed with what the reader reports: nothing, and no zeros for its
    // dimensions and resolution.
    QCOMPARE(list.Entry(1).Text(PictureEntry::Dimensions), QString());
    QCOMPARE(list.Entry(1).Text(PictureEntry::Dpi), QString());
    QCOMPARE(list.Entry(1).Text(PictureEntry::Colors), QStringLiteral("Unknown"));
    QCOMPARE(list.Entry(1).Text(PictureEntry::FileSize), QStringLiteral("0.0k"));
  }

  void AbortKeepsRowsAddedSoFar() {
    PictureListModel list;
    AddPicturesHooks hooks;
    int asked = 0;
    // Returns true from the third call on, and the count of 2 shows that rows added before the
    // abort are kept.
    hooks.AbortRequested = [&] { return ++asked > 2; };
    AddPictures(
        list,
        {ExamplePhoto(QStringLiteral("Garden.jpg")), ExamplePhoto(QStringLiteral("Storm.jpg")),
         ExamplePhoto(QStringLiteral("LadyBird.jpg"))},
        hooks);
    QCOMPARE(list.Count(), 2);
  }

  void RowTextsOfAJpeg() {
    const QString path = ExamplePhoto(QStringLiteral("Storm.jpg"));
    const HeaderFacts facts = ReadHeaderFacts(path);
    // The test is skipped rather than failed when no JPEG reader gave facts.
    if (facts.FileType == 0) QSKIP("the JPEG reader is not in this build");
    PictureListModel list;
    list.AddPictureRow(path, facts);
    QCOMPARE(list.columnCount(), 6);
    QCOMPARE(list.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Dimensions(px)"));
    const auto text = [&](int column) { return list.data(list.index(0, column)).toString(); };
    QCOMPARE(text(0), path);
    QVERIFY(!text(1).isEmpty());
    QCOMPARE(text(2), QStringLiteral("%1 x %2").arg(facts.Width).arg(facts.Height));
    // The colour text expected for this photo.
    QCOMPARE(text(3), QStringLiteral("16 M"));
    QCOMPARE(text(4), FileSizeText(QFileInfo(path).size()));
    QCOMPARE(text(5), QString::number(facts.DpiX));
    // The dimensions column is right-aligned.
    QVERIFY(list.data(list.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignRight);
  }

  void RemoveRowsKeepsOrder() {
    PictureListModel list;
    for (int i = 0; i < 5; ++i) list.AddPictureRow(QStringLiteral("/p/%1.jpg").arg(i), {});
    // Each index applies to the list left by the previous removal: 0,1,2,3,4 loses 3, then index 1
    // (item 1), then index 0, leaving 2 and 4.
    QVERIFY(list.removeRows(3, 1));
    QVERIFY(list.removeRows(1, 1));
    QVERIFY(list.removeRows(0, 1));
    QCOMPARE(list.Paths(), (QStringList{"/p/2.jpg", "/p/4.jpg"}));
    list.Clear();
    QCOMPARE(list.rowCount(), 0);
  }
};

// Runs without a window system; no widget is created.
QTEST_GUILESS_MAIN(TestPictureSources)
#include "tst_PictureSources.moc"
