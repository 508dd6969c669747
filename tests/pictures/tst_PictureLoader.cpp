#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "pictures/PictureListModel.h"
#include "pictures/PictureLoader.h"
#include "pictures/PictureSources.h"

// The loader that reads headers off the window thread: it gives the rows the one-path loop
// gives, in order, each once; an abort delivers nothing more. And the list's path index and
// ranged removal that large loads rely on.
class TestPictureLoader : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir Dir;
  QStringList Pictures;  // 450 small BMP files, more than two batches

  QString Put(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.path() + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!WriteFile(path, bytes)) qFatal("cannot write fixture");
    return path;
  }

  // Runs a load to its end on list; returns whether it was aborted.
  static bool RunToEnd(PictureLoader& loader, PictureListModel& list) {
    QObject::connect(
        &loader, &PictureLoader::Loaded, &list,
        [&list](const std::vector<LoadedPicture>& batch) { AppendLoadedPictures(list, batch); });
    QSignalSpy finished(&loader, &PictureLoader::Finished);
    if (!finished.wait(30000)) qFatal("load did not end");
    return finished.first().first().toBool();
  }

 private slots:
  void initTestCase() {
    const QByteArray bmp = EncodePicture(SolidPicture(4, 4, Qt::blue), QStringLiteral(".bmp"));
    for (int i = 0; i < 450; ++i) Pictures.append(Put(QStringLiteral("p/%1.bmp").arg(i), bmp));
  }

  // The same rows as AddPictures: folders, repeats, unreadable types and missing files are
  // skipped, the rest kept in order with the same texts.
  void SameRowsAsTheOnePathLoop() {
    const QString text = Put("notes.txt", "text");
    const QString fake = Put("fake.jpg", "not a picture");
    QStringList paths = Pictures;
    paths.insert(3, Pictures[1]);
    paths.insert(10, Dir.path() + "/p");
    paths.insert(20, text);
    paths.insert(30, fake);
    paths.insert(40, Dir.path() + "/missing.bmp");
    paths.append(Pictures[0]);

    PictureListModel expected;
    AddPictures(expected, paths);

    PictureListModel list;
    list.AddPictureRow(Pictures[5], ReadHeaderFacts(Pictures[5]));  // listed before the load
    expected.removeRows(expected.Paths().indexOf(Pictures[5]), 1);
    PictureLoader loader;
    QSignalSpy listed(&loader, &PictureLoader::Listed);
    loader.Start(paths);
    QVERIFY(!RunToEnd(loader, list));
    QCOMPARE(listed.first().first().toInt(), int(paths.size()));
    QStringList got = list.Paths();
    QCOMPARE(got.takeFirst(), Pictures[5]);
    QCOMPARE(got, expected.Paths());
    for (int row = 1; row < list.Count(); ++row)
      for (int c = 0; c < PictureEntry::ColumnCount; ++c)
        QCOMPARE(list.Entry(row).Text(c), expected.Entry(row - 1).Text(c));
  }

  void ScanThenLoad() {
    PictureListModel list;
    PictureLoader loader;
    QSignalSpy listed(&loader, &PictureLoader::Listed);
    loader.StartScan(Dir.path() + "/p", "*.BMP", false);
    QVERIFY(!RunToEnd(loader, list));
    QCOMPARE(listed.first().first().toInt(), 450);
    QCOMPARE(list.Count(), 450);
  }

  void AbortDeliversNothingMore() {
    PictureListModel list;
    PictureLoader loader;
    int batches = 0;
    connect(&loader, &PictureLoader::Loaded, this, [&](const std::vector<LoadedPicture>& b) {
      ++batches;
      AppendLoadedPictures(list, b);
      loader.Abort();
    });
    QSignalSpy finished(&loader, &PictureLoader::Finished);
    loader.Start(Pictures);
    QVERIFY(finished.wait(30000));
    QVERIFY(finished.first().first().toBool());
    QCOMPARE(batches, 1);
    QVERIFY(list.Count() > 0 && list.Count() < Pictures.size());
    // The rows kept are the first paths, in order.
    QCOMPARE(list.Paths(), Pictures.mid(0, list.Count()));
  }

  void DestroyingARunningLoaderStopsIt() {
    auto loader = std::make_unique<PictureLoader>();
    loader->StartScan(Dir.path(), "*.*", true);
    loader.reset();  // waits for the worker, which stops at the next entry
  }

  void ScanStopsWhenAsked() {
    int asked = 0;
    const QStringList found =
        ScanFolder(Dir.path() + "/p", "*.*", false, [&] { return ++asked > 10; });
    QCOMPARE(found.size(), 10);
  }

  void LoadingTexts() {
    QCOMPARE(LoadingPercent(2, 3), 66);
    QCOMPARE(LoadingPercent(0, 1), 0);
    QCOMPARE(LoadingLabel(2, 3), QStringLiteral("Loading pictures. Please wait... [3 / 3]"));
  }

  void PathIndexFollowsRemovals() {
    PictureListModel list;
    std::vector<PictureEntry> rows;
    for (int i = 0; i < 6; ++i) rows.push_back(MakePictureEntry(Pictures[i], {}));
    list.AppendEntries(rows);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    list.RemoveRowsAt({5, 0, 1, 3, 1});
    QCOMPARE(removed.count(), 3);  // rows 5, 3 and 0-1: one removal per run
    QCOMPARE(list.Paths(), QStringList({Pictures[2], Pictures[4]}));
    QVERIFY(!list.IsInList(Pictures[0]));
    QVERIFY(list.IsInList(Pictures[4]));
    list.Clear();
    QVERIFY(!list.IsInList(Pictures[4]));
    // A path differing only in letter case is another path.
    list.AddPictureRow(Pictures[0], {});
    QVERIFY(!list.IsInList(Pictures[0].toUpper()));
  }
};

QTEST_MAIN(TestPictureLoader)
#include "tst_PictureLoader.moc"
