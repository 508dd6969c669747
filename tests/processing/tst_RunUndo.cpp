#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>

#include "common/Requirements.h"
#include "imaging/PictureIO.h"
#include "processing/FolderSnapshot.h"
#include "processing/RunFixture.h"
#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "processing/run/BatchRun.h"

namespace {

void SetModified(const QString& path, qint64 secondsLater) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.setFileTime(file.fileTime(QFileDevice::FileModificationTime).addSecs(secondsLater),
                           QFileDevice::FileModificationTime));
}

QByteArray Record(const QJsonObject& record) {
  return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
}

const QStringList kPhotos = {QStringLiteral("Garden.jpg"), QStringLiteral("Storm.jpg"),
                             QStringLiteral("LadyBird.jpg"), QStringLiteral("YellowFlower.jpg")};

}  // namespace

// A run's journal, its Trash copies, and taking a run back.
class TestRunUndo : public QObject, RunFixture {
  Q_OBJECT

 private:
  QString Journals, Trash;
  QByteArray OldDataHome;

  // Photos src/p0.jpg .. p<count-1>.jpg, the last ones in src/sub/ when sub is set.
  QStringList PutPhotos(int count, int inSub = 0) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      const QString folder = i >= count - inSub ? Src + QStringLiteral("sub/") : Src;
      QDir().mkpath(folder);
      const QString path = folder + QStringLiteral("p%1.jpg").arg(i);
      if (!QFile::copy(ExamplePhoto(kPhotos[i % kPhotos.size()]), path)) qFatal("cannot copy");
      paths << path;
    }
    return paths;
  }

  QString OnlyJournal() {
    const QStringList names = QDir(Journals).entryList(QDir::Files);
    return names.size() == 1 ? Journals + names.first() : QString();
  }

  QStringList TrashFiles() { return QDir(Trash + QStringLiteral("files")).entryList(QDir::Files); }

 private slots:
  void initTestCase() { SKIP_WITHOUT_JPEG(); }

  // The run fixture, with the journals in app/Journal/ and the Trash in data/Trash/ (the data
  // folder of the run's XDG_DATA_HOME, put back in cleanup()).
  void init() {
    QVERIFY(ResetRun());
    Journals = Dir->path() + QStringLiteral("/app/Journal/");
    Trash = Dir->path() + QStringLiteral("/data/Trash/");
    OldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir->path() + QStringLiteral("/data")));
    Job.JournalFolder = Journals;
  }

  void cleanup() { qputenv("XDG_DATA_HOME", OldDataHome); }

  // Replace All over five existing files, a new file and a new sub-folder; undo leaves the
  // destination byte for byte as it was, and a second undo changes nothing and says so. A run
  // that changed nothing leaves no journal to undo.
  void ReplaceAllThenUndoLeavesEverythingAsItWas() {
    Job.Paths = PutPhotos(6, 1);
    for (int i = 0; i < 5; ++i)
      QVERIFY(WriteFile(Out + QStringLiteral("p%1.jpg").arg(i),
                        "earlier export " + QByteArray::number(i)));
    const QMap<QString, QByteArray> before = Snapshot(Out);

    RunBatch(Host, Job);                                // every question answered Skip
    QCOMPARE(Snapshot(Out).size(), before.size() + 2);  // the new file and its folder
    QVERIFY(QFile::remove(Out + QStringLiteral("sub/p5.jpg")));
    QVERIFY(QDir().rmdir(Out + QStringLiteral("sub")));
    QVERIFY(QDir(Journals).exists());
    const QString skippedRun = NewestJournal(Journals);
    QVERIFY(!skippedRun.isEmpty());
    QVERIFY(QFile::remove(skippedRun));
    Host.Job.SetText(JobField::OutputFolder, Out);
    Job.Paths = Job.Paths.mid(0, 5);
    RunBatch(Host, Job);  // skips all five
    QCOMPARE(NewestJournal(Journals), QString());

    Job.Paths = QStringList{Src + QStringLiteral("p0.jpg"), Src + QStringLiteral("p1.jpg"),
                            Src + QStringLiteral("p2.jpg"), Src + QStringLiteral("p3.jpg"),
                            Src + QStringLiteral("p4.jpg"), Src + QStringLiteral("sub/p5.jpg")};
    Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Written, 6);
    QCOMPARE(TrashFiles().size(), 5);
    for (int i = 0; i < 5; ++i)
      QCOMPARE(ReadAll(Trash + QStringLiteral("files/p%1.jpg").arg(i)),
               "earlier export " + QByteArray::number(i));

    const QString journal = OnlyJournal();
    QVERIFY(!journal.isEmpty());
    const UndoReport report = UndoRun(journal);
    QCOMPARE(report.Count(UndoItem::What::Restored), 5);
    // The file and its folder, counted apart.
    QCOMPARE(report.Count(UndoItem::What::Removed), 1);
    QCOMPARE(report.FolderCount(UndoItem::What::Removed), 1);
    QVERIFY2(UndoSummary(report).endsWith(
                 QStringLiteral(": 1 removed, 5 restored, 0 kept, 0 missing; 1 folder removed.")),
             qPrintable(UndoSummary(report)));
    QCOMPARE(UndoStatusText(report),
             QStringLiteral("Undone: 1 file removed, 5 restored, 1 folder removed"));
    QVERIFY2(report.Complete(), qPrintable(UndoReportLines(report).join('\n')));
    QVERIFY2(Snapshot(Out) == before, qPrintable(Difference(before, Snapshot(Out))));
    QCOMPARE(TrashFiles(), QStringList());
    QCOMPARE(QDir(Trash + QStringLiteral("info")).entryList(QDir::Files), QStringList());

    const UndoReport again = UndoRun(journal);
    QVERIFY(!again.AlreadyUndoneAt.isEmpty());
    QVERIFY(again.Items.isEmpty());
    // Both times in one form.
    static const QRegularExpression kAlready(
        QStringLiteral("^Nothing to do: the run of \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d was "
                       "undone already \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\)\\.$"));
    QVERIFY2(kAlready.match(UndoSummary(again)).hasMatch(), qPrintable(UndoSummary(again)));
    QVERIFY(Snapshot(Out) == before);
  }

  // A renaming run records the start number it began with and the one it left; undo gives the
  // first back while the number is still the one the run left and every file went.
  void UndoGivesTheStartNumberBack() {
    Job.Paths = PutPhotos(3);
    Host.Job.SetOn(JobField::RenameChecked, true);
    Host.Job.SetText(JobField::RnMask, QStringLiteral("newname_####"));
    QCOMPARE(RunBatch(Host, Job).Written, 3);
    QCOMPARE(Host.Job.Int(JobField::StartNo), 4);
    const QString journal = OnlyJournal();
    const JournalContents contents = ReadJournal(journal);
    QCOMPARE(contents.StartNo, std::optional<int>(1));
    QCOMPARE(contents.StartNoLeft, std::optional<int>(4));
    QVERIFY(contents.SettingsFile.isEmpty());
    QCOMPARE(contents.DamagedLines, 0);
    const UndoReport report = UndoRun(journal);
    QVERIFY(report.Complete());
    QCOMPARE(StartNoToRestore(contents, report, 4), std::optional<int>(1));
    // Changed since (by hand, or by a later run): left alone.
    QCOMPARE(StartNoToRestore(contents, report, 5), std::nullopt);
    // A file of the run still there keeps its number taken.
    UndoReport kept = report;
    kept.Items.append(UndoItem{UndoItem::What::Kept, false, Out + "newname_0001.jpg", {}});
    QCOMPARE(StartNoToRestore(contents, kept, 4), std::nullopt);

    // A run without renaming records no number.
    Host.Job.SetOn(JobField::RenameChecked, false);
    QVERIFY(QFile::remove(journal));
    QCOMPARE(RunBatch(Host, Job).Written, 3);
    const JournalContents plain = ReadJournal(OnlyJournal());
    QVERIFY(!plain.StartNo && !plain.StartNoLeft);
  }

  // A file changed since the run, in content, time or size, is left as it is: a created one is
  // not removed, and a replaced one is not put back (its old content stays in the Trash).
  void UndoKeepsFilesChangedSince_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("same size, other content") << "content";
    QTest::newRow("modification time") << "time";
    QTest::newRow("size") << "size";
  }
  void UndoKeepsFilesChangedSince() {
    QFETCH(QString, change);
    Job.Paths = PutPhotos(3);
    QVERIFY(WriteFile(Out + QStringLiteral("p0.jpg"), "earlier"));
    Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    QCOMPARE(RunBatch(Host, Job).Written, 3);

    // p0 replaced and p1 created by the run are changed; p2 is not.
    for (const QString& name : {QStringLiteral("p0.jpg"), QStringLiteral("p1.jpg")}) {
      const QString path = Out + name;
      QByteArray bytes = ReadAll(path);
      if (change == QLatin1String("content")) {
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QDateTime time = file.fileTime(QFileDevice::FileModificationTime);
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        // The same time too: only the content tells.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
      } else if (change == QLatin1String("time")) {
        SetModified(path, 10);
      } else {
        QVERIFY(WriteFile(path, bytes + "more"));
      }
    }
    const QByteArray p0 = ReadAll(Out + QStringLiteral("p0.jpg"));
    const QByteArray p1 = ReadAll(Out + QStringLiteral("p1.jpg"));

    const UndoReport report = UndoRun(OnlyJournal());
    QCOMPARE(report.Count(UndoItem::What::Kept), 2);
    QCOMPARE(report.Count(UndoItem::What::Removed), 1);
    QVERIFY(!report.Complete());
    QCOMPARE(ReadAll(Out + QStringLiteral("p0.jpg")), p0);
    QCOMPARE(ReadAll(Out + QStringLiteral("p1.jpg")), p1);
    QVERIFY(!QFile::exists(Out + QStringLiteral("p2.jpg")));
    QCOMPARE(ReadAll(Trash + QStringLiteral("files/p0.jpg")), QByteArray("earlier"));
    const QStringList lines = UndoReportLines(report);
    QVERIFY2(lines.contains(QStringLiteral("kept\t") + Out +
                            QStringLiteral("p1.jpg: changed since the run")),
             qPrintable(lines.join('\n')));
  }

  // Where the Trash cannot be made, the run refuses to replace, with the reason, and still
  // writes the files that replace nothing; with the Trash turned off it replaces without a
  // copy, and undo says the file cannot come back.
  void ReplacingWithoutATrash_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no Trash can be made") << "unusable";
    QTest::newRow("TrashReplaced=0") << "setting";
    QTest::newRow("--no-trash") << "job";
  }
  void ReplacingWithoutATrash() {
    QFETCH(QString, how);
    Job.Paths = PutPhotos(2);
    QVERIFY(WriteFile(Out + QStringLiteral("p0.jpg"), "earlier"));
    if (how == QLatin1String("unusable")) {
      QVERIFY(WriteFile(Dir->path() + QStringLiteral("/file"), "x"));
      qputenv("XDG_DATA_HOME", QFile::encodeName(Dir->path() + QStringLiteral("/file/data")));
    }
    Host.Job.SetOn(JobField::TrashReplaced, how != QLatin1String("setting"));
    Job.NoTrash = how == QLatin1String("job");
    Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QVERIFY(QFile::exists(Out + QStringLiteral("p1.jpg")));
    const UndoReport report = UndoRun(OnlyJournal());
    if (how == QLatin1String("unusable")) {
      QCOMPARE(outcome.Written, 1);
      QCOMPARE(outcome.Failed, 1);
      QCOMPARE(ReadAll(Out + QStringLiteral("p0.jpg")), QByteArray("earlier"));
      QCOMPARE(Host.Results.value(0).Reason,
               QStringLiteral("Cannot keep %1p0.jpg in the Trash: %2/file is not a folder. "
                              "The file is not replaced.")
                   .arg(Out, Dir->path()));
      QCOMPARE(report.Count(UndoItem::What::Removed), 1);
      QVERIFY(report.Complete());
    } else {
      QCOMPARE(outcome.Written, 2);
      QVERIFY(ReadAll(Out + QStringLiteral("p0.jpg")) != "earlier");
      QCOMPARE(TrashFiles(), QStringList());
      QCOMPARE(report.Count(UndoItem::What::Missing), 1);
      QCOMPARE(report.Items.value(1).Detail,
               QStringLiteral("replaced without a copy in the Trash"));
      QVERIFY(QFile::exists(Out + QStringLiteral("p0.jpg")));
    }
    QVERIFY(!QFile::exists(Out + QStringLiteral("p1.jpg")));
  }

  // A journal that cannot be kept stops the run before it writes anything.
  void RunWithoutItsJournalDoesNotStart() {
    Job.Paths = PutPhotos(2);
    QVERIFY(WriteFile(Dir->path() + QStringLiteral("/app"), "not a folder"));
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Stopped);
    QCOMPARE(outcome.NotProcessed, 2);
    QVERIFY2(outcome.StopReason.contains(Journals), qPrintable(outcome.StopReason));
    QCOMPARE(Snapshot(Out), (QMap<QString, QByteArray>{}));
  }

  // Damaged journals are read as far as they go: every line that is a whole record counts,
  // every other line is counted as damaged.
  void ReadsDamagedJournals_data() {
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<int>("outputs");  // entries that are outputs
    QTest::addColumn<int>("withTime");
    QTest::addColumn<int>("damaged");
    const QByteArray head = Record(
        {{"op", "run"}, {"started", "2026-12-13T10:00:00"}, {"host", "h"}, {"folder", "/o/"}});
    const QByteArray sha(64, 'a');
    const QByteArray write = Record({{"op", "write"},
                                     {"path", "/o/a.jpg"},
                                     {"size", 5},
                                     {"sha256", QString::fromLatin1(sha)},
                                     {"replaced", false}});
    const QByteArray done =
        Record({{"op", "done"}, {"path", "/o/a.jpg"}, {"mtime", 1797152934000.0}});
    QTest::newRow("empty") << QByteArray() << 0 << 0 << 0;
    QTest::newRow("whole") << head + write + done << 1 << 1 << 0;
    QTest::newRow("cut in the last record") << head + write + done.left(20) << 1 << 0 << 1;
    QTest::newRow("cut, no newline at all") << head.left(30) << 0 << 0 << 1;
    QTest::newRow("garbage between records")
        << head + write + QByteArray("\x00\xff\x01garbage", 10) + "\n" + done << 1 << 1 << 1;
    QTest::newRow("a relative path")
        << head + QByteArray(write).replace("/o/a.jpg", "o/a.jpg") << 0 << 0 << 1;
    QTest::newRow("a short hash") << head + QByteArray(write).replace(sha, "abc") << 0 << 0 << 1;
    QTest::newRow("a negative size")
        << head + QByteArray(write).replace("\"size\":5", "\"size\":-5") << 0 << 0 << 1;
    QTest::newRow("a size as text")
        << head + QByteArray(write).replace("\"size\":5", "\"size\":\"5\"") << 0 << 0 << 1;
    QTest::newRow("done without its write") << head + done << 0 << 0 << 1;
    QTest::newRow("done twice") << head + write + done + done << 1 << 1 << 1;
    QTest::newRow("an unknown record")
        << head + Record({{"op", "format-disk"}, {"path", "/"}}) + write << 1 << 0 << 1;
    QTest::newRow("an array, not a record") << head + "[1,2,3]\n" + write << 1 << 0 << 1;
    QTest::newRow("a second run record (journals run together)")
        << head + head + write << 1 << 0 << 1;
    QTest::newRow("the kept file's size as text")
        << head + QByteArray(write).replace("\"replaced\":false",
                                            "\"replaced\":true,\"trash\":\"/t/files/a.jpg\","
                                            "\"keptsize\":\"5\",\"keptmtime\":1")
        << 0 << 0 << 1;
    QTest::newRow("an undo step naming another path")
        << head + write +
               Record({{"op", "undid"}, {"step", 0}, {"path", "/o/b.jpg"}, {"as", "removed"}})
        << 1 << 0 << 1;
    QTest::newRow("an undo step past the records")
        << head + write +
               Record({{"op", "undid"}, {"step", 1}, {"path", "/o/a.jpg"}, {"as", "removed"}})
        << 1 << 0 << 1;
    QTest::newRow("a trash path that is relative")
        << head + QByteArray(write).replace("\"replaced\":false",
                                            "\"replaced\":true,\"trash\":\"files/a.jpg\"")
        << 0 << 0 << 1;
  }
  void ReadsDamagedJournals() {
    QFETCH(QByteArray, journal);
    QFETCH(int, outputs);
    QFETCH(int, withTime);
    QFETCH(int, damaged);
    const JournalContents contents = ParseJournal(journal);
    QCOMPARE(contents.Entries.size(), outputs);
    QCOMPARE(std::count_if(contents.Entries.cbegin(), contents.Entries.cend(),
                           [](const JournalEntry& e) { return e.MTime.has_value(); }),
             withTime);
    QCOMPARE(contents.DamagedLines, damaged);
  }

  // Undo of a journal cut short (or from another machine) does what its whole records allow
  // and reports the rest.
  void UndoesACutJournalAsFarAsItGoes() {
    Job.Paths = PutPhotos(3);
    Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    QCOMPARE(RunBatch(Host, Job).Written, 3);
    const QString journal = OnlyJournal();
    QByteArray bytes = ReadAll(journal);
    // Cut inside the record of the third write; the journal also names a file elsewhere.
    const int third = bytes.indexOf("\"path\":\"" + Out.toUtf8() + "p2.jpg");
    QVERIFY(third > 0);
    bytes = bytes.left(third + 10);
    bytes.insert(bytes.indexOf('\n') + 1, Record({{"op", "write"},
                                                  {"path", "/nowhere/x.jpg"},
                                                  {"size", 1},
                                                  {"sha256", QString(64, QLatin1Char('0'))}}));
    QVERIFY(WriteFile(journal, bytes));
    const UndoReport report = UndoRun(journal);
    QCOMPARE(report.DamagedLines, 1);
    QCOMPARE(report.Count(UndoItem::What::Removed), 2);
    QCOMPARE(report.Count(UndoItem::What::Kept), 1);  // outside the run's destination
    QVERIFY(!QFile::exists(Out + QStringLiteral("p0.jpg")));
    QVERIFY(QFile::exists(Out + QStringLiteral("p2.jpg")));
    QVERIFY(UndoReportLines(report).join('\n').contains(
        QStringLiteral("1 line(s) of the journal could not be read")));
  }

  // --undo of a file that is no run journal refuses it, and leaves it as it was: it is never
  // appended to.
  void UndoRefusesWhatIsNoJournal_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = Record(
        {{"op", "run"}, {"started", "2026-12-13T10:00:00"}, {"host", "h"}, {"folder", "/o/"}});
    const QByteArray write = Record({{"op", "write"},
                                     {"path", "/o/a.jpg"},
                                     {"size", 5},
                                     {"sha256", QString(64, QLatin1Char('a'))}});
    QTest::newRow("a picture") << ReadAll(ExamplePhoto(QStringLiteral("Garden.jpg")));
    QTest::newRow("an empty file") << QByteArray();
    QTest::newRow("a text") << QByteArray("milk\nbread\n");
    QTest::newRow("records without the run record first") << write + head;
    QTest::newRow("a run record without its destination")
        << Record({{"op", "run"}, {"started", "2026-12-13T10:00:00"}}) + write;
    QTest::newRow("a run record cut short") << head.left(40);
  }
  void UndoRefusesWhatIsNoJournal() {
    QFETCH(QByteArray, bytes);
    const QString program = BatchProgram();
    const QString file = Dir->path() + QStringLiteral("/pic.jpg");
    QVERIFY(WriteFile(file, bytes));
    SetModified(file, -3600);
    const QDateTime modified = QFileInfo(file).lastModified();
    const ProcessResult undo =
        RunProgram(program, {"--appdir", Dir->path() + QStringLiteral("/app"), "--undo", file});
    QCOMPARE(undo.ExitCode, 2);
    QCOMPARE(QString::fromUtf8(undo.Err), file + QStringLiteral(" is not a run journal\n"));
    QCOMPARE(undo.Out, QByteArray());
    QCOMPARE(ReadAll(file), bytes);
    QCOMPARE(QFileInfo(file).lastModified(), modified);
  }

  // A signal stops --undo after the file in hand, with what is left and exit 1; the undo
  // begun again knows what the first one took back (restored files by the kept file's
  // identity, removed ones by the journal) and completes the run's undo.
  void SignalStopsUndoAndUndoGoesOn_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void SignalStopsUndoAndUndoGoesOn() {
    QFETCH(int, signal);
    const QString program = BatchProgram();
    // Paths of about a thousand characters make each report line as long. A process cannot
    // get more than two pipe buffers (64 KiB each: the one the test read, the one it fills)
    // ahead of the test's reading, so the undo of 200 files is still under way when the
    // signal comes, however fast this machine.
    QString out = Dir->path() + QLatin1Char('/');
    for (const char letter : {'d', 'e', 'f', 'g'}) out += QString(250, QLatin1Char(letter)) + '/';
    QVERIFY(QDir().mkpath(out));
    constexpr int kFiles = 200;
    Job.Paths.clear();
    for (int i = 0; i < kFiles; ++i) {
      const QString path = Src + QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
      WritePicture(SolidPicture(16, 16, QColor::fromHsv(i, 200, 200)), path);
      Job.Paths << path;
      // Four in five replace an earlier export; the fifth is new.
      if (i % 5 != 0)
        QVERIFY(WriteFile(out + QFileInfo(path).fileName(), "earlier " + QByteArray::number(i)));
    }
    const QMap<QString, QByteArray> before = Snapshot(out);
    Host.Job.SetText(JobField::OutputFolder, out);
    Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    QCOMPARE(RunBatch(Host, Job).Written, kFiles);
    QCOMPARE(TrashFiles().size(), kFiles * 4 / 5);
    const QString journal = OnlyJournal();
    const QStringList arguments{"--appdir", Dir->path() + QStringLiteral("/app"), "--undo",
                                journal};

    QProcess first;
    first.start(program, arguments);
    QVERIFY(first.waitForStarted());
    while (!first.canReadLine()) QVERIFY2(first.waitForReadyRead(60000), "no line from --undo");
    // The first line is printed after the signal handlers are in place.
    QCOMPARE(::kill(static_cast<pid_t>(first.processId()), signal), 0);
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 1);
    const QStringList lines =
        QString::fromUtf8(first.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString summary = lines.value(lines.size() - 1);
    static const QRegularExpression kStopped(
        QStringLiteral("^Interrupted: Undo of the run of .*: (\\d+) removed, (\\d+) restored, 0 "
                       "kept, 0 missing; (\\d+) files? left, not taken back yet: undo the run "
                       "again to go on\\.$"));
    const QRegularExpressionMatch match = kStopped.match(summary);
    QVERIFY2(match.hasMatch(), qPrintable(summary));
    const int done = match.captured(1).toInt() + match.captured(2).toInt();
    const int left = match.captured(3).toInt();
    QCOMPARE(done + left, kFiles);
    QVERIFY2(left > 0, qPrintable(summary));
    QCOMPARE(lines.size(), done + 1);  // a line per file done, then the summary
    fprintf(stderr, "stopped with %d of %d files taken back\n", done, kFiles);

    const ProcessResult second = RunProgram(program, arguments);
    QCOMPARE(QString::fromUtf8(second.Err), QString());
    QVERIFY2(second.Out.endsWith(": 40 removed, 160 restored, 0 kept, 0 missing.\n"),
             second.Out.constData());
    QCOMPARE(second.ExitCode, 0);
    const QMap<QString, QByteArray> after = Snapshot(out);
    QVERIFY2(after == before, qPrintable(Difference(before, after)));
    QCOMPARE(TrashFiles(), QStringList());
  }

  // Where the journal cannot be written (a full disk, a file size limit), the message says
  // why in the system's words, for the run's journal and for what undo appends to one, also
  // when the system took a part of the record.
  void JournalWriteFailureSaysWhy_data() {
    QTest::addColumn<QString>("limit");
    QTest::newRow("a full file system") << "full";
    QTest::newRow("a file size limit") << "size";
  }
  void JournalWriteFailureSaysWhy() {
    QFETCH(QString, limit);
    const QString folder = Dir->path() + QStringLiteral("/small/");
    const QString journals = folder + QStringLiteral("Journal/");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray native = QFile::encodeName(folder);
    bool mounted = false;
    const auto unmount = qScopeGuard([&] {
      if (mounted) ::umount2(native.constData(), MNT_DETACH);
    });
    if (limit == QLatin1String("full")) {
      if (::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("a small file system cannot be mounted here (it takes root)");
      mounted = true;
    }
    QVERIFY(QDir().mkpath(journals));
    // A journal to append to. Its record is cut short: a few bytes still fit (in the last
    // page the file has on the full file system, below the size limit) and the rest does
    // not, the write that Qt reports as a short write without a reason.
    const QString older = journals + QStringLiteral("run-20261213-100000-000-1.jsonl");
    QVERIFY(WriteFile(older, QByteArray(limit == QLatin1String("full") ? 4060 : 10, 'x')));

    QString reason;
    struct rlimit oldLimit {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    auto restoreLimit = qScopeGuard([&] { ::setrlimit(RLIMIT_FSIZE, &oldLimit); });
    if (limit == QLatin1String("full")) {
      QFile filler(folder + QStringLiteral("filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray chunk(4096, 'f');
      while (filler.write(chunk) == chunk.size()) {
      }
      reason = QStringLiteral("No space left on device");
    } else {
      // Past the limit a write fails with EFBIG; the signal that would end the process first
      // is ignored, as a program under such a limit sees it.
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = oldLimit;
      small.rlim_cur = 50;  // shorter than any record
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
      reason = QStringLiteral("File too large");
    }

    QStringList texts;
    try {
      RunJournal journal(journals, Out);
      journal.Begin();
    } catch (const JournalError& e) {
      texts << e.Text();
    }
    try {
      UndoJournal journal(older);
      journal.TookBack(0, Out + QStringLiteral("a.jpg"), QStringLiteral("removed"));
    } catch (const JournalError& e) {
      texts << e.Text();
    }
    restoreLimit.dismiss();
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    QVERIFY2(texts.size() == 2, qPrintable(texts.join(QLatin1Char('\n'))));
    QVERIFY2(texts[0].startsWith(QStringLiteral("Cannot write the journal ") + journals +
                                 QStringLiteral("run-")) &&
                 texts[0].endsWith(QStringLiteral(": ") + reason),
             qPrintable(texts[0]));
    QCOMPARE(texts[1], QStringLiteral("Cannot write the journal %1: %2").arg(older, reason));
  }

  // quillomar-batch killed at random moments of a run (replacing files of a destination with
  // a sub-folder to make, or editing in place), then --undo: exactly the files that were
  // there before, byte for byte.
  void KilledRunsAreUndoneCompletely() {
    const QString program = BatchProgram();
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QString app = Dir->path() + QStringLiteral("/app");
    QDir().mkpath(app);

    const auto prepare = [&](bool inPlace) {
      QDir(Src).removeRecursively();
      QDir(Out).removeRecursively();
      QDir().mkpath(Out);
      PutPhotos(20, 6);
      if (!inPlace)
        // Half the outputs of the top folder exist; the sub-folder is the run's to make.
        for (int i = 0; i < 14; i += 2)
          QFile::copy(ExamplePhoto(kPhotos[(i + 1) % 4]), Out + QStringLiteral("p%1.jpg").arg(i));
    };
    const auto arguments = [&](bool inPlace) {
      QStringList args{"--appdir", app,     "--quiet",     "--jobs", "1",           "--replace",
                       "all",      "--set", "RsWidth=200", "--set",  "RsHeight=150"};
      if (inPlace)
        args << "--in-place"
             << "--output" << Src;
      else
        args << "--output" << Out;
      return args << Src;
    };

    // How long a whole run takes here, so that the kills fall across all of it.
    prepare(false);
    QElapsedTimer timer;
    timer.start();
    const ProcessResult whole = RunProgram(program, arguments(false));
    QCOMPARE(whole.ExitCode, 0);
    const int span = std::max<int>(50, static_cast<int>(timer.elapsed()));

    int killed = 0;
    for (int trial = 0; trial < 10; ++trial) {
      const bool inPlace = trial % 2 == 1;
      prepare(inPlace);
      QDir(app + QStringLiteral("/Journal")).removeRecursively();
      const QString watched = inPlace ? Src : Out;
      const QMap<QString, QByteArray> before = Snapshot(watched);
      const int delay = static_cast<int>(random.bounded(span));
      QProcess process;
      process.start(program, arguments(inPlace));
      QVERIFY(process.waitForStarted());
      if (!process.waitForFinished(delay)) {
        ++killed;
        process.kill();
        process.waitForFinished();
      }
      const ProcessResult undo = RunProgram(program, {"--appdir", app, "--undo"});
      const QString context = QStringLiteral("seed %1, trial %2, killed after %3 ms: %4 %5")
                                  .arg(seed)
                                  .arg(trial)
                                  .arg(delay)
                                  .arg(QString::fromUtf8(undo.Out), QString::fromUtf8(undo.Err));
      QVERIFY2(undo.ExitCode == 0 || undo.Err.startsWith("No run to undo"), qPrintable(context));
      const QMap<QString, QByteArray> after = Snapshot(watched);
      QVERIFY2(after == before,
               qPrintable(Difference(before, after) + QStringLiteral("; ") + context));
    }
    // Most kills should fall inside the run; a machine so loaded that none does tests nothing.
    fprintf(stderr, "%d of 10 runs killed before their end (a whole run: %d ms)\n", killed, span);
    QVERIFY2(killed > 0, "every run ended before its kill");
  }
};

QTEST_GUILESS_MAIN(TestRunUndo)
#include "tst_RunUndo.moc"
