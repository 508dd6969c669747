#pragma once

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

#include "common/TestSupport.h"
#include "processing/RecordingHost.h"
#include "processing/run/BatchRun.h"

// The set-up of the tests that run the batch in the process: a temporary tree, the recording
// host and a job, made anew for each test. A test class takes it as a second base and calls
// QVERIFY(ResetRun()) in its init():
//
//   class TestSomething : public QObject, RunFixture {
//     Q_OBJECT
//    private slots:
//     void initTestCase() { SKIP_WITHOUT_JPEG(); }  // common/Requirements.h
//     void init() { QVERIFY(ResetRun()); }
//     void WritesEveryPicture() {
//       Job.Paths = PutTree();
//       Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
//       QCOMPARE(RunBatch(Host, Job).Written, 3);
//       QVERIFY(QFileInfo(Out + "x/y/b.png").isFile());
//     }
//   };
//
// A test that needs only the folders (it builds its own settings or hosts) takes RunTree and
// calls QVERIFY(ResetTree()) in its init() (or once, in initTestCase()).

// A temporary folder (Dir) with src/ (Src) and out/ (Out) in it, both made, both named with the
// trailing '/'.
class RunTree {
 protected:
  std::unique_ptr<QTemporaryDir> Dir;
  QString Src, Out;

  // A new, empty tree; the former one is removed. False when the folders cannot be made (a
  // test checks it: QVERIFY(ResetTree())).
  [[nodiscard]] bool ResetTree() {
    Dir = std::make_unique<QTemporaryDir>();
    Src = Dir->path() + QStringLiteral("/src/");
    Out = Dir->path() + QStringLiteral("/out/");
    return Dir->isValid() && QDir().mkpath(Src) && QDir().mkpath(Out);
  }

  // The path of relative below the temporary folder (beside src/ and out/).
  QString PathOf(const QString& relative) const { return Dir->filePath(relative); }

  // Copies one of the example photos (ExamplePhoto) to relative below src/, making its
  // folders and replacing a file already there; its path. The test program stops when the
  // copy fails.
  QString Put(const QString& example, const QString& relative) const {
    const QString path = Src + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(ExamplePhoto(example), path)) qFatal("cannot copy %s", qPrintable(example));
    return path;
  }

  // The three photos of the tree src/{a.jpg, x/y/b.jpg, z/c.jpg}, in the order of a scan.
  QStringList PutTree() const {
    return {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg")),
            Put(QStringLiteral("Storm.jpg"), QStringLiteral("z/c.jpg")),
            Put(QStringLiteral("LadyBird.jpg"), QStringLiteral("x/y/b.jpg"))};
  }
};

// The tree with a RecordingHost (Host) whose job writes into out/ with the resize off, so that
// each picture is written as read, and a BatchJob (Job) over src/ with no paths yet.
class RunFixture : public RunTree {
 protected:
  RecordingHost Host;
  BatchJob Job;

  // A new tree, host and job; false when the tree cannot be made (QVERIFY(ResetRun())).
  [[nodiscard]] bool ResetRun() {
    const bool made = ResetTree();
    ResetHost();
    Job = BatchJob();
    Job.SourceFolder = Src;
    return made;
  }

  // The host as ResetRun leaves it, for a test that runs again with other answers.
  void ResetHost() {
    Host = RecordingHost();
    Host.Job.SetText(JobField::OutputFolder, Out);
    Host.Job.SetOn(JobField::ResizeChecked, false);
  }

  // A run of settings (as they stand: the resize as they say) over paths into folder, made
  // when missing, with a new host; Job keeps its other fields.
  BatchOutcome RunInto(const QString& folder, const JobSettings& settings,
                       const QStringList& paths) {
    QDir().mkpath(folder);
    Host = RecordingHost();
    Host.Job = settings;
    Host.Job.SetText(JobField::OutputFolder, folder);
    Job.Paths = paths;
    return RunBatch(Host, Job);
  }
};

// Writes bytes as the whole file at path, making its folders; the test program stops when that
// fails (the set-up of a test, not what it checks).
inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!WriteFile(path, bytes)) qFatal("cannot write %s", qPrintable(path));
}

// Runs host's job over the one picture source into folder (made when missing), the resize off,
// one job; the path of the one file the run wrote there, or an empty text (with a warning
// giving the run's lines) when it wrote none or several.
inline QString RunOnePicture(RecordingHost& host, const QString& source, const QString& folder) {
  QDir().mkpath(folder);
  host.Job.SetText(JobField::OutputFolder, folder);
  host.Job.SetOn(JobField::ResizeChecked, false);
  BatchJob job;
  job.Paths = {source};
  const BatchOutcome outcome = RunBatch(host, job);
  const QStringList files = QDir(folder).entryList(QDir::Files);
  if (outcome.Written != 1 || files.size() != 1) {
    qWarning() << "not one file written:" << host.Details << host.Errors;
    return {};
  }
  return QDir(folder).filePath(files.first());
}
