#include <QtTest>

#include "batch/BatchCommandFixture.h"
#include "imaging/PictureIO.h"

// quillomar-batch over input that is not what it should be: missing files and names the
// system cannot represent, damaged pictures and animations, a picture too large to decode,
// list lines without an end, and sub-folders that cannot be read.
class TestBatchBadInput : public QObject, BatchCommandFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { InitProgram(); }
  void init() { ResetFolders(); }

  // A missing file, and a file whose name the system's encoding cannot represent: each is
  // named on standard error with its reason and fails the run.
  void MissingAndUnrepresentableNamesFail_data() {
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << false << "missing.jpg: No such file or directory";
    QTest::newRow("name not valid in the system's encoding")
        << true << ".jpg: the file name is not valid in the system's encoding";
  }

  void MissingAndUnrepresentableNamesFail() {
    QFETCH(bool, scan);
    QFETCH(QString, reason);
    QDir().mkpath(Src);
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")),
                        Src + QStringLiteral("Garden.jpg")));
    QVERIFY(::rename(QFile::encodeName(Src + QStringLiteral("Garden.jpg")).constData(),
                     (QFile::encodeName(Src) + "bad\xff.jpg").constData()) == 0);
    QVERIFY(
        QFile::copy(ExamplePhoto(QStringLiteral("Storm.jpg")), Src + QStringLiteral("Storm.jpg")));
    QStringList args = {"--output", Out};
    if (scan)
      args << Src;
    else
      args << Src + QStringLiteral("missing.jpg") << Src + QStringLiteral("Storm.jpg");
    const ProcessResult result = Run(args);
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(result.Err.startsWith("Failed: ") && QString::fromUtf8(result.Err).contains(reason),
             result.Err.constData());
    QVERIFY2(result.Out.startsWith("1 written, 0 skipped, 1 failed"), result.Out.constData());
    QCOMPARE(FilesBelow(Out), QStringList{QStringLiteral("Storm.jpg")});
  }

  // A JPEG cut short is written as far as it can be read: its details line says it is damaged
  // and how much is missing, the end of the run names it, and the exit status is 1. A damaged
  // JPEG XL file fails with its reason alone: libjxl's own diagnostics stay off the terminal.
  void DamagedPictureIsWrittenAndNamed() {
    QDir().mkpath(Src);
    const QByteArray whole = ReadAll(ExamplePhoto(QStringLiteral("Storm.jpg")));
    QVERIFY(WriteFile(Src + QStringLiteral("Cut.jpg"), whole.left(whole.size() * 3 / 5)));
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")),
                        Src + QStringLiteral("Garden.jpg")));
    QByteArray jxl = ReadAll(SourceDir() + QStringLiteral("/fuzz/seeds/jxl/lossy.jxl"));
    QVERIFY(jxl.size() > 60);
    for (const int at : {40, 52, 61, 77}) jxl[qsizetype(at) % jxl.size()] = char(0xA5);
    QVERIFY(WriteFile(Src + QStringLiteral("Broken.jxl"), jxl));
    const QString report = Dir->filePath(QStringLiteral("report.jsonl"));
    const ProcessResult result = Run({QStringLiteral("--output"), Out, QStringLiteral("--verbose"),
                                      QStringLiteral("--report"), report, Src});
    QCOMPARE(result.ExitCode, 1);
    QVERIFY(QFileInfo(Out + QStringLiteral("/Cut.jpg")).size() > 0);
    QVERIFY(QFileInfo(Out + QStringLiteral("/Garden.jpg")).size() > 0);
    const QString out = QString::fromUtf8(result.Out), err = QString::fromUtf8(result.Err);
    QVERIFY2(out.contains(QRegularExpression(QStringLiteral(
                 "Damaged file Cut.jpg: the file ends early, \\d+% of the picture is "
                 "missing \\.\\.\\."))),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("2 written (1 from a damaged file), 0 skipped, 1 failed")),
             qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("Damaged: ") + Src + QStringLiteral("Cut.jpg: ")),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("Garden.jpg")), qPrintable(err));
    QVERIFY(ReadAll(report).contains("\"damage\":\"the file ends early"));
    // The failed picture's line, the damaged one's, and nothing else.
    const QStringList lines = err.trimmed().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(
        lines.filter(QStringLiteral("Failed: ") + Src + QStringLiteral("Broken.jxl: ")).size() == 1,
        qPrintable(err));
  }

  // An animation written as one picture: the check before the run, the details line, standard
  // error and the report each say that only the first frame is written; a still picture beside
  // it gets no such word, and the run and the check both end well (exit 0).
  void SeveralFramesAreSaidEverywhere() {
    QDir().mkpath(Src);
    const ProcessResult made = RunPython(
        QStringLiteral("import sys\nfrom PIL import Image\n"
                       "frames = [Image.new('RGB', (32, 24), (i * 80, 60, 250 - i * 70))\n"
                       "          for i in range(3)]\n"
                       "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:])\n"
                       "frames[0].save(sys.argv[2])\n"),
        {Src + QStringLiteral("anim.gif"), Src + QStringLiteral("still.gif")});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    const QString note = QStringLiteral("only the first of 3 frames is written");
    const QStringList job{"--output", Out, "--set", "OutputFormat=7", Src};  // WebP

    const QString checkReport = Dir->filePath(QStringLiteral("check.jsonl"));
    const ProcessResult check = Run(QStringList{"--dry-run", "--report", checkReport} + job);
    QVERIFY2(check.ExitCode == 0, check.Err.constData());
    const QStringList lines = QString::fromUtf8(check.Out).split(QLatin1Char('\n'));
    QCOMPARE(lines.filter(QStringLiteral("anim.gif\t")).join(QString()).count(note), 1);
    QCOMPARE(
        lines.filter(QStringLiteral("still.gif\t")).join(QString()).count(QStringLiteral("frames")),
        0);
    QVERIFY(ReadAll(checkReport).contains("\"frames\":3"));

    const QString report = Dir->filePath(QStringLiteral("run.jsonl"));
    const ProcessResult run = Run(QStringList{"--verbose", "--report", report} + job);
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    QVERIFY2(run.Out.contains(("anim.gif: " + note + " ...").toUtf8()), run.Out.constData());
    QCOMPARE(run.Out.count("frames"), 1);
    QCOMPARE(QString::fromUtf8(run.Err).trimmed(),
             QStringLiteral("Frames left out: ") + Src + QStringLiteral("anim.gif: ") + note);
    QHash<QString, QJsonObject> lineOf;
    for (const QByteArray& line : ReadAll(report).split('\n'))
      if (!line.isEmpty()) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        lineOf.insert(QFileInfo(o.value(QStringLiteral("source")).toString()).fileName(), o);
      }
    QCOMPARE(lineOf.value(QStringLiteral("anim.gif")).value(QStringLiteral("frames")).toInt(), 3);
    QVERIFY(!lineOf.value(QStringLiteral("still.gif")).contains(QStringLiteral("frames")));
    QCOMPARE(FilesBelow(Out), (QStringList{"anim.webp", "still.webp"}));
  }

  // A 539-byte HEIC whose grid describes a 14441 x 27759 picture (found by fuzzing; libheif
  // filled 7 GB for 14 s before the size was refused): --info gives the size that would be
  // decoded, and a run refuses the picture before decoding, in a child that stays small.
  void HeicDescribingAHugeCanvasIsRefusedBeforeDecoding() {
    const QString heic =
        FixturePath(QStringLiteral("heic_grid_claims_401_megapixels_behind_an_unread_index.heic"));
    const ProcessResult info = RunProgram(Program, {"--info", heic});
    QCOMPARE(info.ExitCode, 0);
    QVERIFY2(info.Out.contains("\t14441 x 27759\t"), info.Out.constData());
    const ProcessResult result = Run({"--output", Out, heic});
    QCOMPARE(result.ExitCode, 1);
    QVERIFY2(result.Err.contains("The picture is too large (14441 x 27759 pixels)"),
             result.Err.constData());
    const MeasuredRun measured =
        RunMeasured(Program, {"--appdir", App, "--output", Out, "--jobs", "2", heic});
    QCOMPARE(measured.ExitCode, 1);
    qInfo("refused in %lld ms, peak %ld kB", measured.Milliseconds, measured.PeakKilobytes);
    QVERIFY2(measured.PeakKilobytes > 0 && measured.PeakKilobytes < 200 * 1024,
             qPrintable(QString::number(measured.PeakKilobytes)));
    QCOMPARE(FilesBelow(Out), QStringList());
  }

  // A list line without its end, however long (64 MB of a path's letters without a newline,
  // a gigabyte of NUL bytes as /dev/zero gives them), is one bad line, named once with its
  // number; so is a line with a NUL byte in a path, which no file function is given. The lines
  // after them run, and the child's memory peak (through wait4) stays that of a short list.
  void ListLineWithoutEndStaysInBoundedMemory_data() {
    QTest::addColumn<char>("byte");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("message");
    QTest::newRow("64 MB of letters") << 'a' << (qint64(64) << 20)
                                      << "Line 1 of the list is 67108864 bytes long; no path is "
                                         "longer than 4096 bytes.";
    QTest::newRow("a gigabyte of NUL bytes")
        << '\0' << (qint64(1) << 30)
        << "Line 1 of the list is 1073741824 bytes long; no path is longer than 4096 bytes.";
    QTest::newRow("a NUL byte in a path")
        << '\0' << qint64(-1) << "Line 1 of the list holds a NUL byte, which no file name can hold";
  }

  void ListLineWithoutEndStaysInBoundedMemory() {
    QFETCH(char, byte);
    QFETCH(qint64, length);
    QFETCH(QString, message);
    PutPhotos();
    const QByteArray garden = QFile::encodeName(Src) + "Garden.jpg\n";
    const QString shortList = Dir->path() + QStringLiteral("/short.txt");
    QVERIFY(WriteFile(shortList, garden));
    const QString longList = Dir->path() + QStringLiteral("/long.txt");
    {
      QFile list(longList);
      QVERIFY(list.open(QIODevice::WriteOnly));
      if (length < 0) {
        list.write(QFile::encodeName(Src) + QByteArray("Gar\0den.jpg", 11));
      } else if (byte == '\0') {
        QVERIFY(list.resize(length));  // sparse: nothing on the disk
        QVERIFY(list.seek(length));
      } else {
        const QByteArray block(1 << 20, byte);
        for (qint64 written = 0; written < length; written += block.size()) list.write(block);
      }
      list.write("\n" + garden);
    }
    const auto remove = qScopeGuard([&] { QFile::remove(longList); });
    const QStringList job = {"--appdir", App, "--output", Out, "--replace", "all", "--list"};
    const MeasuredRun small = RunMeasured(Program, job + QStringList{shortList});
    QCOMPARE(small.ExitCode, 0);
    const QString errors = Dir->path() + QStringLiteral("/errors.txt");
    const MeasuredRun big =
        RunMeasured(Program, job + QStringList{longList}, QStringLiteral("/dev/null"), errors);
    QCOMPARE(big.ExitCode, 1);
    const QByteArray err = ReadAll(errors);
    QCOMPARE(err.count(message.toUtf8()), 1);
    QVERIFY2(!err.contains("Broken filename"), err.constData());
    QVERIFY2(err.startsWith("Failed: "), err.constData());
    QCOMPARE(FilesBelow(Out), QStringList{QStringLiteral("Garden.jpg")});
    qInfo("peak %ld kB, a short list's %ld kB", big.PeakKilobytes, small.PeakKilobytes);
    QVERIFY2(
        big.PeakKilobytes > 0 && big.PeakKilobytes < small.PeakKilobytes + 32 * 1024,
        qPrintable(
            QStringLiteral("%1 kB against %2 kB").arg(big.PeakKilobytes).arg(small.PeakKilobytes)));
  }

  // A sub-folder of the scan that cannot be read is named on standard error and in the report,
  // the summary counts it and the exit status is 1; the check before the run says the same.
  // Two such folders: one whose path is longer than any path (which stops root too), and, run
  // as another user, one of mode 000.
  void UnreadableSubFolderIsNamed_data() {
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("a path longer than any path") << false;
    QTest::newRow("mode 000, run as another user") << true;
  }

  void UnreadableSubFolderIsNamed() {
    QFETCH(bool, otherUser);
    PutPhotos();
    QString program = Program;
    QString unreadable;
    QString reason;
    if (otherUser) {
      program = SwitchUserProgram();
      if (program.isEmpty()) QSKIP("needs root and setpriv to run as another user");
      unreadable = Src + QStringLiteral("sub");
      reason = QStringLiteral("Permission denied");
      QVERIFY(QFile::setPermissions(unreadable, {}));
      QVERIFY(OpenToNobody());
    } else {
      QDir().mkpath(Src + QStringLiteral("deep"));
      unreadable = MakeFolderTooDeep(Src + QStringLiteral("deep"));
      QVERIFY(!unreadable.isEmpty());
      reason = QStringLiteral("File name too long");
    }
    const auto cleanUp = qScopeGuard([&] {
      QFile::setPermissions(Src + QStringLiteral("sub"),
                            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      RemoveFolderTree(Src + QStringLiteral("deep"));
    });
    const QString report = Out + QStringLiteral("/report.jsonl");
    const auto args = [&](const QStringList& more) {
      const QStringList all =
          QStringList{"--appdir", App, "--output", Out, "--recursive", "--report", report} + more +
          QStringList{Src};
      return otherUser ? RunAsNobodyArguments(Program, all) : all;
    };
    const QByteArray line =
        QStringLiteral("Cannot read the folder %1: %2").arg(unreadable, reason).toUtf8();

    const ProcessResult check = RunProgram(program, args({"--dry-run"}), 120000, Dir->path());
    QCOMPARE(check.ExitCode, 1);
    QVERIFY2(check.Err.contains(line + "\n"), check.Err.constData());
    QVERIFY2(check.Err.contains("1 folder could not be read."), check.Err.constData());
    QVERIFY2(check.Out.contains(unreadable.toUtf8() + "\t\tunreadable\t" + line),
             check.Out.constData());
    QVERIFY(ReadAll(report).contains("\"status\":\"unreadable\""));
    QCOMPARE(FilesBelow(Out), QStringList{QStringLiteral("report.jsonl")});

    const ProcessResult run = RunProgram(program, args({}), 120000, Dir->path());
    QCOMPARE(run.ExitCode, 1);
    QCOMPARE(run.Err.count(line), 1);
    // The pictures of the other folders are written.
    const QStringList written =
        otherUser ? QStringList{"Garden.jpg written", "Storm.jpg written"}
                  : QStringList{"Garden.jpg written", "Storm.jpg written", "LadyBird.jpg written",
                                "YellowFlower.jpg written"};
    QVERIFY2(
        run.Out.startsWith(QStringLiteral("%1 written, 0 skipped, 0 failed, 1 folder not read;")
                               .arg(written.size())
                               .toUtf8()),
        run.Out.constData());
    const QJsonObject first =
        QJsonDocument::fromJson(ReadAll(report).split('\n').value(0)).object();
    QCOMPARE(first.value(QStringLiteral("source")).toString(), unreadable);
    QCOMPARE(first.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
    QCOMPARE(first.value(QStringLiteral("reason")).toString(), QString::fromUtf8(line));
    QStringList outcomes = ReportOutcomes(report).mid(1);
    outcomes.sort();
    QStringList expected = written;
    expected.sort();
    QCOMPARE(outcomes, expected);
  }
};

QTEST_GUILESS_MAIN(TestBatchBadInput)
#include "tst_BatchBadInput.moc"
