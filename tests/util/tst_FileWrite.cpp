#include <sys/file.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include "common/TestSupport.h"
#include "util/FileWrite.h"

namespace {

// Everything in folder, hidden files included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// Writing a file so that nothing is lost: complete or not at all, with the system's reason.
class TestFileWrite : public QObject {
  Q_OBJECT

 private slots:
  void WritesAndReplacesWholeFiles() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    WriteFileReplacing(path, "first");
    QCOMPARE(ReadAll(path), QByteArray("first"));
    // Replacing keeps the existing file's permissions.
    const QFile::Permissions ownerReadWriteGroupRead =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(path, ownerReadWriteGroupRead));
    WriteFileReplacing(path, "second, longer");
    QCOMPARE(ReadAll(path), QByteArray("second, longer"));
    // Owner, group and others (the 0x0700 bits repeat the owner's for the current user).
    QCOMPARE(QFile::permissions(path) & 0x7077, ownerReadWriteGroupRead);
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("a.jpg")});
  }

  // What stands in the way: the error names the file and says the system's reason.
  void FailuresNameTheFileAndTheReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "gone/a.jpg" << ENOENT << "No such file or directory";
    QTest::newRow("name too long")
        << QString(300, QLatin1Char('n')) + ".jpg" << ENAMETOOLONG << "File name too long";
    QTest::newRow("a folder of that name") << "folder" << EISDIR << "Is a directory";
  }
  void FailuresNameTheFileAndTheReason() {
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString path = dir.filePath(name);
    try {
      WriteFileReplacing(path, "bytes");
      QFAIL("the write should have failed");
    } catch (const FileWriteError& e) {
      QCOMPARE(e.Path(), path);
      QCOMPARE(e.SystemError(), error);
      QCOMPARE(e.Reason(), reason);
      QCOMPARE(e.Text(), QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("folder")});
  }

  // A disk that fills up in the middle of a file, and one that turned read-only: the old file
  // stays as it was, and no temporary file is left.
  void FullOrReadOnlyDiskKeepsTheOldFile_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    QTest::newRow("full") << false << "No space left on device";
    QTest::newRow("read-only") << true << "Read-only file system";
  }
  void FullOrReadOnlyDiskKeepsTheOldFile() {
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    SmallFileSystem disk(dir.filePath(QStringLiteral("small")), 3);
    if (!disk.IsMounted()) QSKIP(qPrintable(disk.Problem()));
    const QString path = dir.filePath(QStringLiteral("small/photo.jpg"));
    WriteFileReplacing(path, "old");
    if (readOnly) QVERIFY(disk.MakeReadOnly());
    const QByteArray big(readOnly ? 10 : 4 << 20, 'x');
    try {
      WriteFileReplacing(path, big);
      QFAIL("the write should have failed");
    } catch (const FileWriteError& e) {
      QCOMPARE(e.Reason(), reason);
    }
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(Entries(dir.filePath(QStringLiteral("small"))),
             QStringList{QStringLiteral("photo.jpg")});
  }

  // The leftovers of a killed run: only files of the writer's own naming, older than the
  // cleaning run's start and not being written, are removed, and only in the folder itself.
  void RemovesOnlyItsOwnLeftovers() {
    QTemporaryDir dir;
    const QDateTime start = QDateTime::currentDateTime();
    const QDateTime before = start.addSecs(-3600), after = start.addSecs(60);
    const auto put = [&](const QString& name, const QDateTime& changed) {
      const QString path = dir.filePath(name);
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("half a picture");
      file.flush();
      QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    };
    const QString leftover = QStringLiteral(".quillomar-0123456789abcdef.tmp");
    put(leftover, before);
    const QStringList kept = {
        QStringLiteral(".quillomar-fedcba9876543210.tmp"),  // written after the start
        QStringLiteral(".quillomar-0123.tmp"),              // not its naming
        QStringLiteral(".quillomar-0123456789ABCDEF.tmp"),
        QStringLiteral("quillomar-0123456789abcdef.tmp"),
        QStringLiteral("photo.jpg"),
        QStringLiteral(".quillomar-1111111111111111.tmp"),  // being written (locked)
        QStringLiteral("sub"),
    };
    put(kept[0], after);
    for (int i = 1; i < 6; ++i) put(kept[i], before);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    put(QStringLiteral("sub/") + leftover, before);
    QFile busy(dir.filePath(kept[5]));
    QVERIFY(busy.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(busy.handle(), LOCK_EX | LOCK_NB), 0);

    QCOMPARE(RemoveLeftoverTemporaries(dir.path(), start), 1);
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(Entries(dir.path()), expected);
    QCOMPARE(Entries(dir.filePath(QStringLiteral("sub"))), QStringList{leftover});
    busy.close();
    QCOMPARE(RemoveLeftoverTemporaries(dir.path(), start), 1);
  }
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "tst_FileWrite.moc"
