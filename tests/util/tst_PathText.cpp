/*
 * Table-driven Qt tests for the path text helpers: each _data slot lists rows, and its matching
 * slot fetches the path and compares every helper's result with the row's expected column through
 * QTEST. Rows are built from PathSeparator(), so they hold whatever separator it returns.
 */
#include <QtTest>

#include "util/PathText.h"

// Path texts as the program builds them.
class TestPathText : public QObject {
  Q_OBJECT

 private slots:
  void WithTrailingBackslash_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QString sep = PathSeparator();
    // An empty path becomes the separator alone, and a path already ending in it comes back
    // unchanged, so the separator is never doubled.
    QTest::newRow("empty is the root") << "" << sep;
    QTest::newRow("appended") << "/a/b"
                              << "/a/b" + sep;
    QTest::newRow("kept") << "/a/b" + sep << "/a/b" + sep;
  }
  void WithTrailingBackslash() {
    QFETCH(QString, path);
    // The leading :: reaches the free function, which the slot of the same name would otherwise
    // hide.
    QTEST(::WithTrailingBackslash(path), "expected");
  }

  void PartsOfAPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("extension");
    QTest::newRow("full path") << "/a/b/photo.JPG"
                               << "photo.JPG"
                               << "/a/b/"
                               << ".JPG";
    // Only the name's last dot counts: "x.tar.gz" gives ".gz", a dot in a folder gives none, and
    // the folder keeps its final slash.
    QTest::newRow("several dots") << "/a/b.c/x.tar.gz"
                                  << "x.tar.gz"
                                  << "/a/b.c/"
                                  << ".gz";
    QTest::newRow("no extension, dot in the folder") << "/a.b/name"
                                                     << "name"
                                                     << "/a.b/"
                                                     << "";
    QTest::newRow("name alone") << "photo.png"
                                << "photo.png"
                                << ""
                                << ".png";
    QTest::newRow("folder alone") << "/a/b/"
                                  << ""
                                  << "/a/b/"
                                  << "";
  }
  void PartsOfAPath() {
    QFETCH(QString, path);
    QTEST(FileNameOf(path), "name");
    QTEST(FolderOf(path), "folder");
    QTEST(ExtensionOf(path), "extension");
  }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "tst_PathText.moc"
