#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>

#include "common/Requirements.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"

namespace {

// Name -> bytes of every file below folder.
QMap<QString, QByteArray> FilesOf(const QString& folder) {
  QMap<QString, QByteArray> files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    files.insert(path.mid(folder.size() + 1), ReadAll(path));
  }
  return files;
}

// The lines of report files, each as "index outcome output" with the output relative to out,
// sorted by index: what the shards' reports say together, comparable with one run's.
QStringList ReportEntries(const QStringList& reports, const QString& out) {
  QList<QPair<int, QString>> entries;
  for (const QString& report : reports)
    for (const QByteArray& line : ReadAll(report).split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      QString output = o.value("output").toString();
      output.replace(out, QStringLiteral("OUT"));
      const int index = o.value("index").toInt(-1);
      entries << qMakePair(
          index, QStringLiteral("%1 %2 %3").arg(index).arg(o.value("outcome").toString(), output));
    }
  std::sort(entries.begin(), entries.end());
  QStringList lines;
  for (const auto& entry : entries) lines << entry.second;
  return lines;
}

}  // namespace

// Runs spread over several processes: a list of paths, its shares, and resuming a share.
class TestBatchShards : public QObject {
  Q_OBJECT

 private:
  QString Program;
  std::unique_ptr<QTemporaryDir> Dir;
  QString App, Src;
  QStringList Photos;  // the sources, in list order

  ProcessResult Run(const QStringList& args) {
    return RunProgram(Program, QStringList{"--appdir", App, "--quiet"} + args, 120000, Dir->path());
  }

  // The job of these tests: small outputs renamed with a counter.
  static QStringList JobArgs() {
    return {"--set",    "RenameChecked=1", "--set",      "RnMask=pic_###", "--set",
            "RsType=2", "--set",           "RsWidth=48", "--replace",      "skip"};
  }

  // Writes list.txt anew: the photos' list with an empty line put in at line at (from 0).
  // Returns its lines.
  QStringList ListWithAnEmptyLine(int at) {
    QStringList lines = Photos;
    lines.insert(at, QString());
    if (!WriteFile(Dir->filePath("list.txt"), lines.join('\n').toUtf8() + '\n'))
      qFatal("cannot write the list");
    return lines;
  }

  // copies of the example photos in src/, src/a/ and src/a/b/, listed in list.txt in an order
  // that is not the folders' (and with a missing file among them).
  void PutPhotos(int copies) {
    const QStringList names = {"Garden.jpg", "Storm.jpg", "LadyBird.jpg", "YellowFlower.jpg"};
    const QStringList folders = {"", "a/", "a/b/"};
    for (int c = 0; c < copies; ++c)
      for (int i = 0; i < names.size(); ++i) {
        const QString path =
            Src + folders[(c + i) % 3] + QStringLiteral("%1-%2").arg(c).arg(names[i]);
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(QFile::copy(ExamplePhoto(names[i]), path));
        Photos << path;
      }
    std::reverse(Photos.begin(), Photos.end());
    Photos.insert(Photos.size() / 2, Src + "a/gone.jpg");
    QVERIFY(WriteFile(Dir->filePath("list.txt"), Photos.join('\n').toUtf8() + '\n'));
  }

 private slots:
  void initTestCase() {
    Program = BatchProgram();
    REQUIRE_BATCH_PROGRAM();
    SKIP_WITHOUT_JPEG();
  }

  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    App = Dir->filePath("app");
    Src = Dir->filePath("src/");
    QDir().mkpath(App);
    Photos.clear();
  }

  // N processes, each with its share of the list (or of the folder scan), write together the
  // very files, under the very names, that one run writes; their reports together say what
  // one run's says.
  void ShardsTogetherWriteWhatOneRunWrites_data() {
    QTest::addColumn<bool>("scan");
    QTest::newRow("list with --base") << false;
    QTest::newRow("folder scan") << true;
  }
  void ShardsTogetherWriteWhatOneRunWrites() {
    QFETCH(bool, scan);
    PutPhotos(5);
    const QStringList source =
        scan ? QStringList{"--recursive", Src} : QStringList{"--list", "list.txt", "--base", Src};
    const QString single = Dir->filePath("single");
    QDir().mkpath(single);
    const ProcessResult one =
        Run(JobArgs() + source + QStringList{"--output", single, "--report", "single.jsonl"});
    QCOMPARE(one.ExitCode, scan ? 0 : 1);  // the list has a missing file
    const QMap<QString, QByteArray> expected = FilesOf(single);
    QCOMPARE(expected.size(), 20);
    // Every picture has the number of its place in the list; the missing one keeps its own.
    QStringList numbers;
    for (const QString& name : expected.keys()) numbers << name.section("pic_", 1).left(3);
    numbers.sort();
    QStringList places;
    for (int i = 0; i < Photos.size(); ++i)
      if (QFileInfo(Photos[i]).isFile())
        places << QStringLiteral("%1").arg(i + 1, 3, 10, QChar('0'));
    if (scan) {
      places.clear();
      for (int i = 1; i <= 20; ++i) places << QStringLiteral("%1").arg(i, 3, 10, QChar('0'));
    }
    QCOMPARE(numbers, places);
    const QStringList expectedReport = ReportEntries({Dir->filePath("single.jsonl")}, single);

    for (const int n : {1, 2, 3, 7}) {
      const QString out = Dir->filePath(QStringLiteral("out%1").arg(n));
      QDir().mkpath(out);
      QStringList reports;
      for (int k = 0; k < n; ++k) {
        reports << Dir->filePath(QStringLiteral("r%1-%2.jsonl").arg(n).arg(k));
        const ProcessResult share =
            Run(JobArgs() + source +
                QStringList{"--output", out, "--shard", QStringLiteral("%1/%2").arg(k).arg(n),
                            "--report", reports.last()});
        QVERIFY2(share.ExitCode == 0 || share.ExitCode == 1, share.Err.constData());
      }
      QCOMPARE(FilesOf(out).keys(), expected.keys());
      QVERIFY2(FilesOf(out) == expected, qPrintable(QStringLiteral("%1 shards").arg(n)));
      QCOMPARE(ReportEntries(reports, out), expectedReport);
    }
  }

  // A folder's pictures are taken by name, numbers by their value: the running numbers, and the
  // pictures of each share, follow the names whatever order the file system keeps them in.
  void FolderScanTakesThePicturesByName() {
    // Made out of order; the widths tell them apart.
    QDir().mkpath(Src);
    const QList<QPair<QString, int>> pictures{
        {"p1283.png", 18}, {"Zebra.png", 19}, {"p99.png", 16}, {"apple.png", 15}, {"p383.png", 17}};
    for (const auto& [name, width] : pictures)
      WritePicture(SolidPicture(width, 10, Qt::green), Src + name);
    const QStringList job{"--set", "RenameChecked=1", "--set", "RnMask=n_#",
                          "--set", "ResizeChecked=0", "--set", "OutputFormat=2"};
    const auto widths = [](const QString& folder) {
      QStringList found;
      for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        found << QStringLiteral("%1:%2").arg(name).arg(ReadHeaderFacts(folder + '/' + name).Width);
      return found;
    };
    const QString whole = Dir->filePath("whole"), share = Dir->filePath("share");
    QDir().mkpath(whole);
    QDir().mkpath(share);
    QCOMPARE(Run(job + QStringList{"--output", whole, Src}).ExitCode, 0);
    QCOMPARE(widths(whole),
             (QStringList{"n_1.png:15", "n_2.png:16", "n_3.png:17", "n_4.png:18", "n_5.png:19"}));
    QCOMPARE(Run(job + QStringList{"--output", share, "--shard", "1/2", Src}).ExitCode, 0);
    QCOMPARE(widths(share), (QStringList{"n_2.png:16", "n_4.png:18"}));
  }

  // Two listed pictures of one name in different folders, without --base, have one output
  // name. One run writes the first and skips the second; shares do the same, so two processes
  // never write one file.
  void SharesNeverWriteOneFile() {
    QDir().mkpath(Src + "x");
    QDir().mkpath(Src + "y");
    QVERIFY(QFile::copy(ExamplePhoto("Garden.jpg"), Src + "x/same.jpg"));
    QVERIFY(QFile::copy(ExamplePhoto("Storm.jpg"), Src + "y/same.jpg"));
    QVERIFY(WriteFile(Dir->filePath("list.txt"), "src/x/same.jpg\nsrc/y/same.jpg\n"));
    const QStringList job = {"--set",     "RsType=2", "--set",  "RsWidth=48",
                             "--replace", "all",      "--list", "list.txt"};
    const QString single = Dir->filePath("single"), shared = Dir->filePath("shared");
    QDir().mkpath(single);
    QDir().mkpath(shared);
    Run(job + QStringList{"--output", single, "--report", "single.jsonl"});
    const ProcessResult first =
        Run(job + QStringList{"--output", shared, "--shard", "0/2", "--report", "0.jsonl"});
    const ProcessResult second =
        Run(job + QStringList{"--output", shared, "--shard", "1/2", "--report", "1.jsonl"});
    QCOMPARE(first.ExitCode, 0);
    QCOMPARE(second.ExitCode, 0);
    QVERIFY2(second.Err.contains("line 1 of the list, which another share writes"),
             second.Err.constData());
    QCOMPARE(FilesOf(shared).keys(), QStringList{"same.jpg"});
    QVERIFY(FilesOf(shared) == FilesOf(single));
    QCOMPARE(ReportEntries({Dir->filePath("0.jsonl"), Dir->filePath("1.jsonl")}, shared),
             ReportEntries({Dir->filePath("single.jsonl")}, single));
    QCOMPARE(ReportEntries({Dir->filePath("single.jsonl")}, single),
             (QStringList{"0 written OUT/same.jpg", "1 skipped OUT/same.jpg"}));
  }

  // A share killed in the middle of its run is run again with its report (read before the
  // same file is written anew): the pictures it wrote are left as they are (with a line each),
  // an output removed since is written again, and the rest is written; everything ends as one
  // whole run would have it.
  void ResumeWritesOnlyWhatIsMissing() {
    PutPhotos(8);
    const QString out = Dir->filePath("out");
    QDir().mkpath(out);
    const QString report = Dir->filePath("killed.jsonl");
    const QStringList share =
        JobArgs() + QStringList{"--list", "list.txt", "--base", Src,      "--output",
                                out,      "--shard",  "1/2",    "--jobs", "1"};
    QProcess process;
    process.setWorkingDirectory(Dir->path());
    process.start(Program, QStringList{"--appdir", App, "--quiet", "--set", "ResizeChecked=0",
                                       "--report", report} +
                               share);
    QVERIFY(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (ReadAll(report).count("\"written\"") < 4 && timer.elapsed() < 60000 &&
           process.state() == QProcess::Running)
      QThread::msleep(2);
    QVERIFY2(process.state() == QProcess::Running, "the share ended before it could be killed");
    process.kill();
    QVERIFY(process.waitForFinished());

    // The outputs the killed share wrote, as it wrote them; one of them removed since.
    QMap<QString, QDateTime> before;
    QString removed;
    for (const QByteArray& line : ReadAll(report).split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.value("outcome").toString() != "written") continue;
      const QString path = o.value("output").toString();
      if (removed.isEmpty()) {
        removed = path;
        QVERIFY(QFile::remove(path));
      } else {
        before.insert(path, QFileInfo(path).lastModified());
      }
    }
    QThread::msleep(1100);  // a rewritten file would show a later time

    const ProcessResult resumed =
        RunProgram(Program,
                   QStringList{"--appdir", App, "--set", "ResizeChecked=0", "--verbose", "--report",
                               report, "--resume", report} +
                       share,
                   120000, Dir->path());
    QVERIFY2(resumed.ExitCode == 0, resumed.Err.constData());
    int resumedLines = 0;
    QStringList written;
    for (const QByteArray& line : ReadAll(report).split('\n')) {
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.value("resumed").toBool()) ++resumedLines;
      if (o.value("outcome").toString() == "written") written << o.value("output").toString();
    }
    QCOMPARE(resumedLines, before.size());
    QVERIFY(written.contains(removed));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      QVERIFY(!written.contains(it.key()));
      QCOMPARE(QFileInfo(it.key()).lastModified(), it.value());
      QVERIFY(resumed.Out.contains("Written by an earlier run: " + it.key().toUtf8()));
    }

    const QString whole = Dir->filePath("whole");
    QDir().mkpath(whole);
    const QStringList wholeShare =
        JobArgs() + QStringList{"--set", "ResizeChecked=0", "--list", "list.txt", "--base",
                                Src,     "--output",        whole,    "--shard",  "1/2"};
    Run(wholeShare);
    QVERIFY(FilesOf(out) == FilesOf(whole));
  }

  // The list from standard input, NUL-separated as find -print0 gives it; a line that names no
  // picture fails on its own line and the others are written.
  void ReadsTheListFromStandardInput() {
    QDir().mkpath(Src);
    QVERIFY(QFile::copy(ExamplePhoto("Garden.jpg"), Src + "one\nline.jpg"));
    QVERIFY(QFile::copy(ExamplePhoto("Storm.jpg"), Src + "two.jpg"));
    const QString out = Dir->filePath("out");
    QDir().mkpath(out);
    QProcess process;
    process.setWorkingDirectory(Dir->path());
    process.start(Program, {"--appdir", App, "--set", "RsType=2", "--set", "RsWidth=48", "--output",
                            out, "--list0", "-", "--report", "r.jsonl"});
    QVERIFY(process.waitForStarted());
    process.write(QByteArray("src/one\nline.jpg\0\0src/two.jpg\0src/bad\xff.jpg", 40));
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 1);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("Failed: Line 2 of the list is empty."), err.constData());
    QVERIFY2(err.contains("Line 4 of the list is not a valid name"), err.constData());
    QCOMPARE(FilesOf(out).keys(), (QStringList{"one_line.jpg", "two.jpg"}));
    QCOMPARE(ReportEntries({Dir->filePath("r.jsonl")}, out),
             (QStringList{"0 written OUT/one_line.jpg", "1 failed ", "2 written OUT/two.jpg",
                          "3 failed "}));
  }

  // The check before a run follows a list's numbering: each share's targets are the files that
  // share then writes, under the same names and with the same indices; a line that names no
  // picture is shown as failing; and with --resume, what an earlier run wrote is shown as done.
  void DryRunFollowsTheListsNumbering() {
    PutPhotos(2);
    const QStringList lines = ListWithAnEmptyLine(3);
    const QString out = Dir->filePath("out");
    QDir().mkpath(out);
    const QStringList job =
        JobArgs() + QStringList{"--list", "list.txt", "--base", Src, "--output", out};
    int problems = 0;
    qsizetype writtenBySecond = 0;
    for (const QString& share : {QStringLiteral("0/2"), QStringLiteral("1/2")}) {
      const QString check = Dir->filePath("check.jsonl");
      const ProcessResult checked =
          Run(job + QStringList{"--shard", share, "--dry-run", "--report", check});
      QMap<int, QString> foreseen;  // index: target
      int shareProblems = 0;
      for (const QByteArray& line : ReadAll(check).split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("problem").toBool()) {
          ++shareProblems;
          QCOMPARE(o.value("status").toString(), QStringLiteral("unreadable"));
          continue;
        }
        QCOMPARE(o.value("status").toString(), QStringLiteral("new"));
        foreseen.insert(o.value("index").toInt(), o.value("output").toString());
      }
      QCOMPARE(checked.ExitCode, shareProblems > 0 ? 1 : 0);
      problems += shareProblems;

      const QString report = Dir->filePath(QStringLiteral("run-%1.jsonl").arg(share.left(1)));
      Run(job + QStringList{"--shard", share, "--report", report});
      QMap<int, QString> written;
      for (const QByteArray& line : ReadAll(report).split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value("outcome").toString() == "written")
          written.insert(o.value("index").toInt(), o.value("output").toString());
      }
      QCOMPARE(foreseen, written);
      QVERIFY(!foreseen.isEmpty());
      writtenBySecond = written.size();
    }
    // The empty line and the missing file.
    QCOMPARE(problems, 2);

    const ProcessResult resumed =
        Run(job + QStringList{"--shard", "1/2", "--dry-run", "--resume", "run-1.jsonl"});
    int done = 0;
    for (const QByteArray& line : resumed.Out.split('\n')) {
      const QList<QByteArray> fields = line.split('\t');
      if (fields.size() < 4) continue;
      if (fields[2] == "done") {
        ++done;
        QVERIFY2(fields[3].startsWith("Written by an earlier run: " + fields[1]), line.constData());
      } else {
        QCOMPARE(fields[2], QByteArray("unreadable"));
      }
    }
    QCOMPARE(done, writtenBySecond);
  }

  // With extra sizes every output of a picture has its report line, whatever became of the
  // picture: a line of the list that names no picture fails both, a missing file fails both,
  // and a resumed run gives a resumed line for each output an earlier run wrote. A picture
  // whose extra output was removed since, or whose lines the report lost (a run killed between
  // its outputs), is made again, both outputs.
  void EveryOutputHasItsLineAndIsResumed() {
    PutPhotos(2);
    const QStringList lines = ListWithAnEmptyLine(1);
    const QString out = Dir->filePath("out");
    QDir().mkpath(out);
    const QStringList job = JobArgs() + QStringList{"--set",     "Extra1Checked=1",
                                                    "--set",     "Extra1Width=32",
                                                    "--set",     "Extra1Height=32",
                                                    "--set",     "Extra1Folder=small",
                                                    "--list",    "list.txt",
                                                    "--base",    Src,
                                                    "--output",  out,
                                                    "--replace", "all"};
    QCOMPARE(Run(job + QStringList{"--report", "first.jsonl"}).ExitCode, 1);
    // index: the outcomes of its lines, in order.
    const auto outcomes = [&](const QString& report) {
      QMap<int, QStringList> byIndex;
      for (const QByteArray& line : ReadAll(Dir->filePath(report)).split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        byIndex[o.value("index").toInt()]
            << (o.value("resumed").toBool() ? QStringLiteral("resumed")
                                            : o.value("outcome").toString());
      }
      return byIndex;
    };
    const QMap<int, QStringList> first = outcomes("first.jsonl");
    QCOMPARE(first.size(), lines.size());
    const int empty = 1, gone = lines.indexOf(Src + "a/gone.jpg");
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
      const bool fails = it.key() == empty || it.key() == gone;
      QCOMPARE(it.value(),
               fails ? (QStringList{"failed", "failed"}) : (QStringList{"written", "written"}));
    }

    // The extra output of the first picture removed; the extra output's line of the third
    // picture lost.
    QList<QByteArray> report = ReadAll(Dir->filePath("first.jsonl")).split('\n');
    // The line of the extra output of picture index (its second line).
    const auto extraLine = [&](int index) {
      for (int i = 0; i + 1 < report.size(); ++i)
        if (QJsonDocument::fromJson(report[i]).object().value("index").toInt(-1) == index)
          return i + 1;
      return -1;
    };
    QVERIFY(QFile::remove(
        QJsonDocument::fromJson(report[extraLine(0)]).object().value("output").toString()));
    report.removeAt(extraLine(2));
    QVERIFY(WriteFile(Dir->filePath("edited.jsonl"), report.join('\n')));

    QCOMPARE(
        Run(job + QStringList{"--report", "second.jsonl", "--resume", "edited.jsonl"}).ExitCode, 1);
    const QMap<int, QStringList> second = outcomes("second.jsonl");
    QCOMPARE(second.size(), lines.size());
    for (auto it = second.cbegin(); it != second.cend(); ++it) {
      QStringList expected{"resumed", "resumed"};
      if (it.key() == empty || it.key() == gone) expected = QStringList{"failed", "failed"};
      if (it.key() == 0 || it.key() == 2) expected = QStringList{"written", "written"};
      QCOMPARE(it.value(), expected);
    }
    QCOMPARE(FilesOf(out).size(), 2 * (lines.size() - 2));
  }

  // A list numbers its pictures from the start number by their index, also past the top of the
  // start number's range (99999), where the stored counter stops: the run ends.
  void NumbersPastTheTopOfTheStartNumbersRange() {
    PutPhotos(1);
    const QString out = Dir->filePath("out");
    QDir().mkpath(out);
    const ProcessResult result = RunProgram(
        Program,
        {"--appdir", App, "--quiet", "--set", "RenameChecked=1", "--set", "RnMask=pic_#", "--set",
         "StartNo=99998", "--set", "ResizeChecked=0", "--output", out, "--list", "list.txt"},
        60000, Dir->path());
    QCOMPARE(result.ExitCode, 1);  // the missing file of the list
    // The third line, the missing file, keeps its number.
    QCOMPARE(FilesOf(out).keys(),
             (QStringList{"pic_100001.jpg", "pic_100002.jpg", "pic_99998.jpg", "pic_99999.jpg"}));
  }

  void UsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString shard = "--shard needs K/N";
    QTest::newRow("K = N") << QStringList{"--shard", "2/2", "src"} << shard;
    QTest::newRow("N = 0") << QStringList{"--shard", "0/0", "src"} << shard;
    QTest::newRow("garbage") << QStringList{"--shard", "half", "src"} << shard;
    QTest::newRow("--save with --shard")
        << QStringList{"--shard", "0/2", "--save", "src"} << "--save cannot be used with --shard";
    QTest::newRow("--list and PATH")
        << QStringList{"--list", "list.txt", "src"} << "take the place of PATH arguments";
    QTest::newRow("--list and --list0")
        << QStringList{"--list", "a", "--list0", "b"} << "exclude each other";
    QTest::newRow("--base without a list")
        << QStringList{"--base", "src", "src"} << "--base goes with --list";
    QTest::newRow("--base not a folder")
        << QStringList{"--list", "list.txt", "--base", "nowhere"} << "--base needs a folder";
    QTest::newRow("unreadable list")
        << QStringList{"--list", "nowhere.txt"} << "Cannot read the list nowhere.txt";
    // A run that resumed from less than it was given would make (and replace) again what was
    // written.
    QTest::newRow("--resume, a report that is not there")
        << QStringList{"--replace", "all", "--resume", "missing.jsonl", "src"}
        << "Cannot read the report missing.jsonl: No such file or directory";
    QTest::newRow("--resume, a report that cannot be read")
        << QStringList{"--replace", "all", "--resume", "src", "--", "src"}
        << "Cannot read the report src: ";
    QTest::newRow("--dry-run --resume, a report that is not there")
        << QStringList{"--dry-run", "--resume", "missing.jsonl", "src"}
        << "Cannot read the report missing.jsonl";
  }
  void UsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QDir().mkpath(Src);
    const ProcessResult result = Run(QStringList{"--output", Dir->filePath("app")} + args);
    QCOMPARE(result.ExitCode, 2);
    QVERIFY2(result.Err.contains(message.toUtf8()), result.Err.constData());
  }
};

QTEST_GUILESS_MAIN(TestBatchShards)
#include "tst_BatchShards.moc"
