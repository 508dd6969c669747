#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "util/FileWrite.h"
#include "util/Trash.h"

namespace {

// Points the home Trash at a folder for the life of the object.
class DataHome {
 public:
  explicit DataHome(const QString& folder) : Old(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
  }
  ~DataHome() { qputenv("XDG_DATA_HOME", Old); }

 private:
  QByteArray Old;
};

QMap<QString, QString> InfoFields(const QString& infoPath) {
  QMap<QString, QString> fields;
  const QList<QByteArray> lines = ReadAll(infoPath).split('\n');
  if (lines.value(0) != "[Trash Info]") return fields;
  for (const QByteArray& line : lines.mid(1)) {
    const int eq = line.indexOf('=');
    if (eq > 0)
      fields.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
  }
  return fields;
}

}  // namespace

// Files a run replaces go to the desktop Trash first, where a file manager finds them.
class TestTrash : public QObject {
  Q_OBJECT

 private slots:
  // The old file stays in the Trash when the new one takes its name, with a .trashinfo that
  // names where it was; a second file of the same name gets a name of its own; putting it back
  // replaces what has the name and takes the .trashinfo away.
  void KeepsTheReplacedFileAndPutsItBack() {
    QTemporaryDir dir;
    const DataHome home(dir.filePath(QStringLiteral("data")));
    const QString path = dir.filePath(QStringLiteral("my photo%.jpg"));
    QVERIFY(WriteFile(path, "old"));

    TrashedFile first;
    WriteFileReplacing(path, "new", [&](bool replacing) {
      QVERIFY(replacing);
      // Before the rename the name still holds the old content.
      QCOMPARE(ReadAll(path), QByteArray("old"));
      first = KeepInTrash(path);
    });
    QCOMPARE(ReadAll(path), QByteArray("new"));
    const QString trash = dir.filePath(QStringLiteral("data/Trash/"));
    QCOMPARE(first.FilePath, trash + QStringLiteral("files/my photo%.jpg"));
    QCOMPARE(first.InfoPath, trash + QStringLiteral("info/my photo%.jpg.trashinfo"));
    QCOMPARE(ReadAll(first.FilePath), QByteArray("old"));
    const QMap<QString, QString> info = InfoFields(first.InfoPath);
    QCOMPARE(info.value(QStringLiteral("Path")),
             QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
    QVERIFY(info.value(QStringLiteral("Path")).endsWith(QStringLiteral("/my%20photo%25.jpg")));
    QVERIFY(
        QDateTime::fromString(info.value(QStringLiteral("DeletionDate")), Qt::ISODate).isValid());

    TrashedFile second;
    WriteFileReplacing(path, "newer", [&](bool) { second = KeepInTrash(path); });
    QCOMPARE(second.FilePath, trash + QStringLiteral("files/my photo%.2.jpg"));
    QCOMPARE(ReadAll(second.FilePath), QByteArray("new"));

    RestoreFromTrash(first, path);
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QVERIFY(!QFile::exists(first.FilePath));
    QVERIFY(!QFile::exists(first.InfoPath));
    QVERIFY(QFile::exists(second.InfoPath));
  }

  // A Trash that cannot be made is an error with the reason, and leaves the file alone; thrown
  // from before the rename, it abandons the write.
  void RefusesWhenTheTrashCannotBeMade() {
    QTemporaryDir dir;
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("plain-file")), "x"));
    const DataHome home(dir.filePath(QStringLiteral("plain-file/data")));
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(WriteFile(path, "old"));
    try {
      WriteFileReplacing(path, "new", [&](bool) { KeepInTrash(path); });
      QFAIL("replaced without a copy");
    } catch (const TrashError& e) {
      QVERIFY2(e.Text().startsWith(QStringLiteral("Cannot keep ") + path +
                                   QStringLiteral(" in the Trash: ")),
               qPrintable(e.Text()));
      QVERIFY2(e.Text().contains(QStringLiteral("plain-file")), qPrintable(e.Text()));
    }
    QCOMPARE(ReadAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  }

  // What an entry named by a record is: only files/NAME of a Trash folder, with the
  // .trashinfo of the same NAME that names the path, holds the file; anything else is another
  // file in that place, gone, or no Trash entry at all.
  void ChecksTrashEntries_data() {
    QTest::addColumn<QString>("file");      // relative to the test's folder
    QTest::addColumn<QString>("info");      // relative, unless it begins with "!" (as given)
    QTest::addColumn<QString>("recorded");  // the .trashinfo's Path; empty: no .trashinfo
    QTest::addColumn<int>("state");
    const QString uid = QString::number(::getuid());
    const int holds = int(TrashEntryState::Holds);
    const int gone = int(TrashEntryState::Gone);
    const int other = int(TrashEntryState::OtherFile);
    const int none = int(TrashEntryState::NotATrashEntry);
    QTest::newRow("the home Trash") << "data/Trash/files/a.jpg"
                                    << "data/Trash/info/a.jpg.trashinfo"
                                    << "@/out/a.jpg" << holds;
    QTest::newRow("a volume's .Trash-UID, a path from its top")
        << ".Trash-" + uid + "/files/a.jpg"
        << ".Trash-" + uid + "/info/a.jpg.trashinfo"
        << "out/a.jpg" << holds;
    QTest::newRow("a volume's .Trash/UID") << ".Trash/" + uid + "/files/a.jpg"
                                           << ".Trash/" + uid + "/info/a.jpg.trashinfo"
                                           << "out/a.jpg" << holds;
    QTest::newRow("emptied") << "data/Trash/files/gone.jpg"
                             << "data/Trash/info/gone.jpg.trashinfo"
                             << "" << gone;
    QTest::newRow("the .trashinfo names another path") << "data/Trash/files/a.jpg"
                                                       << "data/Trash/info/a.jpg.trashinfo"
                                                       << "@/elsewhere/a.jpg" << other;
    QTest::newRow("no .trashinfo") << "data/Trash/files/a.jpg"
                                   << "data/Trash/info/a.jpg.trashinfo"
                                   << "" << other;
    QTest::newRow("a relative path in the home Trash") << "data/Trash/files/a.jpg"
                                                       << "data/Trash/info/a.jpg.trashinfo"
                                                       << "out/a.jpg" << other;
    QTest::newRow("the .trashinfo of another name") << "data/Trash/files/a.jpg"
                                                    << "data/Trash/info/b.jpg.trashinfo"
                                                    << "@/out/a.jpg" << none;
    QTest::newRow("a relative .trashinfo") << "data/Trash/files/a.jpg"
                                           << "!info/a.jpg.trashinfo"
                                           << "@/out/a.jpg" << none;
    QTest::newRow("steps up in the names") << "data/Trash/files/../files/a.jpg"
                                           << "data/Trash/info/a.jpg.trashinfo"
                                           << "@/out/a.jpg" << none;
    QTest::newRow("the file itself, not in files/") << "out/a.jpg"
                                                    << "data/Trash/info/a.jpg.trashinfo"
                                                    << "@/out/a.jpg" << none;
    QTest::newRow("files/ of a folder that is no Trash") << "photos/files/a.jpg"
                                                         << "photos/info/a.jpg.trashinfo"
                                                         << "@/out/a.jpg" << none;
    QTest::newRow("another user's volume Trash") << ".Trash-" + uid + "0/files/a.jpg"
                                                 << ".Trash-" + uid + "0/info/a.jpg.trashinfo"
                                                 << "out/a.jpg" << none;
  }
  void ChecksTrashEntries() {
    QFETCH(QString, file);
    QFETCH(QString, info);
    QFETCH(QString, recorded);
    QFETCH(int, state);
    QTemporaryDir dir;
    const QString top = dir.path() + QLatin1Char('/');
    const QString original = top + QStringLiteral("out/a.jpg");
    QVERIFY(QDir().mkpath(top + QStringLiteral("out")));
    QVERIFY(WriteFile(original, "the output"));
    const QString filePath = top + file;
    const QString infoPath = info.startsWith('!') ? info.mid(1) : top + info;
    if (!filePath.contains(QStringLiteral("gone"))) {
      QVERIFY(QDir().mkpath(QFileInfo(filePath).path()));
      if (!QFileInfo::exists(filePath)) QVERIFY(WriteFile(filePath, "the kept file"));
    }
    if (!recorded.isEmpty() && !info.startsWith('!')) {
      QVERIFY(QDir().mkpath(QFileInfo(infoPath).path()));
      const QString path = recorded.startsWith('@') ? top + recorded.mid(2) : recorded;
      QVERIFY(WriteFile(infoPath, "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
                                      "\nDeletionDate=2026-12-13T10:00:00\n"));
    }
    QCOMPARE(int(CheckTrashEntry(TrashedFile{filePath, infoPath}, original)), state);
  }

  // The check before a run asks whether the Trash would keep a file, by the rule KeepInTrash
  // follows and without making anything: yes where the Trash can be made (nothing is made);
  // where it cannot, the very reason KeepInTrash then gives.
  void TellsWhetherItWouldKeepAFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(WriteFile(path, "old"));
    {
      const DataHome home(dir.filePath(QStringLiteral("data")));
      QCOMPARE(TrashRefusal(path), QString());
      QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("data"))));
    }
    QVERIFY(WriteFile(dir.filePath(QStringLiteral("plain-file")), "x"));
    const DataHome home(dir.filePath(QStringLiteral("plain-file/data")));
    const QString refusal = TrashRefusal(path);
    QVERIFY2(refusal.contains(QStringLiteral("plain-file is not a folder")), qPrintable(refusal));
    try {
      KeepInTrash(path);
      QFAIL("kept in a Trash that cannot be made");
    } catch (const TrashError& e) {
      QCOMPARE(refusal, e.Text());
    }
  }

  // A file on another file system than the home Trash goes to its volume's own Trash, named
  // after the user, with a path relative to the volume's top.
  void UsesTheVolumeTrashOnAnotherFileSystem() {
    const QString shm = QStringLiteral("/dev/shm");
    struct stat volume {};
    struct stat home {};
    QTemporaryDir dir;
    if (::stat("/dev/shm", &volume) != 0 || ::stat(QFile::encodeName(dir.path()), &home) != 0 ||
        volume.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
      QSKIP("no writable second file system at /dev/shm");
    const DataHome dataHome(dir.filePath(QStringLiteral("data")));
    QTemporaryDir onVolume(shm + QStringLiteral("/quillomar-trash-XXXXXX"));
    const QString path = onVolume.filePath(QStringLiteral("a.jpg"));
    QVERIFY(WriteFile(path, "old"));
    const QString volumeTrash = shm + QStringLiteral("/.Trash-") + QString::number(::getuid());
    const bool made = !QFileInfo::exists(volumeTrash);
    const TrashedFile kept = KeepInTrash(path);
    QVERIFY2(kept.FilePath.startsWith(volumeTrash + QStringLiteral("/files/")),
             qPrintable(kept.FilePath));
    QCOMPARE(InfoFields(kept.InfoPath).value(QStringLiteral("Path")),
             QFileInfo(onVolume.path()).fileName() + QStringLiteral("/a.jpg"));
    QCOMPARE(ReadAll(kept.FilePath), QByteArray("old"));
    QCOMPARE(CheckTrashEntry(kept, path), TrashEntryState::Holds);
    DropFromTrash(kept);
    QVERIFY(!QFile::exists(kept.FilePath));
    QVERIFY(!QFile::exists(kept.InfoPath));
    QCOMPARE(ReadAll(path), QByteArray("old"));
    if (made) QDir(volumeTrash).removeRecursively();
  }
};

QTEST_GUILESS_MAIN(TestTrash)
#include "tst_Trash.moc"
