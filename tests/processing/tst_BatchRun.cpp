#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "common/Requirements.h"
#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/RunFixture.h"
#include "processing/records/ProcessLog.h"
#include "processing/run/BatchHost.h"
#include "processing/work/OutputNaming.h"
#include "util/Errors.h"

namespace {

// A host whose wait runs an event loop until the worker is done, as the window's does.
class EventLoopHost : public RecordingHost {
 public:
  int Waits = 0;

  void WaitWhileWorking(QFuture<void> done) override {
    ++Waits;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(done);
    // The watcher reports a future that has finished already too: the loop always runs.
    loop.exec();
  }
};

}  // namespace

// The batch run's loop, driven through a recording host over real photos: the order of
// its steps, the lines, progress and questions it shows, Abort, the log, and the same run
// whatever the number of jobs or the host's wait.
class TestBatchRun : public QObject, RunFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { SKIP_WITHOUT_JPEG(); }
  void init() { QVERIFY(ResetRun()); }

  void RunMirrorsFoldersAndReportsEachStep() {
    Job.Paths = PutTree();
    const QString dropped = Dir->path() + QStringLiteral("/elsewhere/d.jpg");
    WriteBytes(dropped, ReadAll(ExamplePhoto(QStringLiteral("YellowFlower.jpg"))));
    Job.Paths << dropped;
    ProcessLog log;
    log.SetFileName(Dir->path() + QStringLiteral("/Log.dat"));
    Job.Log = &log;
    Host.Job.SetOn(JobField::ResizeChecked, true);
    Host.Job.SetInt(JobField::Filter, kNoChoice);
    Host.AnswerYes = true;

    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Completed);
    QCOMPARE(outcome.Written, 4);
    const QStringList outputs = {Out + QStringLiteral("a.jpg"), Out + QStringLiteral("z/c.jpg"),
                                 Out + QStringLiteral("x/y/b.jpg"), Out + QStringLiteral("d.jpg")};
    for (const QString& path : outputs) {
      QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
      QCOMPARE(ReadPicture(path).Params.FileType, int(PictureFileType::Jpeg));
    }
    // The first picture's lines, verbatim and in order.
    const QStringList first = Host.Details.mid(0, 8);
    QCOMPARE(first, (QStringList{QStringLiteral("Reading ") + Job.Paths[0] + QStringLiteral(" ..."),
                                 QStringLiteral("Resizing output file ..."),
                                 QStringLiteral("Picture resized sucessfully ..."),
                                 QStringLiteral("Converting colors ..."),
                                 QStringLiteral("a.jpg: re-encoded (the picture is resized) ..."),
                                 QStringLiteral("Writing ") + outputs[0] + QStringLiteral(" ..."),
                                 QStringLiteral("File written sucessfully ..."),
                                 QString(49, QLatin1Char('-'))}));
    QCOMPARE(Host.Details.size(), 32);
    QCOMPARE(Host.Progress, (QList<int>{0, 0, 25, 50, 75, 0}));
    QVERIFY(Host.Saw(QStringLiteral("select:Filter=0")));
    QCOMPARE(Host.Events.filter(QStringLiteral("ask:")),
             QStringList{QStringLiteral("ask:Congratulates, the batch process has finished!\r\n"
                                        "Would you like to open output folder? ")});
    // The displays are hidden before the question, the list page shown after it.
    QCOMPARE(Host.Events.mid(Host.Events.size() - 5),
             (QStringList{QStringLiteral("hide-replace"), QStringLiteral("progress:0"),
                          QStringLiteral("hide"), Host.Events[Host.Events.size() - 2],
                          QStringLiteral("list-page")}));
    QCOMPARE(Host.Opened, Out);
    QCOMPARE(log.Entries().size(), std::size_t(4));
    QCOMPARE(log.Entries()[2].Title, QStringLiteral("Process"));
    QCOMPARE(log.Entries()[2].Description, outputs[2]);
  }

  // The progress shown after each written picture, then 0 at the end.
  void ProgressOfARun_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("after");  // 1-based picture whose progress is checked
    QTest::addColumn<int>("percent");
    QTest::newRow("3 pictures, second") << 3 << 2 << 33;
    QTest::newRow("3 pictures, third") << 3 << 3 << 66;
    QTest::newRow("35 pictures, 22nd") << 35 << 22 << 59;
  }

  void ProgressOfARun() {
    QFETCH(int, count);
    QFETCH(int, after);
    QFETCH(int, percent);
    Picture tiny;
    tiny.Image = MakeTestPicture(8, 8);
    for (int i = 0; i < count; ++i) {
      Job.Paths << Src + QStringLiteral("p%1.png").arg(i);
      WritePicture(tiny, Job.Paths.last());
    }
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    RunBatch(Host, Job);
    QCOMPARE(Host.Progress.size(), count + 2);
    QCOMPARE(Host.Progress.first(), 0);
    QCOMPARE(Host.Progress[1], 0);
    QCOMPARE(Host.Progress[after], percent);
    QCOMPARE(Host.Progress.last(), 0);
  }

  void AbortIsNoticedBeforeTheNextPicture_data() {
    QTest::addColumn<int>("abortAtPending");
    QTest::addColumn<int>("written");
    QTest::newRow("while the dialog appears") << 1 << 0;
    QTest::newRow("after the first picture") << 2 << 1;
    QTest::newRow("after the last picture") << 4 << 3;
  }

  void AbortIsNoticedBeforeTheNextPicture() {
    QFETCH(int, abortAtPending);
    QFETCH(int, written);
    Job.Paths = PutTree();
    Host.OnPending = [&](int call) {
      if (call == abortAtPending) Host.Abort = true;
    };
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Written, written);
    const bool completed = written == 3;
    QCOMPARE(outcome.How,
             completed ? BatchOutcome::End::Completed : BatchOutcome::End::Interrupted);
    // An abort honoured by the run is cleared; one that came too late stays set.
    QCOMPARE(Host.Abort, completed);
    QCOMPARE(Host.Saw(QStringLiteral("abort-cleared")), !completed);
    QCOMPARE(Host.Events.filter(QStringLiteral("ask:")).size(), completed ? 1 : 0);
    // Every picture is reported once: those after the abort as not processed.
    QCOMPARE(Host.Results.size(), 3);
    QCOMPARE(outcome.NotProcessed, 3 - written);
    QCOMPARE(Host.Outcomes().count(PictureResult::Outcome::NotProcessed), 3 - written);
    // Done: the pictures the run took in hand, each after its report.
    QList<int> done;
    for (int i = 1; i <= written; ++i) done << i;
    QCOMPARE(Host.DoneAfter, done);
  }

  void FullDetailsBoxIsClearedBeforeAPicture() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    for (int i = 0; i < 201; ++i) Host.Details << QStringLiteral("old line");
    RunBatch(Host, Job);
    QVERIFY(Host.Events.indexOf(QStringLiteral("clear")) >= 0);
    QCOMPARE(Host.Details.first(),
             QStringLiteral("Reading ") + Job.Paths[0] + QStringLiteral(" ..."));
  }

  // Working on several pictures at once changes nothing the run says or writes: the same
  // lines, questions, progress and counter, the same files byte for byte, the same log, the
  // same outcome of each picture.
  void SameRunWhateverTheNumberOfJobs() {
    struct Record {
      QStringList Events;
      QMap<QString, QByteArray> Files;
      QStringList Log;
      QStringList Results;
      int Shown = 0;
      int Written = 0, Failed = 0, Skipped = 0;
    };
    const QString logo = Dir->path() + QStringLiteral("/logo.png");
    Picture red;
    red.Image = QImage(24, 24, QImage::Format_BGR888);
    red.Image.fill(QColor(255, 0, 0));
    WritePicture(red, logo);

    auto runWith = [&](int jobs, qint64 memoryBudget) {
      // The same tree, destination and answers for each run.
      QDir(Src).removeRecursively();
      QDir(Out).removeRecursively();
      QDir().mkpath(Out);
      QStringList paths = PutTree();
      paths << Put(QStringLiteral("YellowFlower.jpg"), QStringLiteral("x/d.jpg"));
      paths.insert(1, Src + QStringLiteral("missing.jpg"));
      WriteBytes(Src + QStringLiteral("broken.jpg"), "not a jpeg at all");
      paths.insert(3, Src + QStringLiteral("broken.jpg"));
      WriteBytes(Src + QStringLiteral("notes.xyz"), "text");
      paths.insert(4, Src + QStringLiteral("notes.xyz"));
      Picture tiny;
      tiny.Image = MakeTestPicture(40, 30);
      WritePicture(tiny, Src + QStringLiteral("drawing.png"));
      // A PNG under a JPEG name.
      QFile::copy(Src + QStringLiteral("drawing.png"), Src + QStringLiteral("drawing.jpg"));
      paths << Src + QStringLiteral("drawing.png") << Src + QStringLiteral("drawing.jpg");
      // Two of the renamed outputs exist already: one is replaced, one renamed by the answer.
      WriteBytes(Out + QStringLiteral("x/y/pic_0003.gif"), "old");
      WriteBytes(Out + QStringLiteral("x/pic_0004.gif"), "old");

      Host = RecordingHost();
      Host.Job.SetText(JobField::OutputFolder, Out);
      Host.Job.SetOn(JobField::ResizeChecked, true);
      Host.Job.SetInt(JobField::RsWidth, 200);
      Host.Job.SetInt(JobField::RsHeight, 150);
      Host.Job.SetInt(JobField::Filter, ResampleFilter::Lanczos3);
      Host.Job.SetOn(JobField::RenameChecked, true);
      Host.Job.SetText(JobField::RnMask, QStringLiteral("pic_####"));
      Host.Job.SetInt(JobField::StartNo, 1);
      Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Gif);  // the colours are reduced
      Host.Job.SetInt(JobField::GIFColor, GifColor::Colors32);
      Host.Job.SetOn(JobField::WatermarkChecked, true);
      Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
      Host.Job.SetText(JobField::WmImage, logo);
      Host.Answers << ReplaceAnswer{ReplaceChoice::Replace, {}}
                   << ReplaceAnswer{ReplaceChoice::Rename, QStringLiteral("typed.png")};
      ProcessLog log;
      log.SetFileName(Dir->path() + QStringLiteral("/Log-%1.dat").arg(jobs));
      Job = BatchJob();
      Job.SourceFolder = Src;
      Job.Paths = paths;
      Job.Log = &log;
      Job.Jobs = jobs;
      Job.MemoryBudget = memoryBudget;
      const BatchOutcome outcome = RunBatch(Host, Job);

      Record r;
      r.Events = Host.Events;
      QDirIterator it(Out, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString path = it.next();
        r.Files[path] = ReadAll(path);
      }
      for (const ProcessLogEntry& e : log.Entries())
        r.Log << e.Title + QLatin1Char('>') + e.Description;
      r.Shown = Host.ShownPictures;
      for (const PictureResult& result : Host.Results)
        r.Results << QStringList{result.Source, result.Output, QString::number(int(result.What)),
                                 result.Reason, QString::number(result.Bytes)}
                         .join(QLatin1Char('|'));
      r.Written = outcome.Written;
      r.Failed = outcome.Failed;
      r.Skipped = outcome.Skipped;
      return r;
    };

    const Record one = runWith(1, 0);
    QCOMPARE(one.Written, 6);
    QCOMPARE(one.Failed, 3);
    QCOMPARE(one.Files.size(), 7);
    QCOMPARE(one.Files.value(Out + QStringLiteral("x/pic_0004.gif")), QByteArray("old"));
    QVERIFY(one.Files.contains(Out + QStringLiteral("x/typed.png")));
    QCOMPARE(Host.Asked.size(), 2);
    // A memory budget below one picture holds back every picture but the one in work, and
    // never stops the run.
    for (const auto& [jobs, budget] : {std::pair<int, qint64>{2, 0}, {4, 0}, {3, 1}}) {
      const Record many = runWith(jobs, budget);
      QCOMPARE(many.Events, one.Events);
      QCOMPARE(many.Files.keys(), one.Files.keys());
      for (auto it = one.Files.cbegin(); it != one.Files.cend(); ++it)
        QVERIFY2(many.Files.value(it.key()) == it.value(), qPrintable(it.key()));
      QCOMPARE(many.Log, one.Log);
      QCOMPARE(many.Results, one.Results);
      QCOMPARE(many.Shown, one.Shown);
      QCOMPARE(many.Written, one.Written);
      QCOMPARE(many.Failed, one.Failed);
      QCOMPARE(many.Skipped, one.Skipped);
    }
  }

  // The run on a thread with an event loop, as in the window: while it waits for a worker the
  // host runs its events, so a timer started before the run fires during the run, and an
  // Abort set there stops the run before the next picture.
  void EventsRunWhileWorkersWork_data() {
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("keepCallerFree");
    QTest::newRow("two jobs") << 2 << false;
    QTest::newRow("one job, off the calling thread") << 1 << true;
  }

  void EventsRunWhileWorkersWork() {
    QFETCH(int, jobs);
    QFETCH(bool, keepCallerFree);
    Job.Paths = PutTree();
    Job.Paths << Put(QStringLiteral("YellowFlower.jpg"), QStringLiteral("d.jpg"))
              << Put(QStringLiteral("Storm.jpg"), QStringLiteral("e.jpg"));
    Job.Jobs = jobs;
    Job.KeepCallerFree = keepCallerFree;
    EventLoopHost host;
    host.Job = Host.Job;
    bool sawRunInProgress = false;
    QTimer::singleShot(0, [&] {
      sawRunInProgress =
          host.Saw(QStringLiteral("show")) && !host.Saw(QStringLiteral("hide")) && host.Waits > 0;
      host.Abort = true;
    });
    const BatchOutcome outcome = RunBatch(host, Job);
    QVERIFY(sawRunInProgress);
    QCOMPARE(outcome.How, BatchOutcome::End::Interrupted);
    // The picture in hand is finished; nothing of the pictures after it is written, not even
    // a folder or a temporary file.
    QCOMPARE(outcome.Written, 1);
    QCOMPARE(outcome.NotProcessed, 4);
    QStringList written;
    QDirIterator it(Out, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) written << it.next().mid(Out.size());
    QCOMPARE(written, QStringList{QStringLiteral("a.jpg")});
  }
};

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_BatchRun.moc"
