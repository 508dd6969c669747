#include <sys/types.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <cstdio>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"

namespace {

QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(folder.size() + 1);
  files.sort();
  return files;
}

}  // namespace

// quillomar-batch as a whole program, over real photos.
class TestBatchCommand : public QObject {
  Q_OBJECT

 private:
  QString Program;
  std::unique_ptr<QTemporaryDir> Dir;
  QString App, Src, Out;

  // Runs the program in the temporary folder, where relative paths start.
  ProcessResult Run(const QStringList& args) {
    return RunProgram(Program, QStringList{"--appdir", App} + args, 120000, Dir->path());
  }

  // The lines of a --report file, each as its outcome, with the source's file name.
  static QStringList ReportOutcomes(const QString& report) {
    QStringList outcomes;
    for (const QByteArray& line : ReadAll(report).split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      outcomes << QFileInfo(o.value(QStringLiteral("source")).toString()).fileName() +
                      QLatin1Char(' ') + o.value(QStringLiteral("outcome")).toString();
    }
    return outcomes;
  }

  // Copies the example photos into src/ (two of them into a sub-folder).
  void PutPhotos(int copies = 1) {
    const QStringList names = {QStringLiteral("Garden.jpg"), QStringLiteral("Storm.jpg"),
                               QStringLiteral("LadyBird.jpg"), QStringLiteral("YellowFlower.jpg")};
    for (int c = 0; c < copies; ++c) {
      for (int i = 0; i < names.size(); ++i) {
        const QString folder = Src + (i < 2 ? QString() : QStringLiteral("sub/"));
        QDir().mkpath(folder);
        const QString name = copies == 1 ? names[i] : QStringLiteral("%1-%2").arg(c).arg(names[i]);
        QVERIFY(QFile::copy(ExamplePhoto(names[i]), folder + name));
      }
    }
  }

 private slots:
  void initTestCase() {
    Program = BinaryDir() + QStringLiteral("/src/app/quillomar-batch");
    if (!QFileInfo(Program).isExecutable())
      QFAIL(qPrintable(QStringLiteral("build the quillomar-batch target first: ") + Program));
    if (!CanReadExtension(QStringLiteral(".jpg"))) QSKIP("the JPEG codec is not in this build");
  }

  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    App = Dir->path() + QStringLiteral("/app");
    Src = Dir->path() + QStringLiteral("/src/");
    Out = Dir->path() + QStringLiteral("/out");
    QDir().mkpath(App);
    QDir().mkpath(Out);
    QFile::link(Src, Dir->path() + QStringLiteral("/link"));
  }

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
    QCOMPARE(ReadAll(App + QStringLiteral("/Log.dat")).count("]Process>"), 4);
    QCOMPARE(
        first.Out,
        QStringLiteral("4 written, 0 skipped, 0 failed; destination: %1/\n").arg(Out).toUtf8());

    QMap<QString, QPair<QByteArray, QDateTime>> before;
    for (const QString& name : written) {
      const QString path = Out + QLatin1Char('/') + name;
      before[name] = {ReadAll(path), QFileInfo(path).lastModified()};
    }
    QThread::msleep(1100);
    const ProcessResult again =
        Run({"--output", Out, "--recursive", "--replace", "skip", "--quiet", Src});
    QVERIFY2(again.ExitCode == 0, again.Err.constData());
    QCOMPARE(again.Out, QByteArray());
    QCOMPARE(FilesBelow(Out), written);
    for (const QString& name : written) {
      const QString path = Out + QLatin1Char('/') + name;
      QCOMPARE(ReadAll(path), before[name].first);
      QCOMPARE(QFileInfo(path).lastModified(), before[name].second);
    }
    QCOMPARE(ReadAll(App + QStringLiteral("/Log.dat")).count("]Process>"), 4);
  }

  void RefusalsAndUsageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing destination")
        << QStringList{"--output", "/nonexistent/quillomar"} << 2
        << "The output folder donot exists, Please create it firstly.";
    // The source folder under six spellings.
    const QString same =
        QStringLiteral("Please choose another folder to be different from source folder.");
    QTest::newRow("destination is the source") << QStringList{"--output", "SRC"} << 2 << same;
    QTest::newRow("src/../src") << QStringList{"--output", "SRC../src"} << 2 << same;
    QTest::newRow("src/./") << QStringList{"--output", "SRC./"} << 2 << same;
    QTest::newRow("doubled separators") << QStringList{"--output", "SRC/"} << 2 << same;
    QTest::newRow("a link to the source") << QStringList{"--output", "link"} << 2 << same;
    QTest::newRow("relative --output") << QStringList{"--output", "src"} << 2 << same;
    QTest::newRow("relative --set OutputFolder=")
        << QStringList{"--set", "OutputFolder=src"} << 2 << same;
    QTest::newRow("empty destination")
        << QStringList{"--output", ""} << 2 << "--output needs a folder.";
    QTest::newRow("unknown key") << QStringList{"--set", "NoSuchKey=1"} << 2
                                 << "Unknown settings key: NoSuchKey";
    QTest::newRow("bad number") << QStringList{"--set", "RsWidth=wide"} << 2
                                << "Bad value for RsWidth: wide";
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
    QCOMPARE(out.count("(Skip All)"), 2);
    QVERIFY2(out.contains("0 written, 2 skipped, 0 failed"), out.constData());
    QCOMPARE(ReadAll(Out + QStringLiteral("/sub/a.jpg")), written);
  }

  // The two formats after the older seven, by their index on the command line; their files are
  // read back (the listing's --info names them) and their encoder keys are taken.
  void WritesWebpAndAvifByIndex_data() {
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
    const QString out = Out + QStringLiteral("/") + extension;
    QVERIFY(QDir().mkpath(out));
    const ProcessResult result =
        Run({"--set", "OutputFormat=" + format, "--set", option, "--set", "ChangeCase=1",
             "--output", out, Src + QStringLiteral("Storm.jpg")});
    QVERIFY2(result.ExitCode == 0, result.Err.constData());
    QCOMPARE(FilesBelow(out), QStringList{QStringLiteral("Storm.") + extension});
    const ProcessResult info = Run({"--info", out + QStringLiteral("/Storm.") + extension});
    QCOMPARE(info.ExitCode, 0);
    QVERIFY2(info.Out.contains(description.toUtf8() + "\t640 x 426"), info.Out.constData());
  }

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
    QVERIFY(WriteFile(Out + QStringLiteral("/Storm.jpg"), "old"));
    const QString report = Dir->path() + QStringLiteral("/report.json");
    const ProcessResult result = Run(
        {"--output", Out, "--report", report, "--replace", "skip", "--set", "ChangeDPI=1", "--set",
         "NewDPI=300", Src + QStringLiteral("Garden.jpg"), Src + QStringLiteral("huge.png"),
         Src + QStringLiteral("Storm.jpg"), Src + QStringLiteral("broken.jpg"),
         Src + QStringLiteral("missing.jpg"), Src + QStringLiteral("sub/LadyBird.jpg")});
    QCOMPARE(result.ExitCode, 1);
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
    QVERIFY(saved.contains("StartNo=9\r\n"));
    QVERIFY(saved.contains("Mine=kept\r\n"));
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

  // Several pictures at once write the same files and say the same lines as one at a time,
  // the text watermark included.
  void JobsChangeNothingButTheSpeed() {
    PutPhotos(2);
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
    QCOMPARE(many.Out, one.Out);
    QCOMPARE(manyFiles.keys(), oneFiles.keys());
    for (auto it = oneFiles.cbegin(); it != oneFiles.cend(); ++it)
      QVERIFY2(manyFiles.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(QString::fromUtf8(manyLog).remove(QRegularExpression(QStringLiteral("\\[[^]]*\\]"))),
             QString::fromUtf8(oneLog).remove(QRegularExpression(QStringLiteral("\\[[^]]*\\]"))));
  }

  // A JPEG cut short is written as far as it can be read: its details line says it is damaged
  // and how much is missing, the end of the run names it, and the exit status is 1.
  void DamagedPictureIsWrittenAndNamed() {
    QDir().mkpath(Src);
    const QByteArray whole = ReadAll(ExamplePhoto(QStringLiteral("Storm.jpg")));
    QVERIFY(WriteFile(Src + QStringLiteral("Cut.jpg"), whole.left(whole.size() * 3 / 5)));
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")),
                        Src + QStringLiteral("Garden.jpg")));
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
    QVERIFY2(out.contains(QStringLiteral("2 written, 0 skipped, 0 failed, 1 of them written from "
                                         "damaged files")),
             qPrintable(out));
    QVERIFY2(err.contains(QStringLiteral("Damaged: ") + Src + QStringLiteral("Cut.jpg: ")),
             qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("Garden.jpg")), qPrintable(err));
    QVERIFY(ReadAll(report).contains("\"damage\":\"the file ends early"));
  }

  // --info prints a row for every PATH, and exits with 1 when one of them cannot be read.
  void InfoFailsOnAnUnreadablePath() {
    QVERIFY(WriteFile(Dir->filePath(QStringLiteral("not.jpg")), QByteArray("no picture")));
    const ProcessResult result =
        RunProgram(Program, {QStringLiteral("--info"), ExamplePhoto(QStringLiteral("Storm.jpg")),
                             Dir->filePath(QStringLiteral("not.jpg"))});
    QCOMPARE(result.ExitCode, 1);
    QCOMPARE(QString::fromUtf8(result.Out).trimmed().split(QLatin1Char('\n')).size(), 2);
  }

  void InfoPrintsTheListRow() {
    const QString photo = ExamplePhoto(QStringLiteral("Storm.jpg"));
    const ProcessResult result = RunProgram(Program, {"--info", photo});
    QCOMPARE(result.ExitCode, 0);
    const QStringList fields = QString::fromUtf8(result.Out).trimmed().split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), 6);
    QCOMPARE(fields[0], photo);
    QCOMPARE(fields[3], QStringLiteral("16 M"));
  }

  // Ctrl+C is the Abort button: the run stops before the next picture, exits with 1, and what
  // it wrote is complete and logged.
  void InterruptStopsBeforeTheNextPicture() {
    PutPhotos(6);
    QProcess process;
    process.start(
        Program, {"--appdir", App, "--output", Out, "--recursive", "--set", "OutputFormat=2", Src});
    QVERIFY(process.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    while (FilesBelow(Out).filter(QStringLiteral(".png")).size() < 2 && timer.elapsed() < 60000 &&
           process.state() == QProcess::Running)
      QThread::msleep(5);
    QVERIFY2(process.state() == QProcess::Running, "the run ended before it could be stopped");
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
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

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_BatchCommand.moc"
