#pragma once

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

#include "common/Requirements.h"
#include "common/TestSupport.h"

// The set-up of the tests that run quillomar-batch as a whole program: a temporary folder
// (Dir) with the program folder app/ (App), the source folder src/ (Src, with the trailing
// '/') and the destination out/ (Out, without it), made anew for each test, and the ways the
// tests run the program and read what it wrote. A test class takes it as a second base:
//
//   class TestBatchSomething : public QObject, BatchCommandFixture {
//     Q_OBJECT
//    private slots:
//     void initTestCase() { InitProgram(); }
//     void init() { ResetFolders(); }
//     void WritesEveryPicture() {
//       PutPhotos();
//       QCOMPARE(Run({"--output", Out, "--recursive", Src}).ExitCode, 0);
//     }
//   };

// The files below folder, with their paths relative to it, sorted.
inline QStringList FilesBelow(const QString& folder) {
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
inline MeasuredRun RunMeasured(const QString& program, const QStringList& args,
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

class BatchCommandFixture {
 protected:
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

  // The program and the JPEG codec (the example photos are JPEG files), in initTestCase.
  void InitProgram() {
    Program = BatchProgram();
    REQUIRE_BATCH_PROGRAM();
    SKIP_WITHOUT_JPEG();
  }

  // A new temporary folder with app/ and out/ made and a link to src/ ("link").
  void ResetFolders() {
    Dir = std::make_unique<QTemporaryDir>();
    App = Dir->path() + QStringLiteral("/app");
    Src = Dir->path() + QStringLiteral("/src/");
    Out = Dir->path() + QStringLiteral("/out");
    QDir().mkpath(App);
    QDir().mkpath(Out);
    QFile::link(Src, Dir->path() + QStringLiteral("/link"));
  }
};
