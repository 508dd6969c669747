// The run's scheduler on its own: how many entries it hands to its pool at once (the window, the
// memory budget, the entries that get no work), where the work runs, and a step's error.
#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

#include "common/TestSupport.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "processing/run/PictureQueue.h"
#include "processing/work/PictureSteps.h"
#include "processing/work/WorkMemory.h"

class TestPictureQueue : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> Dir;
  JobSettings Settings = JobSettings::Defaults(QStringLiteral("/app/"));
  QMutex Lock;
  QList<QThread*> ReadOn;  // the thread of each read, in the order of the reads
  int Waits = 0;

  // The list: each name is a 40 x 30 PNG made in the folder, but "missing.png" (no file) and
  // "notes.xyz" (an extension no reader reads).
  QStringList MakeList(const QStringList& names) {
    QStringList paths;
    Picture picture;
    picture.Image = MakeTestPicture(40, 30);
    for (const QString& name : names) {
      const QString path = Dir->filePath(name);
      if (name.endsWith(QLatin1String(".xyz"))) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("text") != 4)
          qFatal("cannot write %s", qPrintable(path));
      } else if (name != QLatin1String("missing.png")) {
        WritePicture(picture, path);
      }
      paths << path;
    }
    return paths;
  }

  std::unique_ptr<PictureQueue> MakeQueue(const QStringList& paths, const QueueOptions& options) {
    return std::make_unique<PictureQueue>(
        paths, options,
        [this, paths](int index) {
          PictureWork work = MakePictureWork(paths[index], Settings);
          work.Read = [this](const QString& path, const JobSettings& settings, QSize* stored) {
            {
              QMutexLocker locked(&Lock);
              ReadOn << QThread::currentThread();
            }
            return ReadWorkingPicture(path, settings, stored);
          };
          return work;
        },
        [this](QFuture<void> done) {
          ++Waits;
          done.waitForFinished();
        });
  }

 private slots:
  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Settings.SetOn(JobField::ResizeChecked, false);
    ReadOn.clear();
    Waits = 0;
  }

  // How many entries the first dispatch hands over, then every entry awaited and released in
  // list order: each readable one is read once, and nothing stays counted.
  void DispatchHandsOverWhatTheWindowAndTheBudgetAllow_data() {
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("keepFree");
    QTest::addColumn<double>("budget");  // in pictures' work; 0 for the default budget
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("inWork");
    const QStringList five = {"a.png", "b.png", "c.png", "d.png", "e.png"};
    QTest::newRow("window of jobs + 1") << 2 << false << 0.0 << five << 3;
    QTest::newRow("budget of two pictures") << 3 << false << 2.0 << five << 2;
    QTest::newRow("budget of one picture") << 2 << false << 1.0 << five << 1;
    QTest::newRow("smaller than one picture: one goes") << 2 << false << 0.5 << five << 1;
    QTest::newRow("no work for what is turned away unread")
        << 2 << false << 0.0 << QStringList{"a.png", "missing.png", "notes.xyz", "b.png"} << 1;
    QTest::newRow("one job on the caller: one picture ahead") << 1 << false << 0.0 << five << 2;
    QTest::newRow("one job kept off the caller") << 1 << true << 0.0 << five << 2;
  }
  void DispatchHandsOverWhatTheWindowAndTheBudgetAllow() {
    QFETCH(int, jobs);
    QFETCH(bool, keepFree);
    QFETCH(double, budget);
    QFETCH(QStringList, names);
    const QStringList paths = MakeList(names);
    const qint64 picture = WorkMemoryEstimate(paths[0], Settings);
    QVERIFY(picture > 0);
    const auto queue = MakeQueue(paths, {jobs, keepFree, qint64(budget * picture)});
    queue->Dispatch(0);
    QTEST(queue->InWork(), "inWork");

    int readable = 0;
    for (int i = 0; i < paths.size(); ++i) {
      queue->Dispatch(i);
      if (!QFileInfo(paths[i]).isFile() || !CanReadExtension(paths[i])) continue;
      ++readable;
      const PictureWork& work = queue->Await(i);
      QCOMPARE(work.Out.Reached, PictureWork::Stage::Finished);
      QVERIFY(!work.Out.Encoded.isEmpty());
      queue->Release(i);
    }
    QCOMPARE(queue->InWork(), 0);
    QCOMPARE(ReadOn.size(), readable);
  }

  // A queue that shares a budget (the window's, with its previews) takes its shares there: the
  // first picture goes ahead whatever else holds the budget, the next waits for room, and the
  // shares the queue still holds when it ends (a run that stopped) go back to the budget.
  void SharedBudget() {
    const QStringList paths = MakeList({"a.png", "b.png", "c.png"});
    const qint64 picture = WorkMemoryEstimate(paths[0], Settings);
    QVERIFY(picture > 0);
    MemoryGate gate(2 * picture);
    gate.Force(picture);  // a preview in work
    {
      const auto queue = MakeQueue(paths, {2, false, 0, &gate});
      queue->Dispatch(0);
      QCOMPARE(queue->InWork(), 1);
      QCOMPARE(gate.Taken(), 2 * picture);
      QCOMPARE(queue->Await(0).Out.Reached, PictureWork::Stage::Finished);
    }
    QCOMPARE(gate.Taken(), picture);
    gate.Give(picture);
    // Once the preview is done, two pictures fit.
    const auto queue = MakeQueue(paths, {2, false, 0, &gate});
    queue->Dispatch(0);
    QCOMPARE(queue->InWork(), 2);
  }

  // The pictures are worked on by the pool, also with one job; with one job on a caller that
  // may block the commit's steps run on the caller (while the pool works on the picture ahead),
  // and a caller kept free never works itself.
  void WhereTheWorkRuns_data() {
    QTest::addColumn<bool>("keepFree");
    QTest::newRow("on the caller") << false;
    QTest::newRow("kept off the caller") << true;
  }
  void WhereTheWorkRuns() {
    QFETCH(bool, keepFree);
    const QStringList paths = MakeList({"a.png", "b.png"});
    const auto queue = MakeQueue(paths, {1, keepFree, 0});
    bool stepOnCaller = false;
    for (int i = 0; i < paths.size(); ++i) {
      queue->Dispatch(i);
      queue->Await(i);
      queue->RunStep([&] { stepOnCaller = QThread::currentThread() == thread(); });
      QCOMPARE(stepOnCaller, !keepFree);
      queue->Release(i);
    }
    QCOMPARE(ReadOn.size(), 2);
    for (QThread* t : ReadOn) QVERIFY(t != thread());
  }

  // A step's error reaches the caller, wherever the step ran.
  void StepErrorsReachTheCaller() {
    for (const int jobs : {1, 2}) {
      const auto queue = MakeQueue({}, {jobs, false, 0});
      QVERIFY_THROWS_EXCEPTION(PictureError,
                               queue->RunStep([] { throw PictureError(QStringLiteral("no")); }));
    }
  }
};

QTEST_GUILESS_MAIN(TestPictureQueue)
#include "tst_PictureQueue.moc"
