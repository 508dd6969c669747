/*
 * Runs quillomar-batch as a separate program through BatchCommandFixture and judges it only by
 * what it leaves behind: the exit status, standard output and error, the files below out/, the
 * --report lines, the settings file and the program folder's Log.dat. initTestCase sets Program
 * once for the class, and init gives each test a new temporary folder with app/, out/ and a link
 * to src/. Most tests copy the example photos first, then call Run, which adds --appdir and starts
 * the program in the temporary folder. Data-driven tests pair a _data slot, whose rows hold the
 * arguments and the expected results, with the slot that runs each row.
 */
#include <QtTest>

#include "batch/BatchCommandFixture.h"
#include "imaging/PictureIO.h"

// quillomar-batch as a whole program, over real photos: a run and its options (the
// settings given with --set and files, --save, --report, --info, --jobs), the usage errors
// and refused starts, and where it keeps its runtime folder.
class TestBatchCommand : public QObject, BatchCommandFixture {
  Q_OBJECT

 private slots:
  // InitProgram sets Program and goes through the fixture's program and JPEG checks, so every test
  // below can assume both are there.
  void initTestCase() { InitProgram(); }
  // A new folder for each test, so outputs, reports and Log.dat entries from one test never reach
  // the next.
  void init() { ResetFolders(); }

  // The first run mirrors src/ with its sub-folder into out/. The second run, with --replace skip,
  // must leave each file's bytes and modification time as they were, and must add nothing to the
  // log.
  void DefaultJobWritesEveryPictureAndSkipChangesNothing() {
    PutPhotos();
    const ProcessResult first = Run({"--output", Out, "--recursive", Src});
    QVERIFY2(first.ExitCode == 0, first.Err.constData());
    const QStringList written = FilesBelow(Out);
    QCOMPARE(written,
             (QStringList{"Garden.jpg", "Storm.jpg", "sub/LadyBird.jpg", "sub/YellowFlower.jpg"}));
    for (const QString& name : written) {
      QString error;
      const QImage decoded = DecodeWithPillow(Out + QLatin1Char('/') + name, &error);
      QVERIFY2(!decoded.isNull(), qPrintable(error));
      // The default job fits the picture into 640 x 480.
      QVERIFY(decoded.width() <= 640 && decoded.height() <= 480);
    }
    // One "]Process>" entry per picture processed, so four photos give 4. The count is still 4
    // after the skipping run, which shows that skipped pictures add no entry.
    QCOMPARE(ReadAll(App + QStringLiteral("/Log.dat")).count("]Process>"), 4);
    // Without --verbose, the whole of standard output is this one summary line, with the
    // destination followed by '/'.
    QCOMPARE(
        first.Out,
        QStringLiteral("4 written, 0 skipped, 0 failed; destination: %1/\n").arg(Out).toUtf8());

    // The bytes and modification time of each output, taken before the second run and compared
    // after it.
    QMap<QString, QPair<QByteArray, QDateTime>> before;
    for (const QString& name : written) {
      const QString path = Out + QLatin1Char('/') + name;
      before[name] = {ReadAll(path), QFileInfo(path).lastModified()};
    }
    // Sleeping for more than a second means a rewritten file would show a newer time, even where
    // file times count only whole seconds.
    QThread::msleep(1100);
    const ProcessResult again =
        Run({"--output", Out, "--recursive", "--replace", "skip", "--quiet", Src});
    QVERIFY2(again.ExitCode == 0, again.Err.constData());
    // With --quiet and nothing failing, standard output stays empty.
    QCOMPARE(again.Out, QByteArray());
    QCOMPARE(FilesBelow(Out), written);
    for (const QString& name : written) {
      const QString path = Out + QLatin1Char('/') + name;
      QCOMPARE(ReadAll(path), before[name].first);
      QCOMPARE(QFileInfo(path).lastModified(), before[name].second);
    }
    QCOMPARE(ReadAll(App + QStringLiteral("/Log.dat")).count("]Process>"), 4);
  }

  // Each row gives the arguments that go before the source folder, the expected exit status (2 in
  // every row) and a part of standard error. "SRC" in the arguments becomes Src, which ends with
  // '/'.
  void RefusalsAndUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing destination")
        << QStringList{"--output", "/nonexistent/quillomar"} << 2
        << "The output folder /nonexistent/quillomar donot exists, Please create it firstly.";
    // The source folder under six spellings.
    const QString same =
        QStringLiteral("Please choose another folder to be different from source folder.");
    // With Src ending in '/', "SRC../src" becomes ".../src/../src", "SRC./" becomes ".../src/./"
    // and "SRC/" becomes ".../src//". All of these must be seen as the source.
    QTest::newRow("destination is the source") << QStringList{"--output", "SRC"} << 2 << same;
    QTest::newRow("src/../src") << QStringList{"--output", "SRC../src"} << 2 << same;
    QTest::newRow("src/./") << QStringList{"--output", "SRC./"} << 2 << same;
    QTest::newRow("doubled separators") << QStringList{"--output", "SRC/"} << 2 << same;
    // "link" is the link to src/ that ResetFolders made in the temporary folder.
    QTest::newRow("a link to the source") << QStringList{"--output", "link"} << 2 << same;
    // Relative paths start in the temporary folder, Run's working directory, so "src" names the
    // source folder there.
    QTest::newRow("relative --output") << QStringList{"--output", "src"} << 2 << same;
    QTest::newRow("relative --set OutputFolder=")
        << QStringList{"--set", "OutputFolder=src"} << 2 << same;
    QTest::newRow("empty destination")
        << QStringList{"--output", ""} << 2 << "--output needs a folder.";
    QTest::newRow("unknown key") << QStringList{"--set", "NoSuchKey=1"} << 2
                                 << "Unknown settings key: NoSuchKey";
    QTest::newRow("bad number") << QStringList{"--set", "RsWidth=wide"} << 2
                                << "Bad value for RsWidth: wide";
    QTest::newRow("bad --max-kb") << QStringList{"--max-kb", "small"} << 2
                                  << "Bad value for --max-kb: small";
    QTest::newRow("bad replace mode")
        << QStringList{"--replace", "maybe"} << 2 << "Unknown --replace mode";
    QTest::newRow("missing named settings")
        << QStringList{"--settings", "Nope"} << 2 << "Named settings not found: Nope";
    QTest::newRow("bad memory") << QStringList{"--memory", "lots"} << 2
                                << "--memory needs a number of megabytes";
    QTest::newRow("report in a missing folder")
        << QStringList{"--report", "/nonexistent/quillomar/r.json"} << 2
        << "Cannot write the report /nonexistent/quillomar/r.json";
  }

  // Whatever the refusal, out/ stays empty and all four photos are still in src/. Src is always
  // given last, as the one folder to process.
  void RefusalsAndUsageErrors() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    PutPhotos();
    args.replaceInStrings(QStringLiteral("SRC"), Src);
    const ProcessResult result = Run(args + QStringList{Src});
    QCOMPARE(result.ExitCode, status);
    QVERIFY2(QString::fromUtf8(result.Err).contains(message), result.Err.constData());
    QCOMPARE(FilesBelow(Out), QStringList());
    QCOMPARE(FilesBelow(Src).size(), 4);
  }

  // A folder among other paths has no single meaning (a scanned folder is the one whose
  // sub-folders are mirrored): a usage error that names it as it was typed.
  void FolderAmongOtherPathsIsAUsageError() {
    // "src/" is relative to the working directory. The message must repeat it exactly as typed,
    // not as an absolute path.
    PutPhotos();
    const ProcessResult result =
        Run({"--output", Out, "src/", ExamplePhoto(QStringLiteral("Storm.jpg"))});
    QCOMPARE(result.ExitCode, 2);
    QCOMPARE(result.Err,
             QByteArray("src/ is a folder: give one folder alone, or its files, or a list with "
                        "--list\n"));
    QCOMPARE(FilesBelow(Out), QStringList());
  }

  // The two formats after the older seven, by their index on the command line; their files are
  // read back (the listing's --info names them) and their encoder keys are taken.
  void WritesWebpAndAvifByIndex_data() {
    // Each row gives the OutputFormat index, one encoder key of that format, the expected
    // extension and the description that --info prints before the size.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("description");
    QTest::newRow("webp") << "7"
                          << "WebPLossless=1"
                          << "webp"
                          << "WebP image";
    QTest::newRow("avif") << "8"
                          << "AVIFSpeed=10"
                          << "avif"
                          << "AVIF image";
  }

  void WritesWebpAndAvifByIndex() {
    QFETCH(QString, format);
    QFETCH(QString, option);
    QFETCH(QString, extension);
    QFETCH(QString, description);
    PutPhotos();
    // A sub-folder of out/ for each format, so FilesBelow sees only this row's output.
    const QString out = Out + QStringLiteral("/") + extension;
    QVERIFY(QDir().mkpath(out));
    const ProcessResult result =
        Run({"--set", "OutputFormat=" + format, "--set", option, "--set", "ChangeCase=1",
             "--output", out, Src + QStringLiteral("Storm.jpg")});
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QCOMPARE(FilesBelow(out), QStringList{QStringLiteral("Storm.") + extension});
    const ProcessResult info = Run({"--info", out + QStringLiteral("/Storm.") + extension});
    QCOMPARE(info.ExitCode, 0);
    // The default job fits Storm.jpg's 800 x 533 into 640 x 480. The scale is 0.8, so the height
    // is 533 x 0.8 = 426.4, which gives 426.
    QVERIFY2(info.Out.contains(description.toUtf8() + "\t640 x 426"), info.Out.constData());
  }

  // Extra sizes set with --set: the check before the run names every output, the run writes
  // them with a report line each, --save keeps them, and two outputs with one path refuse the
  // start with the message naming them.
  void ExtraSizesFromTheCommandLine() {
    // Extra size 1 is a 120 x 90 box in the thumbs folder. Extra size 3 asks for a width of 99999,
    // format 2, option 9 and the suffix _big.
    PutPhotos();
    const QStringList extras = {
        "--set", "Extra1Checked=1",     "--set", "Extra1Width=120", "--set", "Extra1Height=90",
        "--set", "Extra1Folder=thumbs", "--set", "Extra3Checked=1", "--set", "Extra3Width=99999",
        "--set", "Extra3Format=2",      "--set", "Extra3Option=9",  "--set", "Extra3Suffix=_big"};
    const QStringList pictures = {Src + QStringLiteral("Garden.jpg"),
                                  Src + QStringLiteral("Storm.jpg")};
    const QString settings = Dir->path() + QStringLiteral("/job.set");
    // The settings file turns resizing off, so the main output keeps the photo's size. Its lines
    // end in CRLF under [Setup].
    QVERIFY(WriteFile(settings, "[Setup]\r\nResizeChecked=0\r\n"));
    const ProcessResult check =
        Run(QStringList{"--settings-file", settings, "--output", Out, "--dry-run", "--quiet"} +
            extras + pictures);
    QCOMPARE(check.ExitCode, 0);
    QStringList targets;
    // Each line of the dry run holds tab-separated fields, and the second field is the target. The
    // target is made relative to Out for the comparison.
    for (const QString& line : QString::fromUtf8(check.Out).split('\n', Qt::SkipEmptyParts))
      targets << QDir(Out).relativeFilePath(line.section('\t', 1, 1));
    // For each picture come the main output, then extra size 1 (with its default suffix _thumb),
    // then extra size 3 as PNG.
    QCOMPARE(targets, (QStringList{"Garden.jpg", "thumbs/Garden_thumb.jpg", "Garden_big.png",
                                   "Storm.jpg", "thumbs/Storm_thumb.jpg", "Storm_big.png"}));
    // The dry run writes nothing, not even the extra-size folder.
    QVERIFY(FilesBelow(Out).isEmpty());

    const QString report = Dir->path() + QStringLiteral("/report.json");
    const ProcessResult run = Run(QStringList{"--settings-file", settings, "--output", Out,
                                              "--report", report, "--save", "--quiet"} +
                                  extras + pictures);
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    // One report line for each output, so two pictures with three outputs each give six lines.
    QCOMPARE(ReportOutcomes(report),
             (QStringList{"Garden.jpg written", "Garden.jpg written", "Garden.jpg written",
                          "Storm.jpg written", "Storm.jpg written", "Storm.jpg written"}));
    // Storm's 800 x 533 scaled into 120 x 90 gives a factor of 120 / 800 = 0.15, and 533 x 0.15 =
    // 79.95, which comes out as 79.
    QCOMPARE(ReadPicture(Out + QStringLiteral("/thumbs/Storm_thumb.jpg")).Image.size(),
             QSize(120, 79));
    // The box clamped to 9999 x 9999 (the default height): larger than the photo, which keeps
    // its size.
    QCOMPARE(ReadPicture(Out + QStringLiteral("/Storm_big.png")).Image.size(), QSize(800, 533));
    // --save wrote the extra-size settings into the file, with the width already clamped to 9999.
    const QByteArray saved = ReadAll(settings);
    QVERIFY(saved.contains("Extra1Checked=1\r\n"));
    QVERIFY(saved.contains("Extra3Width=9999\r\n"));
    QVERIFY(saved.contains("Extra1Folder=thumbs\r\n"));

    // With no folder and no suffix, extra size 1 would write Out/Garden.jpg, the same file as the
    // main output, so the start is refused with status 2.
    const ProcessResult refused =
        Run({"--settings-file", settings, "--output", Out, "--set", "Extra1Folder=", "--set",
             "Extra1Suffix=", "--quiet", pictures[0]});
    QCOMPARE(refused.ExitCode, 2);
    QVERIFY2(refused.Err.contains("The main output and extra size 1 would write the same file"),
             refused.Err.constData());
  }

  // --max-kb keeps every main output under the limit at the highest quality that fits, and the
  // report says the quality chosen and the encodes it took.
  void MaxKbKeepsEveryFileUnder() {
    PutPhotos();
    const QString report = Dir->path() + QStringLiteral("/limited.json");
    const ProcessResult run =
        Run({"--output", Out, "--max-kb", "25", "--recursive", "--report", report, "--quiet", Src});
    // --quiet keeps standard output quiet, and standard error is shown only if the run fails.
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    const QStringList written = FilesBelow(Out);
    QCOMPARE(written.size(), 4);
    // 25 kB means 25 x 1024 = 25600 bytes for each file.
    for (const QString& file : written)
      QVERIFY2(QFileInfo(Out + '/' + file).size() <= 25 * 1024, qPrintable(file));
    QFile lines(report);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    int lowered = 0;
    while (!lines.atEnd()) {
      const QJsonObject line = QJsonDocument::fromJson(lines.readLine()).object();
      QCOMPARE(line.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"));
      QVERIFY(line.value(QStringLiteral("encodes")).toInt() >= 1);
      // A line has "quality" only when the quality had to be lowered. The lowered value must be at
      // least 40 and below 80. lowered > 0 shows that the limit took effect on at least one photo.
      if (line.contains(QStringLiteral("quality"))) {
        ++lowered;
        QVERIFY(line.value(QStringLiteral("quality")).toInt() >= 40);
        QVERIFY(line.value(QStringLiteral("quality")).toInt() < 80);
      }
    }
    QVERIFY(lowered > 0);
  }

  // Replaces the CRLF-ended line "StartNo=from" with "StartNo=to". If no line matches, the file is
  // written back unchanged, and the result is WriteFile's.
  static bool SetStartNo(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = ReadAll(path);
    bytes.replace("StartNo=" + from + "\r\n", "StartNo=" + to + "\r\n");
    return WriteFile(path, bytes);
  }

  // The settings file uses a lower-case section, a key in another case with spaces around '=', and
  // the unknown key Mine. Each of these must be read, or kept, as it stands.
  void VerboseSettingsFileAndSave() {
    PutPhotos();
    const QString settings = Dir->path() + QStringLiteral("/job.set");
    QFile f(settings);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[setup]\r\nrenamechecked = 1\r\nStartNo=7\r\nOutputFormat=2\r\nMine=kept\r\n");
    f.close();
    const ProcessResult result =
        Run({"--settings-file", settings, "--output", Out, "--set", "ResizeChecked=0", "--save",
             "--verbose", Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("Storm.jpg")});
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    const QString details = QString::fromUtf8(result.Out);
    QVERIFY(details.contains(QStringLiteral("Reading ") + Src + QStringLiteral("Garden.jpg ...")));
    QVERIFY(details.contains(QStringLiteral("File written sucessfully ...")));
    QVERIFY(!details.contains(QStringLiteral("Resizing output file ...")));
    QCOMPARE(FilesBelow(Out).size(), 2);
    for (const QString& name : FilesBelow(Out)) QVERIFY(name.endsWith(QStringLiteral(".png")));
    const QByteArray saved = ReadAll(settings);
    // Two pictures numbered from 7 use 7 and 8, so the saved start number is 9. Mine=kept shows
    // that --save leaves unknown keys in place.
    QVERIFY(saved.contains("StartNo=9\r\n"));
    QVERIFY(saved.contains("Mine=kept\r\n"));

    // --undo takes the files back and the saved start number with them, while the file still
    // holds the number the run left.
    const ProcessResult undo = Run({"--undo"});
    QVERIFY2(undo.ExitCode == 0, undo.Err.constData());
    QVERIFY2(
        undo.Out.contains(QStringLiteral("StartNo put back to 7 in %1.").arg(settings).toUtf8()),
        undo.Out.constData());
    QVERIFY(ReadAll(settings).contains("StartNo=7\r\n"));
    QVERIFY(ReadAll(settings).contains("Mine=kept\r\n"));
    QCOMPARE(FilesBelow(Out).size(), 0);
    // A number changed since (here by a second run, undone first) is left as it is.
    QCOMPARE(Run({"--settings-file", settings, "--output", Out, "--save", "--quiet",
                  Src + QStringLiteral("Garden.jpg")})
                 .ExitCode,
             0);
    // The second run starts again from 7 and writes one picture, so it saves 8.
    QVERIFY(ReadAll(settings).contains("StartNo=8\r\n"));
    // The file now holds 20 rather than the 8 that run left, so --undo must not touch it.
    QVERIFY(SetStartNo(settings, "8", "20"));
    QCOMPARE(Run({"--undo"}).ExitCode, 0);
    QVERIFY(ReadAll(settings).contains("StartNo=20\r\n"));
  }

  // Several pictures at once write the same files and say the same lines as one at a time,
  // the text watermark included.
  void JobsChangeNothingButTheSpeed() {
    // Two copies of each photo give 8 files, named with the prefixes 0- and 1-.
    PutPhotos(2);
    // Each call empties out/ and removes Log.dat first, so the files and the log it returns come
    // from this run alone.
    auto runWith = [&](const QString& jobs, QMap<QString, QByteArray>* files, QByteArray* log) {
      QDir(Out).removeRecursively();
      QDir().mkpath(Out);
      QFile::remove(App + QStringLiteral("/Log.dat"));
      const ProcessResult result =
          Run({"--jobs", jobs, "--verbose", "--output", Out, "--recursive", "--set",
               "WatermarkChecked=1", "--set", "RenameChecked=1", Src});
      for (const QString& name : FilesBelow(Out)) (*files)[name] = ReadAll(Out + '/' + name);
      *log = ReadAll(App + QStringLiteral("/Log.dat"));
      return result;
    };
    QMap<QString, QByteArray> oneFiles, manyFiles;
    QByteArray oneLog, manyLog;
    const ProcessResult one = runWith("1", &oneFiles, &oneLog);
    QVERIFY2(one.ExitCode == 0, one.Err.constData());
    QCOMPARE(oneFiles.size(), 8);
    const ProcessResult many = runWith("3", &manyFiles, &manyLog);
    QVERIFY2(many.ExitCode == 0, many.Err.constData());
    // With --verbose, identical output also means the detail lines come in the same order with
    // more than one job.
    QCOMPARE(many.Out, one.Out);
    QCOMPARE(manyFiles.keys(), oneFiles.keys());
    for (auto it = oneFiles.cbegin(); it != oneFiles.cend(); ++it)
      QVERIFY2(manyFiles.value(it.key()) == it.value(), qPrintable(it.key()));
    // Everything in square brackets is removed from both logs before they are compared. The text
    // outside the brackets, and its order, must match.
    QCOMPARE(QString::fromUtf8(manyLog).remove(QRegularExpression(QStringLiteral("\\[[^]]*\\]"))),
             QString::fromUtf8(oneLog).remove(QRegularExpression(QStringLiteral("\\[[^]]*\\]"))));
  }

  // --report lists every picture of a mixed run with its outcome, reason and size; an
  // oversized picture between two good ones fails alone.
  void ReportListsEveryPicture() {
    PutPhotos();
    Picture huge;
    huge.Image = MakeTestPicture(400, 400);
    // Changed to 300 dots per inch it would be 40000 pixels wide.
    huge.Params.DpiX = huge.Params.DpiY = 3;
    WritePicture(huge, Src + QStringLiteral("huge.png"));
    QVERIFY(WriteFile(Src + QStringLiteral("broken.jpg"), "not a jpeg"));
    // An output already in place. With --replace skip, Storm.jpg becomes the one skipped picture.
    QVERIFY(WriteFile(Out + QStringLiteral("/Storm.jpg"), "old"));
    const QString report = Dir->path() + QStringLiteral("/report.json");
    const ProcessResult result = Run(
        {"--output", Out, "--report", report, "--replace", "skip", "--set", "ChangeDPI=1", "--set",
         "NewDPI=300", Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("huge.png"),
         Src + QStringLiteral("Storm.jpg"), Src + QStringLiteral("broken.jpg"),
         Src + QStringLiteral("missing.jpg"), Src + QStringLiteral("sub/LadyBird.jpg")});
    // The three failures make the exit status 1, even though other pictures were written.
    QCOMPARE(result.ExitCode, 1);
    // The report keeps the order of the paths on the command line, a failed or missing file
    // included.
    QCOMPARE(ReportOutcomes(report),
             (QStringList{"Garden.jpg written", "huge.png failed", "Storm.jpg skipped",
                          "broken.jpg failed", "missing.jpg failed", "LadyBird.jpg written"}));
    const QList<QByteArray> lines = ReadAll(report).split('\n');
    const QJsonObject garden = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(garden.value(QStringLiteral("output")).toString(),
             Out + QStringLiteral("/Garden.jpg"));
    QCOMPARE(garden.value(QStringLiteral("bytes")).toInteger(),
             QFileInfo(Out + QStringLiteral("/Garden.jpg")).size());
    const QJsonObject oversized = QJsonDocument::fromJson(lines[1]).object();
    QVERIFY(oversized.value(QStringLiteral("reason"))
                .toString()
                .contains(QStringLiteral("too large (40000 x 40000 pixels)")));
    // Every failure is on standard error as well, without --verbose.
    QCOMPARE(QString::fromUtf8(result.Err).count(QStringLiteral("Failed: ")), 3);
    QVERIFY2(result.Out.startsWith("2 written, 1 skipped, 3 failed"), result.Out.constData());
  }

  // --info prints a row for every PATH, and exits with 1 when one of them cannot be read.
  void InfoFailsOnAnUnreadablePath() {
    QVERIFY(WriteFile(Dir->filePath(QStringLiteral("not.jpg")), QByteArray("no picture")));
    const ProcessResult result =
        RunProgram(Program, {QStringLiteral("--info"), ExamplePhoto(QStringLiteral("Storm.jpg")),
                             Dir->filePath(QStringLiteral("not.jpg"))});
    QCOMPARE(result.ExitCode, 1);
    // Both paths get a row, the unreadable one included, and its failure shows only in the exit
    // status.
    QCOMPARE(QString::fromUtf8(result.Out).trimmed().split(QLatin1Char('\n')).size(), 2);
  }

  void InfoPrintsTheListRow() {
    const QString photo = ExamplePhoto(QStringLiteral("Storm.jpg"));
    const ProcessResult result = RunProgram(Program, {"--info", photo});
    QCOMPARE(result.ExitCode, 0);
    // The row is split on tabs into six fields: the first is the path as given, and the fourth
    // holds "16 M".
    const QStringList fields = QString::fromUtf8(result.Out).trimmed().split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields[0], photo);
    QCOMPARE(fields[3], QStringLiteral("16 M"));
  }

  // Without XDG_RUNTIME_DIR the program gives Qt its own runtime-UID folder in the temporary
  // folder, made with mode 0700; one that another user made first (or one open to others) is
  // not taken: the program runs, and its messages do not name that folder.
  void RuntimeFolderOnlyWhenPrivate_data() {
    QTest::addColumn<QString>("before");  // what stands at TMPDIR/runtime-UID: none, foreign, 0777
    QTest::newRow("none: made") << "none";
    QTest::newRow("another user's: left") << "foreign";
    QTest::newRow("open to everyone: left") << "0777";
  }

  void RuntimeFolderOnlyWhenPrivate() {
    QFETCH(QString, before);
    const QString temp = Dir->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temp));
    // The folder is named after the effective user id, under the TMPDIR given to the child.
    const QString own = temp + QStringLiteral("/runtime-") + QString::number(::geteuid());
    const QByteArray ownName = QFile::encodeName(own);
    if (before != QStringLiteral("none")) {
      QVERIFY(::mkdir(ownName.constData(), 0700) == 0);
      if (before == QStringLiteral("foreign")) {
        // 4242 is a user id that is not the test's. Only root can hand a folder over to it, so
        // other users skip this row.
        if (::chown(ownName.constData(), 4242, 4242) != 0)
          QSKIP("giving a folder to another user needs root");
      } else {
        QVERIFY(::chmod(ownName.constData(), 0777) == 0);
      }
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp);
    process.setProcessEnvironment(environment);
    process.start(Program, {"--appdir", App, "--info", ExamplePhoto(QStringLiteral("Storm.jpg"))});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    if (before == QStringLiteral("none")) {
      QCOMPARE(err, QByteArray());
      // The mask 0x7077 keeps the owner, group and other bits and drops the user bits that mirror
      // the owner's. Owner read, write and execute alone therefore means mode 0700.
      QCOMPARE(QFileInfo(own).permissions() & 0x7077,
               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
      // The folder was left alone: the run still ends with 0, and standard error must not contain
      // its path.
      QVERIFY2(!err.contains(ownName), err.constData());
    }
  }
};

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_BatchCommand.moc"
