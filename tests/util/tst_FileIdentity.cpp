/*
 * Checks IsSameFile against a temporary folder that initTestCase fills once before the data-driven
 * slot runs. The folder holds a folder with a sub-folder, a second folder, a symbolic link to the
 * first, a file, a byte-identical copy and a hard link to the file. Each row names two paths under
 * the temporary folder, or relative to the current directory when marked with "@", and the
 * expected verdict. Spellings switches the current directory to the temporary folder for the one
 * call and restores it before comparing. unistd.h supplies ::link for the hard link.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "util/FileIdentity.h"

// One folder or file under every spelling; different ones never taken for the same.
class TestFileIdentity : public QObject {
  Q_OBJECT

 private:
  // The folder is created with the test object and removed with it, so every slot sees the same
  // tree.
  QTemporaryDir Dir;

 private slots:
  void initTestCase() {
    QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("src/sub")));
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("other")));
    // QFile::link makes a symbolic link, "link", pointing at "src".
    QVERIFY(QFile::link(Dir.filePath(QStringLiteral("src")), Dir.filePath(QStringLiteral("link"))));
    QVERIFY(WriteFile(Dir.filePath(QStringLiteral("src/a.jpg")), "a"));
    // The copy has the same content as a.jpg but is a separate file, so it must not count as the
    // same.
    QVERIFY(WriteFile(Dir.filePath(QStringLiteral("src/copy.jpg")), "a"));
    // POSIX link() returns 0 on success and makes hard.jpg a second name for a.jpg.
    QVERIFY(::link(QFile::encodeName(Dir.filePath(QStringLiteral("src/a.jpg"))).constData(),
                   QFile::encodeName(Dir.filePath(QStringLiteral("hard.jpg"))).constData()) == 0);
  }

  void Spellings_data() {
    QTest::addColumn<QString>("a");  // below the temporary folder, or relative to it after "@"
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("with and without the separator") << "src"
                                                    << "src/" << true;
    QTest::newRow("..") << "src"
                        << "src/../src" << true;
    QTest::newRow(".") << "src"
                       << "src/./" << true;
    QTest::newRow("doubled separators") << "src"
                                        << "/src//" << true;
    QTest::newRow("symbolic link") << "src"
                                   << "link/" << true;
    QTest::newRow("relative path") << "src"
                                   << "@src" << true;
    QTest::newRow("through the sub-folder") << "src"
                                            << "src/sub/.." << true;
    QTest::newRow("hard link to a file") << "src/a.jpg"
                                         << "hard.jpg" << true;
    QTest::newRow("file through a link") << "src/a.jpg"
                                         << "link/a.jpg" << true;
    QTest::newRow("another folder") << "src"
                                    << "other" << false;
    QTest::newRow("its sub-folder") << "src"
                                    << "src/sub" << false;
    QTest::newRow("a copy") << "src/a.jpg"
                            << "src/copy.jpg" << false;
    // A path that exists nowhere never counts as the same as itself, even when spelled alike.
    QTest::newRow("missing on both sides") << "nowhere"
                                           << "nowhere" << false;
  }
  void Spellings() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    const auto path = [&](const QString& p) {
      // "@" rows are passed without the folder prefix, so they resolve against the current
      // directory.
      return p.startsWith(QLatin1Char('@')) ? p.mid(1) : Dir.path() + QLatin1Char('/') + p;
    };
    const QString current = QDir::currentPath();
    QDir::setCurrent(Dir.path());
    const bool result = IsSameFile(path(a), path(b));
    // The directory is restored before QCOMPARE because a failing QCOMPARE returns from the slot,
    // which would leave the directory changed for later slots.
    QDir::setCurrent(current);
    QCOMPARE(result, same);
  }
};

QTEST_GUILESS_MAIN(TestFileIdentity)
#include "tst_FileIdentity.moc"
