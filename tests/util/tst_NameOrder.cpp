#include <QLocale>
#include <QtTest>
#include <algorithm>
#include <random>

#include "util/NameOrder.h"

// The order in which folders are listed: by name, numbers by their value, letter case aside.
class TestNameOrder : public QObject {
  Q_OBJECT

 private slots:
  // Pairs in the order expected; each is checked both ways round.
  void Pairs_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("numbers by value") << "p383.jpg"
                                      << "p1283.jpg";
    QTest::newRow("leading zeros") << "p0383.jpg"
                                   << "p1283.jpg";
    QTest::newRow("camera names") << "IMG_9.JPG"
                                  << "IMG_10.JPG";
    QTest::newRow("letter case aside") << "apple.jpg"
                                       << "Banana.jpg";
    QTest::newRow("alphabetical") << "Garden.jpg"
                                  << "LadyBird.jpg";
    QTest::newRow("a name before its longer form") << "photo.jpg"
                                                   << "photo2.jpg";
    QTest::newRow("accents beside their letter") << "\u00e9t\u00e9.jpg"
                                                 << "fleur.jpg";
    // Equal to the collation: by code units, capitals first.
    QTest::newRow("case alone") << "A.jpg"
                                << "a.jpg";
    QTest::newRow("zeros alone") << "p01.jpg"
                                 << "p1.jpg";
  }
  void Pairs() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(CompareNames(first, second) < 0);
    QVERIFY(CompareNames(second, first) > 0);
    QCOMPARE(CompareNames(first, first), 0);
  }

  // The user's language does not change the order.
  void SameInEveryLocale() {
    const QLocale before;
    QStringList names{"z10", "Z9", "\u00e4b", "ab", "a_1", "a1", "v2", "w1"};
    QStringList shuffled = names;
    SortNames(names);
    for (const QLocale& locale :
         {QLocale(QLocale::Swedish), QLocale(QLocale::German), QLocale::c()}) {
      QLocale::setDefault(locale);
      std::reverse(shuffled.begin(), shuffled.end());
      QStringList sorted = shuffled;
      SortNames(sorted);
      QCOMPARE(sorted, names);
    }
    QLocale::setDefault(before);
  }

  // A listing: a folder's files before those of its sub-folders, the folders' levels one after
  // the other, each folder and file by name.
  void FolderListing() {
    const QStringList expected{
        "/r/a2.jpg",     "/r/a10.jpg", "/r/B.jpg",         "/r/b9/x.jpg",    "/r/b10/c.jpg",
        "/r/b10/d1.jpg", "/r/C/y.jpg", "/r/b9/deep/z.jpg", "/r/b10/a/1.jpg", "/r/b10/a/sub/2.jpg"};
    QStringList paths = expected;
    std::mt19937 random(42);
    for (int round = 0; round < 5; ++round) {
      std::shuffle(paths.begin(), paths.end(), random);
      SortFolderListing(paths);
      QCOMPARE(paths, expected);
    }
  }
};

QTEST_MAIN(TestNameOrder)
#include "tst_NameOrder.moc"
