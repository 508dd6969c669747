#include <QtTest>

#include "batch/BatchCommandFixture.h"
#include "imaging/PictureIO.h"

// quillomar-batch over files that exist already: --replace and its answers read from
// standard input, editing in place, and the pictures of one run that become one file.
class TestBatchReplace : public QObject, BatchCommandFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { InitProgram(); }
  void init() { ResetFolders(); }

  // Pictures whose output would be their own file: --replace all never replaces them,
  // --in-place does (also over a scan of the destination folder itself).
  void OwnFilesNeedInPlace_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("summary");
    QTest::newRow("--replace all")
        << QStringList{"--replace", "all"} << false << false << "0 written, 2 skipped, 0 failed";
    QTest::newRow("--in-place") << QStringList{"--in-place"} << false << true
                                << "2 written, 0 skipped, 0 failed";
    QTest::newRow("--in-place over a scan")
        << QStringList{"--in-place"} << true << true << "2 written, 0 skipped, 0 failed";
  }

  void OwnFilesNeedInPlace() {
    QFETCH(QStringList, args);
    QFETCH(bool, scan);
    QFETCH(bool, replaced);
    QFETCH(QString, summary);
    PutPhotos();
    const QStringList photos = {Src + QStringLiteral("Garden.jpg"),
                                Src + QStringLiteral("Storm.jpg")};
    const QByteArray before = ReadAll(photos[0]) + ReadAll(photos[1]);
    const ProcessResult result =
        Run(args + QStringList{"--output", Src} + (scan ? QStringList{Src} : photos));
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QCOMPARE(ReadAll(photos[0]) + ReadAll(photos[1]) != before, replaced);
    for (const QString& photo : photos) QVERIFY(!DecodeWithPillow(photo).isNull());
    QVERIFY2(result.Out.startsWith(summary.toUtf8()), result.Out.constData());
    QCOMPARE(QString::fromUtf8(result.Err).count(QStringLiteral("is the source file itself")),
             replaced ? 0 : 2);
    QCOMPARE(FilesBelow(Src).size(), 4);
  }

  // Two pictures of one in-place run whose outputs are one file: Garden (800 x 500) and Storm
  // (800 x 533), listed in either order, with one job or two. Whichever comes second meets
  // either the other's source or the file that the run has just written; --replace all writes
  // over neither, so the file keeps one picture and the other is skipped with its reason.
  void InPlaceNeverWritesOverWhatTheRunWrote_data() {
    QTest::addColumn<QString>("garden");  // below the temporary folder
    QTest::addColumn<QString>("storm");
    QTest::addColumn<bool>("gardenFirst");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output");  // the one output, below src/
    QTest::addColumn<int>("height");      // of the picture it keeps
    const QStringList renamed = {"--set", "RenameChecked=1", "--set", "RnMask=Photo"};
    const struct {
      const char* Name;
      const char *Garden, *Storm;
      QStringList Args;
      const char* Output;
      bool KeepsFirst;  // the output keeps the first picture listed; else always Garden
    } forms[] = {
        {"one name in two folders", "src/Garden.jpg", "other/Garden.jpg", {}, "Garden.jpg", false},
        {"a.jpg and a.png", "src/a.jpg", "src/a.png", {}, "a.jpg", false},
        {"a template giving one name", "src/a.jpg", "src/b.jpg", renamed, "Photo.jpg", true},
    };
    for (const auto& form : forms) {
      for (const char* jobs : {"1", "2"}) {
        for (bool gardenFirst : {true, false}) {
          QTest::addRow("%s, %s first, --jobs %s", form.Name, gardenFirst ? "Garden" : "Storm",
                        jobs)
              << form.Garden << form.Storm << gardenFirst << form.Args + QStringList{"--jobs", jobs}
              << form.Output << (form.KeepsFirst && !gardenFirst ? 533 : 500);
        }
      }
    }
  }

  void InPlaceNeverWritesOverWhatTheRunWrote() {
    QFETCH(QString, garden);
    QFETCH(QString, storm);
    QFETCH(bool, gardenFirst);
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(int, height);
    const QString gardenPath = Dir->filePath(garden);
    const QString stormPath = Dir->filePath(storm);
    QDir().mkpath(QFileInfo(gardenPath).absolutePath());
    QDir().mkpath(QFileInfo(stormPath).absolutePath());
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")), gardenPath));
    if (stormPath.endsWith(QStringLiteral(".png")))
      WritePicture(ReadPicture(ExamplePhoto(QStringLiteral("Storm.jpg"))), stormPath);
    else
      QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Storm.jpg")), stormPath));
    const QStringList listed =
        gardenFirst ? QStringList{gardenPath, stormPath} : QStringList{stormPath, gardenPath};

    const ProcessResult result = Run(
        args +
        QStringList{"--in-place", "--replace", "all", "--output", Src, "--set", "ResizeChecked=0"} +
        listed);
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QVERIFY2(result.Out.startsWith("1 written, 1 skipped, 0 failed"), result.Out.constData());
    QCOMPARE(DecodeWithPillow(Src + output).height(), height);
    const QStringList skips =
        QString::fromUtf8(result.Err).split(QLatin1Char('\n')).filter(QStringLiteral("Skipped: "));
    QCOMPARE(skips.size(), 1);
    QVERIFY2(skips[0].contains(QStringLiteral("is another picture of this run")) ||
                 skips[0].contains(QStringLiteral("was written by this run")),
             qPrintable(skips[0]));
  }

  // Two pictures of a scan that become one file: the question about the second says that the
  // run wrote the file, and Enter skips it. Then, over the outputs of that run, Skip All at
  // the first question skips both without asking again, each with its line.
  void CollisionInsideTheRunAndSkipAll() {
    QDir().mkpath(Src + QStringLiteral("sub"));
    QVERIFY(
        QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")), Src + QStringLiteral("sub/a.jpg")));
    WritePicture(ReadPicture(ExamplePhoto(QStringLiteral("Storm.jpg"))),
                 Src + QStringLiteral("sub/a.png"));
    const auto ask = [&](const QByteArray& answers, QByteArray* out) {
      QProcess process;
      process.start(Program, QStringList{"--appdir", App, "--output", Out, "--recursive",
                                         "--replace", "ask", "--verbose", Src});
      process.waitForStarted();
      process.write(answers);
      process.closeWriteChannel();
      process.waitForFinished(120000);
      *out = process.readAllStandardOutput();
      return QString::fromUtf8(process.readAllStandardError());
    };
    QByteArray out;
    const QString first = ask("\n", &out);
    QCOMPARE(first.count(QStringLiteral("Replace file: ")), 1);
    QVERIFY2(first.contains(QStringLiteral("was written by this run")), qPrintable(first));
    QVERIFY2(out.contains("1 written, 1 skipped, 0 failed"), out.constData());
    const QByteArray written = ReadAll(Out + QStringLiteral("/sub/a.jpg"));

    const QString second = ask("k\n", &out);
    QCOMPARE(second.count(QStringLiteral("Replace file: ")), 1);
    QVERIFY2(second.contains(QStringLiteral("s[k]ip all")), qPrintable(second));
    // A line each in the details, and again in the end's account of a run that wrote nothing.
    QCOMPARE(out.count("(Skip All)"), 4);
    QVERIFY2(out.contains("Nothing written: 2 skipped."), out.constData());
    QVERIFY2(out.contains("0 written, 2 skipped, 0 failed"), out.constData());
    QCOMPARE(ReadAll(Out + QStringLiteral("/sub/a.jpg")), written);
  }

  // --replace ask reads the answers from standard input, one per existing file.
  void AskModeReadsAnswers() {
    PutPhotos();
    // Files given one by one keep their order (a folder scan lists in file-system order).
    const QStringList sources = {
        Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("Storm.jpg"),
        Src + QStringLiteral("sub/LadyBird.jpg"), Src + QStringLiteral("sub/YellowFlower.jpg")};
    QStringList outputs;
    for (const QString& source : sources) {
      outputs << Out + QLatin1Char('/') + QFileInfo(source).fileName();
      QFile f(outputs.last());
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("old");
    }
    QProcess process;
    process.start(Program,
                  QStringList{"--appdir", App, "--output", Out, "--replace", "ask"} + sources);
    QVERIFY(process.waitForStarted());
    // Replace, Skip, Rename to a typed name, Cancel.
    process.write("r\ns\nn\n  typed name.jpg  \nc\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 1);  // cancelled
    QVERIFY(ReadAll(outputs[0]) != "old");
    QCOMPARE(ReadAll(outputs[1]), QByteArray("old"));
    QCOMPARE(ReadAll(outputs[2]), QByteArray("old"));
    QVERIFY(!DecodeWithPillow(Out + QStringLiteral("/typed name.jpg")).isNull());
    QCOMPARE(ReadAll(outputs[3]), QByteArray("old"));
    QCOMPARE(
        QString::fromUtf8(process.readAllStandardError()).count(QStringLiteral("Replace file: ")),
        4);
  }
};

QTEST_GUILESS_MAIN(TestBatchReplace)
#include "tst_BatchReplace.moc"
