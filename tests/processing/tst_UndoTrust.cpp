#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "common/Requirements.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/FolderSnapshot.h"
#include "processing/RecordingHost.h"
#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "processing/run/BatchRun.h"
#include "util/FileIdentity.h"
#include "util/Trash.h"

namespace {

QByteArray Record(const QJsonObject& record) {
  return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

// A .trashinfo naming path.
QByteArray TrashInfo(const QString& path) {
  return "[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") +
         "\nDeletionDate=2026-12-13T10:00:00\n";
}

}  // namespace

// What undo trusts: a journal's records are acted on only as far as the disk bears them out.
class TestUndoTrust : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> Dir;
  QString Out, Victim, Trash, Journals, Src;
  QByteArray OldDataHome;
  QString OldCurrent;

  // The "run" record of a run into destination that began at start.
  static QByteArray RunRecord(const QString& destination, const QDateTime& start) {
    return Record({{"op", "run"},
                   {"started", start.toString(Qt::ISODate)},
                   {"startedms", start.toMSecsSinceEpoch()},
                   {"host", QSysInfo::machineHostName()},
                   {"pid", 1},
                   {"folder", destination}});
  }

  // The "write" record of the file now at path, as if the run wrote it; with its "done"
  // record unless withTime is false.
  static QByteArray WriteRecords(const QString& path, bool replaced = false,
                                 const QString& trash = {}, const QString& trashInfo = {},
                                 bool withTime = true) {
    const std::optional<ContentIdentity> facts = ReadContentIdentity(path);
    if (!facts) qFatal("no file at %s", qPrintable(path));
    QJsonObject write{{"op", "write"},
                      {"path", path},
                      {"size", facts->Size},
                      {"sha256", QString::fromLatin1(facts->Sha256)},
                      {"replaced", replaced}};
    if (!trash.isEmpty()) {
      write.insert("trash", trash);
      write.insert("trashinfo", trashInfo);
    }
    QByteArray records = Record(write);
    if (withTime) records += Record({{"op", "done"}, {"path", path}, {"mtime", facts->MTimeMs}});
    return records;
  }

  QString JournalWith(const QByteArray& bytes) {
    QDir().mkpath(Journals);
    const QString path = Journals + QStringLiteral("run-20261213-100000-000-1.jsonl");
    if (!WriteFile(path, bytes)) qFatal("cannot write the journal");
    return path;
  }

  // A run that writes src/a.jpg (a photo) over out/a.jpg ("earlier export"), answered Replace
  // All: the replaced file goes to the Trash and the run's journal into Journals.
  void ReplaceAnEarlierExport() {
    RecordingHost host;
    host.Job.SetText(JobField::OutputFolder, Out);
    host.Job.SetOn(JobField::ResizeChecked, false);
    host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    BatchJob job;
    job.SourceFolder = Src;
    job.JournalFolder = Journals;
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Storm.jpg")), Src + QStringLiteral("a.jpg")));
    job.Paths = {Src + QStringLiteral("a.jpg")};
    QVERIFY(WriteFile(Out + QStringLiteral("a.jpg"), "earlier export"));
    QCOMPARE(RunBatch(host, job).Written, 1);
  }

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Out = Dir->path() + QStringLiteral("/out/");
    Victim = Dir->path() + QStringLiteral("/victim/");
    Trash = Dir->path() + QStringLiteral("/data/Trash/");
    Journals = Dir->path() + QStringLiteral("/app/Journal/");
    Src = Dir->path() + QStringLiteral("/src/");
    for (const QString& folder :
         {Out, Victim, Src, Trash + QStringLiteral("files"), Trash + QStringLiteral("info")})
      QDir().mkpath(folder);
    OldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir->path() + QStringLiteral("/data")));
    OldCurrent = QDir::currentPath();
  }

  void cleanup() {
    qputenv("XDG_DATA_HOME", OldDataHome);
    QDir::setCurrent(OldCurrent);
  }

  // Records that a damaged, edited or mixed-up journal may hold: none of them costs a file.
  // Each journal holds one such record after its "run" record; every file and folder of the
  // test's tree (the destination, other folders, the Trash, the current folder) is the same
  // after the undo, and the record's file is reported as left as it is.
  void TamperedRecordsCostNoFile_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("reason");  // a part of the item's detail
    QTest::newRow("replaced: the trash is the path itself, the trashinfo another file")
        << "trash is path"
        << "no entry of a Trash folder";
    QTest::newRow("created: a file outside the destination, its real size, hash and time")
        << "created outside"
        << "outside the run's destination";
    QTest::newRow("replaced: the trash is an ordinary file") << "trash is a file"
                                                             << "no entry of a Trash folder";
    QTest::newRow("replaced: the trash is files/NAME of a folder that is no Trash")
        << "trash is no Trash"
        << "no entry of a Trash folder";
    QTest::newRow("replaced: a relative trashinfo") << "relative trashinfo"
                                                    << "no entry of a Trash folder";
    QTest::newRow("folder: an empty folder outside the destination")
        << "folder outside"
        << "outside the run's destination";
    QTest::newRow("folder: through a link inside the destination that leads out")
        << "folder through link"
        << "outside the run's destination";
    QTest::newRow("created: a file through a link inside the destination that leads out")
        << "created through link"
        << "outside the run's destination";
    QTest::newRow("temporary files of a folder outside the destination")
        << "temporaries outside"
        << "outside the run's destination";
    QTest::newRow("created without its time: a file older than the run") << "created before the run"
                                                                         << "changed since the run";
    QTest::newRow("journals run together: the second names another destination")
        << "second run record"
        << "outside the run's destination";
  }
  void TamperedRecordsCostNoFile() {
    QFETCH(QString, record);
    QFETCH(QString, reason);
    const QString output = Out + QStringLiteral("a.jpg");
    const QString victim = Victim + QStringLiteral("b.jpg");
    QVERIFY(WriteFile(output, "what the run wrote"));
    QVERIFY(WriteFile(victim, "a picture of the user's"));
    // A real entry of the Trash for the output, with its .trashinfo, for the cases that name
    // it wrongly.
    QVERIFY(WriteFile(Trash + QStringLiteral("files/a.jpg"), "the file the run replaced"));
    QVERIFY(WriteFile(Trash + QStringLiteral("info/a.jpg.trashinfo"), TrashInfo(output)));
    const QDateTime start = QDateTime::currentDateTime().addSecs(-60);

    QByteArray journal = RunRecord(Out, start);
    if (record == QLatin1String("trash is path")) {
      journal += WriteRecords(output, true, output, victim);
    } else if (record == QLatin1String("created outside")) {
      journal += WriteRecords(victim);
    } else if (record == QLatin1String("trash is a file")) {
      QVERIFY(WriteFile(victim + QStringLiteral(".trashinfo"), TrashInfo(output)));
      journal += WriteRecords(output, true, victim, victim + QStringLiteral(".trashinfo"));
    } else if (record == QLatin1String("trash is no Trash")) {
      QVERIFY(QDir().mkpath(Victim + QStringLiteral("files")));
      QVERIFY(QDir().mkpath(Victim + QStringLiteral("info")));
      QVERIFY(WriteFile(Victim + QStringLiteral("files/a.jpg"), "another picture"));
      QVERIFY(WriteFile(Victim + QStringLiteral("info/a.jpg.trashinfo"), TrashInfo(output)));
      journal += WriteRecords(output, true, Victim + QStringLiteral("files/a.jpg"),
                              Victim + QStringLiteral("info/a.jpg.trashinfo"));
    } else if (record == QLatin1String("relative trashinfo")) {
      QVERIFY(QDir().mkpath(Victim + QStringLiteral("info")));
      QVERIFY(WriteFile(Victim + QStringLiteral("info/a.jpg.trashinfo"), "the user's notes"));
      QVERIFY(QDir::setCurrent(Victim));
      journal += WriteRecords(output, true, Trash + QStringLiteral("files/a.jpg"),
                              QStringLiteral("info/a.jpg.trashinfo"));
    } else if (record == QLatin1String("folder outside")) {
      QVERIFY(QDir().mkpath(Victim + QStringLiteral("empty")));
      journal += Record({{"op", "folder"}, {"path", Victim + QStringLiteral("empty")}});
    } else if (record == QLatin1String("folder through link")) {
      QVERIFY(QDir().mkpath(Victim + QStringLiteral("empty")));
      QVERIFY(QFile::link(Victim, Out + QStringLiteral("link")));
      journal += Record({{"op", "folder"}, {"path", Out + QStringLiteral("link/empty")}});
    } else if (record == QLatin1String("created through link")) {
      QVERIFY(QFile::link(Victim, Out + QStringLiteral("link")));
      journal += WriteRecords(Out + QStringLiteral("link/b.jpg"));
    } else if (record == QLatin1String("temporaries outside")) {
      const QString temporary = Victim + QStringLiteral(".quillomar-0123456789abcdef.tmp");
      QVERIFY(WriteFile(temporary, "another program's half-written file of that name"));
      QFile file(temporary);
      QVERIFY(file.open(QIODevice::ReadWrite));
      QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-1),
                               QFileDevice::FileModificationTime));
      journal += WriteRecords(victim);
    } else if (record == QLatin1String("created before the run")) {
      // The run stopped before recording the output's time; the file at its name was there
      // before the run began.
      journal = RunRecord(Out, QDateTime::currentDateTime().addSecs(3600)) +
                WriteRecords(output, false, {}, {}, false);
    } else if (record == QLatin1String("second run record")) {
      journal += RunRecord(Victim, start) + WriteRecords(victim);
    }
    const QString path = JournalWith(journal);
    const QStringList notJournal{QStringLiteral("app/")};
    const QMap<QString, QByteArray> before = Snapshot(Dir->path(), notJournal);

    const UndoReport report = UndoRun(path);
    const QString lines = UndoReportLines(report).join('\n');
    QVERIFY2(report.Items.size() == 1, qPrintable(lines));
    QCOMPARE(report.Items.first().Result, UndoItem::What::Kept);
    QVERIFY2(report.Items.first().Detail.contains(reason), qPrintable(lines));
    QVERIFY(!report.Complete());
    const QMap<QString, QByteArray> after = Snapshot(Dir->path(), notJournal);
    QVERIFY2(after == before, qPrintable(Difference(before, after)));
  }

  // A run killed after an output took its name and before its time was recorded: the output,
  // made since the run began, is still taken back by its size and content.
  void OutputWithoutItsRecordedTimeIsTakenBack() {
    const QString output = Out + QStringLiteral("a.jpg");
    QVERIFY(WriteFile(output, "what the run wrote"));
    const QString path = JournalWith(RunRecord(Out, QDateTime::currentDateTime().addSecs(-60)) +
                                     WriteRecords(output, false, {}, {}, false));
    const UndoReport report = UndoRun(path);
    QCOMPARE(report.Count(UndoItem::What::Removed), 1);
    QVERIFY(report.Complete());
    QVERIFY(!QFile::exists(output));
  }

  // A Trash place that another file took after the Trash was emptied is not the replaced file:
  // it is reported no longer in the Trash, and both the output and that file stay.
  void ReusedTrashPlaceIsNotRestored_data() {
    QTest::addColumn<bool>("samePath");
    QTest::newRow("another a.jpg trashed from elsewhere") << false;
    QTest::newRow("another file trashed from the output's own path") << true;
  }
  void ReusedTrashPlaceIsNotRestored() {
    SKIP_WITHOUT_JPEG();
    QFETCH(bool, samePath);
    ReplaceAnEarlierExport();
    if (QTest::currentTestFailed()) return;
    const QByteArray written = ReadAll(Out + QStringLiteral("a.jpg"));
    const QString slot = Trash + QStringLiteral("files/a.jpg");
    QCOMPARE(ReadAll(slot), QByteArray("earlier export"));

    // The Trash emptied, then another a.jpg in the same place.
    QVERIFY(QFile::remove(slot));
    QVERIFY(QFile::remove(Trash + QStringLiteral("info/a.jpg.trashinfo")));
    if (samePath) {
      QVERIFY(WriteFile(slot, "later export"));
      QVERIFY(WriteFile(Trash + QStringLiteral("info/a.jpg.trashinfo"),
                        TrashInfo(Out + QStringLiteral("a.jpg"))));
    } else {
      QVERIFY(WriteFile(Victim + QStringLiteral("a.jpg"), "later export"));
      QCOMPARE(KeepInTrash(Victim + QStringLiteral("a.jpg")).FilePath, slot);
      QVERIFY(QFile::remove(Victim + QStringLiteral("a.jpg")));
    }

    const QStringList journals = QDir(Journals).entryList(QDir::Files);
    QCOMPARE(journals.size(), 1);
    const UndoReport report = UndoRun(Journals + journals.first());
    const QStringList lines = UndoReportLines(report);
    QCOMPARE(report.Items.size(), 1);
    QCOMPARE(report.Items.first().Result, UndoItem::What::Missing);
    QVERIFY2(lines.first().startsWith(QStringLiteral("missing\t") + Out +
                                      QStringLiteral("a.jpg: no longer in the Trash")),
             qPrintable(lines.join('\n')));
    QCOMPARE(ReadAll(Out + QStringLiteral("a.jpg")), written);
    QCOMPARE(ReadAll(slot), QByteArray("later export"));
  }

  // A journal of an earlier version records no identity of the kept file: the Trash's entry of
  // the name is put back when its .trashinfo names the path and the output is unchanged, and
  // the report says how.
  void JournalWithoutKeptIdentity() {
    SKIP_WITHOUT_JPEG();
    ReplaceAnEarlierExport();
    if (QTest::currentTestFailed()) return;
    const QString journal = Journals + QDir(Journals).entryList(QDir::Files).value(0);
    QVERIFY(ReadAll(journal).contains("\"keptsha256\""));
    const QString text =
        QString::fromUtf8(ReadAll(journal))
            .remove(QRegularExpression(QStringLiteral("\"kept[a-z0-9]+\":[^,}]+,?")));
    QVERIFY(!text.contains(QStringLiteral("kept")));
    QVERIFY(WriteFile(journal, text.toUtf8()));

    const UndoReport report = UndoRun(journal);
    QCOMPARE(report.Count(UndoItem::What::Restored), 1);
    QVERIFY2(report.Items.first().Detail.contains(QStringLiteral("does not record")),
             qPrintable(report.Items.first().Detail));
    QCOMPARE(ReadAll(Out + QStringLiteral("a.jpg")), QByteArray("earlier export"));
    QVERIFY(!QFile::exists(Trash + QStringLiteral("files/a.jpg")));
  }
};

QTEST_GUILESS_MAIN(TestUndoTrust)
#include "tst_UndoTrust.moc"
