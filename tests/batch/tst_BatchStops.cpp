#include <QtTest>

#include "batch/BatchCommandFixture.h"
#include "imaging/PictureIO.h"

// quillomar-batch stopped in the middle of a run: a disk that fills up, a signal (one to
// stop before the next picture, a second to end at once), a kill; what it leaves is always
// complete, and the next run cleans up after it.
class TestBatchStops : public QObject, BatchCommandFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { InitProgram(); }
  void init() { ResetFolders(); }

  // A disk that fills up in the middle of a run: the run stops with the system's reason, the
  // pictures written before stay, nothing half-written or temporary is left, the file that the
  // failed picture would have replaced is unchanged, and the rest is reported as not processed.
  void FullDiskStopsTheRunAndKeepsEveryFile() {
    PutPhotos();
    const QStringList photos = {
        Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("Storm.jpg"),
        Src + QStringLiteral("sub/LadyBird.jpg"), Src + QStringLiteral("sub/YellowFlower.jpg")};
    const QStringList job = {"--set",           "OutputFormat=2", "--set",
                             "ResizeChecked=0", "--replace",      "all"};
    // The sizes of the outputs, from a run with room enough.
    const ProcessResult sizing = Run(job + QStringList{"--output", Out} + photos);
    QVERIFY2(sizing.ExitCode == 0, sizing.Err.constData());
    const auto pages = [](qint64 bytes) { return (bytes + 4095) / 4096 * 4096; };
    const qint64 firstTwo = pages(QFileInfo(Out + QStringLiteral("/Garden.png")).size()) +
                            pages(QFileInfo(Out + QStringLiteral("/Storm.png")).size());
    const qint64 third = pages(QFileInfo(Out + QStringLiteral("/LadyBird.png")).size());

    const QString small = Dir->path() + QStringLiteral("/small");
    SmallFileSystem disk(small, 3);
    if (!disk.IsMounted()) QSKIP(qPrintable(disk.Problem()));
    QVERIFY(WriteFile(small + QStringLiteral("/LadyBird.png"), "old"));
    // Room for the first two outputs and half of the third.
    const qint64 room = QStorageInfo(small).bytesAvailable();
    QVERIFY(room > firstTwo + third);
    const QByteArray filler(room - firstTwo - third / 2, 'f');
    QVERIFY(WriteFile(small + QStringLiteral("/filler"), filler));

    const QString report = Dir->path() + QStringLiteral("/report.json");
    const ProcessResult result =
        Run(job + QStringList{"--output", small, "--jobs", "2", "--report", report} + photos);
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(result.Err.contains("Cannot write " + small.toUtf8() +
                                 "/LadyBird.png: No space left on device"),
             result.Err.constData());
    // The reason is said once, on the failed picture's line; then that the run has stopped.
    QCOMPARE(result.Err.count("No space left on device"), 1);
    QVERIFY2(result.Err.contains("LadyBird.png: No space left on device\n"
                                 "The batch process has been stopped.\n"),
             result.Err.constData());
    QVERIFY2(result.Out.startsWith("Stopped: 2 written, 0 skipped, 1 failed, 1 not processed"),
             result.Out.constData());
    QCOMPARE(FilesBelow(small), (QStringList{"Garden.png", "LadyBird.png", "Storm.png", "filler"}));
    QCOMPARE(ReadAll(small + QStringLiteral("/LadyBird.png")), QByteArray("old"));
    QCOMPARE(ReadAll(small + QStringLiteral("/filler")), filler);
    for (const QString& name : {QStringLiteral("Garden.png"), QStringLiteral("Storm.png")})
      QCOMPARE(ReadAll(small + QLatin1Char('/') + name), ReadAll(Out + QLatin1Char('/') + name));
    QCOMPARE(ReportOutcomes(report),
             (QStringList{"Garden.jpg written", "Storm.jpg written", "LadyBird.jpg failed",
                          "YellowFlower.jpg not processed"}));
  }

  // A write that a full disk cuts short in the middle (the disk's last page filled by part of
  // a line) says the system's reason, not "Unknown error": the report's lines, and --save's
  // settings file (which stays as it was).
  void WriteCutShortByAFullDiskSaysWhy_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("--report") << false;
    QTest::newRow("--save") << true;
  }

  void WriteCutShortByAFullDiskSaysWhy() {
    QFETCH(bool, save);
    PutPhotos(save ? 1 : 5);
    const QString small = Dir->path() + QStringLiteral("/small");
    SmallFileSystem disk(small, 1);
    if (!disk.IsMounted()) QSKIP(qPrintable(disk.Problem()));
    const QString settings = small + QStringLiteral("/job.set");
    // More than a page, so that its write is cut at the page's end.
    const QByteArray setup = "[Setup]\r\nResizeChecked=0\r\nMine=" + QByteArray(6000, 'x') + "\r\n";
    if (save) QVERIFY(WriteFile(settings, setup));
    // Filled, then one page given back: the first write of the new file takes it, and the
    // write that passes its end is cut short.
    const QString fillerPath = small + QStringLiteral("/filler");
    QFile filler(fillerPath);
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    QVERIFY(filler.resize(filler.size() - 4096));
    filler.close();
    const QString report = small + QStringLiteral("/report.json");
    const ProcessResult result =
        save ? Run({"--output", Out, "--settings-file", settings, "--save", Src})
             : Run({"--output", Out, "--set", "ResizeChecked=0", "--recursive", "--report", report,
                    Src});
    QCOMPARE(result.ExitCode, 1);
    const QString written = save ? settings : report;
    QVERIFY2(result.Err.contains(QStringLiteral("Cannot write %1%2: No space left on device\n")
                                     .arg(save ? QString() : QStringLiteral("the report "), written)
                                     .toUtf8()),
             result.Err.constData());
    QVERIFY2(!result.Err.contains("Unknown error"), result.Err.constData());
    if (save) {
      QCOMPARE(ReadAll(settings), setup);
    } else {
      // Cut short, in the middle of a line.
      QVERIFY(ReadAll(report).size() > 4000);
      QVERIFY(!ReadAll(report).endsWith('\n'));
    }
  }

  // A report that cannot be written completely (a full disk, a device that is always full) is
  // an error of the run, named on standard error; the pictures are written all the same.
  void ReportOnAFullDiskIsAnError_data() {
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("a full tmpfs") << true;
    QTest::newRow("/dev/full") << false;
  }

  void ReportOnAFullDiskIsAnError() {
    QFETCH(bool, tmpfs);
    PutPhotos();
    QString report = QStringLiteral("/dev/full");
    std::unique_ptr<SmallFileSystem> disk;
    if (tmpfs) {
      const QString small = Dir->path() + QStringLiteral("/small");
      disk = std::make_unique<SmallFileSystem>(small, 1);
      if (!disk->IsMounted()) QSKIP(qPrintable(disk->Problem()));
      // Filled to the last byte.
      QFile filler(small + QStringLiteral("/filler"));
      QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size()) {
      }
      filler.close();
      report = small + QStringLiteral("/report.json");
    }
    const ProcessResult result = Run({"--output", Out, "--report", report, Src});
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(
        result.Err.contains(QStringLiteral("Cannot write the report %1: No space left on device\n")
                                .arg(report)
                                .toUtf8()),
        result.Err.constData());
    QVERIFY2(result.Out.startsWith("2 written, 0 skipped, 0 failed"), result.Out.constData());
    QCOMPARE(FilesBelow(Out), (QStringList{"Garden.jpg", "Storm.jpg"}));
  }

  // Ctrl+C is the Abort button, and so are SIGTERM and SIGHUP (what kill, timeout, systemd and
  // a closing terminal send): the run stops before the next picture, exits with 1, what it
  // wrote is complete and logged, and the report accounts for every picture.
  void InterruptStopsBeforeTheNextPicture_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }

  void InterruptStopsBeforeTheNextPicture() {
    QFETCH(int, signal);
    PutPhotos(6);
    const QString report = Dir->filePath(QStringLiteral("report.jsonl"));
    QProcess process;
    process.start(Program, {"--appdir", App, "--output", Out, "--recursive", "--report", report,
                            "--set", "OutputFormat=2", Src});
    QVERIFY(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (FilesBelow(Out).filter(QStringLiteral(".png")).size() < 2 && timer.elapsed() < 60000 &&
           process.state() == QProcess::Running)
      QThread::msleep(5);
    QVERIFY2(process.state() == QProcess::Running, "the run ended before it could be stopped");
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QStringList written = FilesBelow(Out);
    QVERIFY(written.size() >= 2 && written.size() < 24);
    QCOMPARE(ReadAll(App + QStringLiteral("/Log.dat")).count("]Process>"), written.size());
    // What was done and what was not.
    QCOMPARE(process.readAllStandardOutput(),
             QStringLiteral("Interrupted: %1 written, 0 skipped, 0 failed, %2 not processed; "
                            "destination: %3/\n")
                 .arg(written.size())
                 .arg(24 - written.size())
                 .arg(Out)
                 .toUtf8());
    const QStringList outcomes = ReportOutcomes(report);
    QCOMPARE(outcomes.size(), 24);
    QCOMPARE(outcomes.filter(QStringLiteral(" written")).size(), written.size());
    QCOMPARE(outcomes.filter(QStringLiteral(" not processed")).size(), 24 - written.size());
  }

  // A second signal ends the program at once, by that signal: here while it waits for the
  // answer to a replace question, which the first signal does not end.
  void SecondSignalEndsAtOnce_data() { InterruptStopsBeforeTheNextPicture_data(); }

  void SecondSignalEndsAtOnce() {
    QFETCH(int, signal);
    PutPhotos();
    QVERIFY(WriteFile(Out + QStringLiteral("/Garden.jpg"), "old"));
    QProcess process;
    process.start(Program, {"--appdir", App, "--output", Out, "--replace", "ask",
                            Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("Storm.jpg")});
    QVERIFY(process.waitForStarted());
    QByteArray err;
    QElapsedTimer timer;
    timer.start();
    while (!err.contains("Replace file:") && timer.elapsed() < 60000 &&
           process.state() == QProcess::Running) {
      process.waitForReadyRead(100);
      err += process.readAllStandardError();
    }
    QVERIFY2(err.contains("Replace file:"), err.constData());
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(!process.waitForFinished(300));
    ::kill(static_cast<pid_t>(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(ReadAll(Out + QStringLiteral("/Garden.jpg")), QByteArray("old"));
  }

  // The hidden temporary files that a killed run leaves beside its outputs are removed by the
  // next run from the folders it writes to; files of another naming, and folders it does not
  // write to, are left alone.
  void LeftoverTemporariesAreRemovedByTheNextRun() {
    PutPhotos();
    const QString leftover = QStringLiteral(".quillomar-00112233445566aa.tmp");
    const QStringList kept = {QStringLiteral("other/") + leftover,
                              QStringLiteral(".quillomar-notours.tmp")};
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& name : QStringList{leftover, QStringLiteral("sub/") + leftover} + kept) {
      const QString path = Out + QLatin1Char('/') + name;
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("half a picture");
      file.flush();
      QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
    const ProcessResult result = Run({"--output", Out, "--recursive", Src});
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QCOMPARE(FilesBelow(Out),
             (QStringList{".quillomar-notours.tmp", "Garden.jpg", "Storm.jpg", "other/" + leftover,
                          "sub/LadyBird.jpg", "sub/YellowFlower.jpg"}));
  }

  // Killed in the middle of a run, the program leaves only complete pictures under their
  // final names.
  void KilledRunLeavesNoHalfWrittenOutput() {
    PutPhotos(6);
    QProcess process;
    process.start(Program, {"--appdir", App, "--output", Out, "--recursive", "--set",
                            "OutputFormat=2", "--set", "ResizeChecked=0", Src});
    QVERIFY(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (FilesBelow(Out).filter(QStringLiteral(".png")).size() < 3 && timer.elapsed() < 60000 &&
           process.state() == QProcess::Running)
      QThread::msleep(5);
    QVERIFY2(process.state() == QProcess::Running, "the run ended before it could be killed");
    process.kill();
    QVERIFY(process.waitForFinished());
    int complete = 0;
    for (const QString& name : FilesBelow(Out)) {
      if (!name.endsWith(QStringLiteral(".png"))) continue;  // a temporary file, never final
      QString error;
      QVERIFY2(!DecodeWithPillow(Out + QLatin1Char('/') + name, &error).isNull(),
               qPrintable(name + QStringLiteral(": ") + error));
      ++complete;
    }
    QVERIFY(complete >= 3 && complete < 24);
  }
};

QTEST_GUILESS_MAIN(TestBatchStops)
#include "tst_BatchStops.moc"
