#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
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

// A run of a program as a child of its own, with its exit status and the most memory it held.
struct MeasuredRun {
  int ExitCode = -1;
  long PeakKilobytes = -1;
  qint64 Milliseconds = 0;
};

// Runs program with args (standard input from input, standard output discarded, standard error
// into errors) and measures it through wait4, so that what is counted is that child's own peak
// (the kernel's high-water mark of its resident memory), not the test's.
MeasuredRun RunMeasured(const QString& program, const QStringList& args,
                        const QString& input = QStringLiteral("/dev/null"),
                        const QString& errors = QStringLiteral("/dev/null")) {
  MeasuredRun run;
  QList<QByteArray> storage{QFile::encodeName(program)};
  for (const QString& arg : args) storage << QFile::encodeName(arg);
  std::vector<char*> argv;
  for (QByteArray& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const QByteArray in = QFile::encodeName(input), err = QFile::encodeName(errors);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.constData(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  QElapsedTimer timer;
  timer.start();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.Milliseconds = timer.elapsed();
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakKilobytes = usage.ru_maxrss;
  return run;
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

  // Lets the user nobody into the temporary folder and gives that user the destination and the
  // program folder, for a run as that user (RunAsNobodyArguments).
  bool OpenToNobody() {
    return QFile::setPermissions(Dir->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther) &&
           ::chown(QFile::encodeName(Out).constData(), NobodyId(), NobodyId()) == 0 &&
           ::chown(QFile::encodeName(App).constData(), NobodyId(), NobodyId()) == 0;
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
        << "The output folder /nonexistent/quillomar donot exists, Please create it firstly.";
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
    // A line each in the details, and again in the end's account of a run that wrote nothing.
    QCOMPARE(out.count("(Skip All)"), 4);
    QVERIFY2(out.contains("Nothing written: 2 skipped."), out.constData());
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

  // Extra sizes set with --set: the check before the run names every output, the run writes
  // them with a report line each, --save keeps them, and two outputs with one path refuse the
  // start with the message naming them.
  void ExtraSizesFromTheCommandLine() {
    PutPhotos();
    const QStringList extras = {
        "--set", "Extra1Checked=1",     "--set", "Extra1Width=120", "--set", "Extra1Height=90",
        "--set", "Extra1Folder=thumbs", "--set", "Extra3Checked=1", "--set", "Extra3Width=99999",
        "--set", "Extra3Format=2",      "--set", "Extra3Option=9",  "--set", "Extra3Suffix=_big"};
    const QStringList pictures = {Src + QStringLiteral("Garden.jpg"),
                                  Src + QStringLiteral("Storm.jpg")};
    const QString settings = Dir->path() + QStringLiteral("/job.set");
    QVERIFY(WriteFile(settings, "[Setup]\r\nResizeChecked=0\r\n"));
    const ProcessResult check =
        Run(QStringList{"--settings-file", settings, "--output", Out, "--dry-run", "--quiet"} +
            extras + pictures);
    QCOMPARE(check.ExitCode, 0);
    QStringList targets;
    for (const QString& line : QString::fromUtf8(check.Out).split('\n', Qt::SkipEmptyParts))
      targets << QDir(Out).relativeFilePath(line.section('\t', 1, 1));
    QCOMPARE(targets, (QStringList{"Garden.jpg", "thumbs/Garden_thumb.jpg", "Garden_big.png",
                                   "Storm.jpg", "thumbs/Storm_thumb.jpg", "Storm_big.png"}));
    QVERIFY(FilesBelow(Out).isEmpty());

    const QString report = Dir->path() + QStringLiteral("/report.json");
    const ProcessResult run = Run(QStringList{"--settings-file", settings, "--output", Out,
                                              "--report", report, "--save", "--quiet"} +
                                  extras + pictures);
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    QCOMPARE(ReportOutcomes(report),
             (QStringList{"Garden.jpg written", "Garden.jpg written", "Garden.jpg written",
                          "Storm.jpg written", "Storm.jpg written", "Storm.jpg written"}));
    QCOMPARE(ReadPicture(Out + QStringLiteral("/thumbs/Storm_thumb.jpg")).Image.size(),
             QSize(120, 79));
    // The box clamped to 9999 x 9999 (the default height): larger than the photo, which keeps
    // its size.
    QCOMPARE(ReadPicture(Out + QStringLiteral("/Storm_big.png")).Image.size(), QSize(800, 533));
    const QByteArray saved = ReadAll(settings);
    QVERIFY(saved.contains("Extra1Checked=1\r\n"));
    QVERIFY(saved.contains("Extra3Width=9999\r\n"));
    QVERIFY(saved.contains("Extra1Folder=thumbs\r\n"));

    const ProcessResult refused =
        Run({"--settings-file", settings, "--output", Out, "--set", "Extra1Folder=", "--set",
             "Extra1Suffix=", "--quiet", pictures[0]});
    QCOMPARE(refused.ExitCode, 2);
    QVERIFY2(refused.Err.contains("The main output and extra size 1 would write the same file"),
             refused.Err.constData());
  }

  static bool SetStartNo(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = ReadAll(path);
    bytes.replace("StartNo=" + from + "\r\n", "StartNo=" + to + "\r\n");
    return WriteFile(path, bytes);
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
    QVERIFY(ReadAll(settings).contains("StartNo=8\r\n"));
    QVERIFY(SetStartNo(settings, "8", "20"));
    QCOMPARE(Run({"--undo"}).ExitCode, 0);
    QVERIFY(ReadAll(settings).contains("StartNo=20\r\n"));
  }

  // --dry-run: a line per picture with the target the run then writes, a JSON line each in the
  // report, nothing written; the exit status says whether some picture has a problem.
  void DryRunShowsTheTargetsAndWritesNothing() {
    PutPhotos();
    const QStringList job{"--output",        Out,     "--recursive",           "--set",
                          "RenameChecked=1", "--set", "RnMask=p_{filename}_#", "--set",
                          "OutputFormat=2",  Src};
    const QString report = Dir->path() + QStringLiteral("/check.jsonl");
    const ProcessResult check = Run(QStringList{"--dry-run", "--report", report} + job);
    QVERIFY2(check.ExitCode == 0, check.Err.constData());
    QCOMPARE(FilesBelow(Out), QStringList());
    QVERIFY(!QFileInfo::exists(App + QStringLiteral("/Log.dat")));
    QVERIFY2(check.Err.contains("4 pictures: 4 new files."), check.Err.constData());
    QStringList targets;
    for (const QByteArray& line : check.Out.split('\n')) {
      if (line.isEmpty()) continue;
      const QList<QByteArray> fields = line.split('\t');
      QCOMPARE(fields.size(), 4);
      QCOMPARE(fields[2], QByteArray("new"));
      targets << QString::fromUtf8(fields[1]).mid(Out.size() + 1);
    }
    QCOMPARE(targets, (QStringList{"p_Garden_1.png", "p_Storm_2.png", "sub/p_LadyBird_3.png",
                                   "sub/p_YellowFlower_4.png"}));
    QCOMPARE(ReadAll(report).count('\n'), 4);

    const ProcessResult run = Run(job);
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    targets.sort();
    QCOMPARE(FilesBelow(Out), targets);

    // Again: every target exists now, and --replace all would replace each.
    const ProcessResult again =
        Run(QStringList{"--dry-run", "--replace", "all", "--report", report, "--quiet"} + job);
    QCOMPARE(again.ExitCode, 1);
    QCOMPARE(again.Err, QByteArray());
    QCOMPARE(again.Out.count("\texists\t"), 4);
    for (const QByteArray& line : ReadAll(report).split('\n')) {
      if (line.isEmpty()) continue;
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("exists"));
      QCOMPARE(o.value(QStringLiteral("action")).toString(), QStringLiteral("replace"));
      QVERIFY(o.value(QStringLiteral("problem")).toBool());
    }
    QCOMPARE(Run(QStringList{"--dry-run", "--save"} + job).ExitCode, 2);
    QCOMPARE(FilesBelow(Out), targets);
  }

  // The check writes nothing at all: a program folder that does not exist yet (given by
  // --appdir or QUILLOMAR_APPDIR) is not made, while the run makes it.
  void DryRunMakesNoProgramFolder_data() {
    QTest::addColumn<bool>("environment");
    QTest::newRow("--appdir") << false;
    QTest::newRow("QUILLOMAR_APPDIR") << true;
  }
  void DryRunMakesNoProgramFolder() {
    QFETCH(bool, environment);
    PutPhotos();
    const QString missing = Dir->path() + QStringLiteral("/new/app");
    const QStringList job = {"--output", Out, Src + QStringLiteral("Garden.jpg")};
    const QStringList where =
        environment ? QStringList{} : QStringList{QStringLiteral("--appdir"), missing};
    if (environment) qputenv("QUILLOMAR_APPDIR", QFile::encodeName(missing));
    const auto restore = qScopeGuard([] { qunsetenv("QUILLOMAR_APPDIR"); });
    const ProcessResult check =
        RunProgram(Program, QStringList{"--dry-run"} + where + job, 120000, Dir->path());
    QVERIFY2(check.ExitCode == 0, check.Err.constData());
    QVERIFY(!QFileInfo::exists(Dir->path() + QStringLiteral("/new")));
    const ProcessResult run = RunProgram(Program, where + job, 120000, Dir->path());
    QVERIFY2(run.ExitCode == 0, run.Err.constData());
    QVERIFY(QFileInfo(missing).isDir());
  }

  // An existing file that --replace all would replace but that the Trash would refuse to keep
  // fails its picture in the run ("Cannot keep ... in the Trash"), and the check foresees it
  // by the run's own rule, writing nothing: a Trash that cannot be made (its data folder is a
  // file), and, run as another user, a file that user can neither link nor read.
  void DryRunForeseesWhatTheTrashRefuses_data() {
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("the Trash cannot be made") << false;
    QTest::newRow("another user's unreadable file") << true;
  }
  void DryRunForeseesWhatTheTrashRefuses() {
    QFETCH(bool, otherUser);
    PutPhotos();
    const QString existing = Out + QStringLiteral("/Garden.jpg");
    QVERIFY(WriteFile(existing, "the user's own file"));
    const auto restore = qScopeGuard([old = qgetenv("XDG_DATA_HOME")] {
      old.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", old);
    });
    QString program = Program;
    if (otherUser) {
      program = SwitchUserProgram();
      if (program.isEmpty()) QSKIP("needs root and setpriv to run as another user");
      // The destination and the program folder are that user's; the existing file is not,
      // and that user cannot read it.
      QVERIFY(QFile::setPermissions(existing, QFile::ReadOwner | QFile::WriteOwner));
      QVERIFY(OpenToNobody());
      qputenv("XDG_DATA_HOME", QFile::encodeName(Out + QStringLiteral("/.data")));
    } else {
      QVERIFY(WriteFile(Dir->path() + QStringLiteral("/not-a-folder"), "x"));
      qputenv("XDG_DATA_HOME", QFile::encodeName(Dir->path() + QStringLiteral("/not-a-folder")));
    }
    const auto args = [&](const QStringList& more) {
      const QStringList all = QStringList{"--appdir",  App,   "--output", Out,
                                          "--replace", "all", "--set",    "ResizeChecked=0"} +
                              more + QStringList{Src + QStringLiteral("Garden.jpg")};
      return otherUser ? RunAsNobodyArguments(Program, all) : all;
    };
    const QString report = Out + QStringLiteral("/check.jsonl");
    const ProcessResult check =
        RunProgram(program, args({"--dry-run", "--report", report}), 120000, Dir->path());
    QCOMPARE(check.ExitCode, 1);
    const QByteArray keep = "Cannot keep " + QFile::encodeName(existing) + " in the Trash: ";
    QVERIFY2(check.Out.contains("\texists\t") && check.Out.contains(keep), check.Out.constData());
    const QJsonObject row = QJsonDocument::fromJson(ReadAll(report)).object();
    QCOMPARE(row.value(QStringLiteral("action")).toString(), QStringLiteral("fail"));
    QVERIFY(!QFileInfo::exists(Out + QStringLiteral("/.data")));

    const ProcessResult run = RunProgram(program, args({}), 120000, Dir->path());
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains("Failed: ") && run.Err.contains(keep), run.Err.constData());
    QCOMPARE(ReadAll(existing), QByteArray("the user's own file"));
    // The check said it in the run's own words.
    const qsizetype from = run.Err.indexOf(keep);
    const QByteArray said =
        run.Err.mid(from, run.Err.indexOf(". The file is not replaced", from) - from);
    QVERIFY2(check.Out.contains(said + ", so it cannot be replaced."), said.constData());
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

  // A folder among other paths has no single meaning (a scanned folder is the one whose
  // sub-folders are mirrored): a usage error that names it as it was typed.
  void FolderAmongOtherPathsIsAUsageError() {
    PutPhotos();
    const ProcessResult result =
        Run({"--output", Out, "src/", ExamplePhoto(QStringLiteral("Storm.jpg"))});
    QCOMPARE(result.ExitCode, 2);
    QCOMPARE(result.Err,
             QByteArray("src/ is a folder: give one folder alone, or its files, or a list with "
                        "--list\n"));
    QCOMPARE(FilesBelow(Out), QStringList());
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
    const QString own = temp + QStringLiteral("/runtime-") + QString::number(::geteuid());
    const QByteArray ownName = QFile::encodeName(own);
    if (before != QStringLiteral("none")) {
      QVERIFY(::mkdir(ownName.constData(), 0700) == 0);
      if (before == QStringLiteral("foreign")) {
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
      QCOMPARE(QFileInfo(own).permissions() & 0x7077,
               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
      QVERIFY2(!err.contains(ownName), err.constData());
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

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_BatchCommand.moc"
