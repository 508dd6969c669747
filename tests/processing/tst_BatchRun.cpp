#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/RecordingHost.h"
#include "processing/records/ProcessLog.h"
#include "processing/run/BatchHost.h"
#include "processing/run/BatchRun.h"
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

void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

}  // namespace

// The batch run, driven through a recording host over real photos.
class TestBatchRun : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> Dir;
  QString Src, Out;
  RecordingHost Host;
  BatchJob Job;

  // Copies an example photo into the source tree.
  QString Put(const QString& example, const QString& relative) {
    const QString path = Src + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (!QFile::copy(ExamplePhoto(example), path)) qFatal("cannot copy %s", qPrintable(example));
    return path;
  }

  // The three photos of the tree src/{a.jpg, x/y/b.jpg, z/c.jpg}, in scan order.
  QStringList PutTree() {
    return {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg")),
            Put(QStringLiteral("Storm.jpg"), QStringLiteral("z/c.jpg")),
            Put(QStringLiteral("LadyBird.jpg"), QStringLiteral("x/y/b.jpg"))};
  }

 private slots:
  void initTestCase() {
    if (!CanReadExtension(QStringLiteral(".jpg"))) QSKIP("the JPEG codec is not in this build");
  }

  void init() {
    Dir = std::make_unique<QTemporaryDir>();
    Src = Dir->path() + QStringLiteral("/src/");
    Out = Dir->path() + QStringLiteral("/out/");
    QDir().mkpath(Src);
    QDir().mkpath(Out);
    Host = RecordingHost();
    Host.Job.SetText(JobField::OutputFolder, Out);
    // The resize and watermark steps belong to other parts; keep the picture as read.
    Host.Job.SetOn(JobField::ResizeChecked, false);
    Job = BatchJob();
    Job.SourceFolder = Src;
  }

  // A destination that does not exist, or that is the source folder however it is spelled: the
  // folders are compared, not their texts.
  void RefusedStarts_data() {
    QTest::addColumn<QString>("output");  // below the temporary folder
    QTest::addColumn<bool>("relative");   // given relative to the current folder
    QTest::addColumn<QString>("message");
    // The refusal names the folder as given (%1: the temporary folder).
    QTest::newRow("missing folder")
        << "missing" << false << NoOutputFolderMessage(QStringLiteral("%1/missing"));
    QTest::newRow("source folder without the separator") << "src" << false << kSameAsSourceMessage;
    QTest::newRow("src/../src") << "src/../src" << false << kSameAsSourceMessage;
    QTest::newRow("src/./") << "src/./" << false << kSameAsSourceMessage;
    QTest::newRow("doubled separators") << "/src//" << false << kSameAsSourceMessage;
    QTest::newRow("a link to the source folder") << "link" << false << kSameAsSourceMessage;
    QTest::newRow("relative to the current folder") << "src" << true << kSameAsSourceMessage;
  }
  void RefusedStarts() {
    QFETCH(QString, output);
    QFETCH(bool, relative);
    QFETCH(QString, message);
    Job.Paths = PutTree();
    QVERIFY(QFile::link(Src, Dir->path() + QStringLiteral("/link")));
    const QString current = QDir::currentPath();
    QDir::setCurrent(Dir->path());
    Host.Job.SetText(JobField::OutputFolder,
                     relative ? output : Dir->path() + QLatin1Char('/') + output);
    const BatchOutcome outcome = RunBatch(Host, Job);
    QDir::setCurrent(current);
    QCOMPARE(outcome.How, BatchOutcome::End::Refused);
    QCOMPARE(Host.Errors, QStringList{message.contains(QLatin1String("%1"))
                                          ? message.arg(QDir::toNativeSeparators(Dir->path()))
                                          : message});
    QCOMPARE(Host.Events, (QStringList{QStringLiteral("error"), QStringLiteral("output-page")}));
    QCOMPARE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(Host.Results.isEmpty());
  }

  // Editing in place may write into the source folder.
  void InPlaceRunMayWriteIntoTheSourceFolder() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    const QByteArray before = ReadAll(Job.Paths[0]);
    Job.InPlace = true;
    Host.Job.SetText(JobField::OutputFolder, Src);
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Completed);
    QCOMPARE(outcome.Written, 1);
    QVERIFY(Host.Asked.isEmpty());
    QVERIFY(ReadAll(Job.Paths[0]) != before);
    QVERIFY(!ReadPicture(Job.Paths[0]).IsNull());
  }

  // The list holds first.jpg (its output exists, an ordinary file), then three pictures in the
  // destination folder itself: a.jpg and c.jpg, whose outputs are their own sources, and c.png,
  // whose output c.jpg is another picture of the run. Pictures of the run are replaced only on
  // the answer Replace to their own question, or in place; Replace All never reaches them.
  void SourcesAreReplacedOnlyOnAnAnswerForThem_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QList<bool>>("replaced");  // first, a.jpg, c.jpg
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("kept");  // skipped because Replace All never replaces a source
    const QStringList all = {"replace?first.jpg", "replace?a.jpg (source)",
                             "replace?c.jpg (source)", "replace?c.jpg (source)"};
    QTest::newRow("Replace All, asked again for each source")
        << QList<int>{2, 2, 2, 2} << false << all << QList<bool>{1, 0, 0} << 3 << 3;
    // Once c.png's picture is written over c.jpg, c.jpg's own question is about what the run
    // wrote.
    QTest::newRow("Replace for each")
        << QList<int>{1, 1, 1, 1} << false
        << QStringList{all[0], all[1], all[2], "replace?c.jpg (written)"} << QList<bool>{1, 1, 1}
        << 0 << 0;
    QTest::newRow("Replace All, then Replace for a.jpg, then Skip")
        << QList<int>{2, 1, 3, 3} << false << all << QList<bool>{1, 1, 0} << 2 << 0;
    QTest::newRow("in place: own sources unasked, another picture still asked")
        << QList<int>{2, 2} << true << QStringList{"replace?first.jpg", "replace?c.jpg (source)"}
        << QList<bool>{1, 1, 1} << 1 << 1;
  }
  void SourcesAreReplacedOnlyOnAnAnswerForThem() {
    QFETCH(QList<int>, answers);
    QFETCH(bool, inPlace);
    QFETCH(QStringList, questions);
    QFETCH(QList<bool>, replaced);
    QFETCH(int, skipped);
    QFETCH(int, kept);
    const QString first = Put(QStringLiteral("Storm.jpg"), QStringLiteral("first.jpg"));
    WriteBytes(Out + QStringLiteral("first.jpg"), "old");
    const QString a = Out + QStringLiteral("a.jpg");
    const QString c = Out + QStringLiteral("c.jpg");
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")), a));
    QVERIFY(QFile::copy(ExamplePhoto(QStringLiteral("LadyBird.jpg")), c));
    Picture drawing;
    drawing.Image = MakeTestPicture(40, 30);
    WritePicture(drawing, Out + QStringLiteral("c.png"));
    // Listed one by one: there is no source folder to refuse.
    Job.SourceFolder.clear();
    Job.Paths = {first, a, Out + QStringLiteral("c.png"), c};
    Job.InPlace = inPlace;
    for (int choice : answers) Host.Answers << ReplaceAnswer{ReplaceChoice(choice), {}};
    const QList<QByteArray> before = {"old", ReadAll(a), ReadAll(c)};

    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Completed);
    QCOMPARE(Host.Events.filter(QStringLiteral("replace?")), questions);
    const QList<QByteArray> after = {ReadAll(Out + QStringLiteral("first.jpg")), ReadAll(a),
                                     ReadAll(c)};
    for (int i = 0; i < 3; ++i) QCOMPARE(after[i] != before[i], replaced[i]);
    QCOMPARE(outcome.Skipped, skipped);
    int keptResults = 0;
    for (const PictureResult& r : Host.Results) keptResults += r.OutputIsSource;
    QCOMPARE(keptResults, kept);
    QCOMPARE(Host.Details.filter(QStringLiteral("Skipped: ")).size(), kept);
  }

  // A scan of src/ with sub-folders where sub/a.jpg and sub/a.png both become out/sub/a.jpg,
  // between first.jpg and last.jpg whose outputs exist already. The second of the pair meets
  // the file that the run has just written: it is asked about as such, closing the question
  // skips it, Replace All never writes over it, only Replace does; Skip All skips every
  // existing output after it, even after Replace All. The same with one job and with two.
  void FileWrittenByTheRunIsReplacedOnlyOnItsOwnAnswer_data() {
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QList<bool>>("replaced");  // first.jpg, last.jpg
    QTest::addColumn<bool>("pairReplaced");     // sub/a.jpg holds the PNG's picture
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("kept");        // skipped because Replace All spares the run's file
    QTest::addColumn<int>("skippedAll");  // skipped after Skip All, each with its line
    const QStringList two = {"replace?first.jpg", "replace?a.jpg (written)"};
    QTest::newRow("closed each time")
        << QList<int>{} << QStringList{two[0], two[1], "replace?last.jpg"} << QList<bool>{0, 0}
        << false << 3 << 0 << 0;
    QTest::newRow("Replace All, asked again for the run's file")
        << QList<int>{2, 2} << two << QList<bool>{1, 1} << false << 1 << 1 << 0;
    QTest::newRow("Replace All, then Replace for the run's file")
        << QList<int>{2, 1} << two << QList<bool>{1, 1} << true << 0 << 0 << 0;
    QTest::newRow("Replace All, then Skip All")
        << QList<int>{2, 6} << two << QList<bool>{1, 0} << false << 2 << 0 << 2;
    QTest::newRow("Skip All at the first question")
        << QList<int>{6} << QStringList{two[0]} << QList<bool>{0, 0} << false << 3 << 0 << 3;
  }
  void FileWrittenByTheRunIsReplacedOnlyOnItsOwnAnswer() {
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, questions);
    QFETCH(QList<bool>, replaced);
    QFETCH(bool, pairReplaced);
    QFETCH(int, skipped);
    QFETCH(int, kept);
    QFETCH(int, skippedAll);
    Job.Paths = {Put(QStringLiteral("Storm.jpg"), QStringLiteral("first.jpg")),
                 Put(QStringLiteral("Garden.jpg"), QStringLiteral("sub/a.jpg")),
                 Src + QStringLiteral("sub/a.png"),
                 Put(QStringLiteral("LadyBird.jpg"), QStringLiteral("last.jpg"))};
    Picture drawing;
    drawing.Image = MakeTestPicture(40, 30);
    WritePicture(drawing, Job.Paths[2]);
    const QString pair = Out + QStringLiteral("sub/a.jpg");
    const QStringList existing = {Out + QStringLiteral("first.jpg"),
                                  Out + QStringLiteral("last.jpg")};
    for (int jobs : {1, 2}) {
      QDir(Out).removeRecursively();
      for (const QString& path : existing) WriteBytes(path, "old");
      Host = RecordingHost();
      Host.Job.SetText(JobField::OutputFolder, Out);
      Host.Job.SetOn(JobField::ResizeChecked, false);
      for (int choice : answers) Host.Answers << ReplaceAnswer{ReplaceChoice(choice), {}};
      Job.Jobs = jobs;

      const BatchOutcome outcome = RunBatch(Host, Job);
      const QByteArray context = QByteArray("with jobs ") + QByteArray::number(jobs);
      QVERIFY2(outcome.How == BatchOutcome::End::Completed, context);
      QCOMPARE(Host.Events.filter(QStringLiteral("replace?")), questions);
      for (int i = 0; i < 2; ++i) QCOMPARE(ReadAll(existing[i]) != "old", replaced[i]);
      QCOMPARE(ReadPicture(pair).Image.width(), pairReplaced ? 40 : 800);
      QCOMPARE(outcome.Skipped, skipped);
      QCOMPARE(outcome.Written, 4 - skipped);
      int keptResults = 0;
      for (const PictureResult& r : Host.Results) keptResults += r.OutputWrittenByRun;
      QCOMPARE(keptResults, kept);
      QCOMPARE(Host.Details.filter(QStringLiteral("was written by this run")).size(), kept);
      QCOMPARE(Host.Details.filter(QStringLiteral("(Skip All)")).size(), skippedAll);
    }
  }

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

  // Each output exists already (holding "old") and the answers are given in order.
  void ReplaceAnswers_data() {
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QList<bool>>("replaced");
    QTest::addColumn<bool>("completed");
    QTest::newRow("replace each") << QList<int>{1, 1, 1} << "" << 3 << QList<bool>{1, 1, 1} << true;
    QTest::newRow("replace all") << QList<int>{3, 2} << "" << 2 << QList<bool>{0, 1, 1} << true;
    QTest::newRow("skip") << QList<int>{3, 3, 3} << "" << 3 << QList<bool>{0, 0, 0} << true;
    QTest::newRow("cancel") << QList<int>{1, 4} << "" << 2 << QList<bool>{1, 0, 0} << false;
    QTest::newRow("skip all") << QList<int>{1, 6} << "" << 2 << QList<bool>{1, 0, 0} << true;
    QTest::newRow("rename with blank name skips")
        << QList<int>{5, 5, 5} << "   " << 3 << QList<bool>{0, 0, 0} << true;
  }
  void ReplaceAnswers() {
    QFETCH(QList<int>, choices);
    QFETCH(QString, typed);
    QFETCH(int, questions);
    QFETCH(QList<bool>, replaced);
    QFETCH(bool, completed);
    Job.Paths = PutTree();
    const QStringList outputs = {Out + QStringLiteral("a.jpg"), Out + QStringLiteral("z/c.jpg"),
                                 Out + QStringLiteral("x/y/b.jpg")};
    for (const QString& path : outputs) WriteBytes(path, "old");
    for (int c : choices) Host.Answers << ReplaceAnswer{ReplaceChoice(c), typed};

    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(Host.Asked.size(), questions);
    QVERIFY(!Host.Saw(QStringLiteral("BAD QUESTION")));
    for (int i = 0; i < 3; ++i) QCOMPARE(ReadAll(outputs[i]) != "old", replaced[i]);
    QCOMPARE(outcome.How,
             completed ? BatchOutcome::End::Completed : BatchOutcome::End::Interrupted);
    QCOMPARE(Host.Events.filter(QStringLiteral("ask:")).size(), completed ? 1 : 0);
    // Skipped pictures write no lines and move no progress.
    QCOMPARE(Host.Details.filter(QStringLiteral("Writing ")).size(), int(replaced.count(true)));
    QCOMPARE(Host.Events.last(), completed ? QStringLiteral("list-page") : QStringLiteral("hide"));
  }

  void RenameWritesTheTypedNameInTheSameFolder() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("x/a.jpg")),
                 Put(QStringLiteral("Storm.jpg"), QStringLiteral("x/b.jpg"))};
    WriteBytes(Out + QStringLiteral("x/a.jpg"), "old");
    WriteBytes(Out + QStringLiteral("x/b.jpg"), "old");
    Host.Answers << ReplaceAnswer{ReplaceChoice::Rename, QStringLiteral("  new.png  ")}
                 << ReplaceAnswer{ReplaceChoice::Rename, QStringLiteral("../../escape.jpg")};
    RunBatch(Host, Job);
    QCOMPARE(ReadAll(Out + QStringLiteral("x/a.jpg")), QByteArray("old"));
    // Written as PNG because of the typed extension, whatever the output format.
    QCOMPARE(ReadPicture(Out + QStringLiteral("x/new.png")).Params.FileType,
             int(PictureFileType::Png));
    // A typed name cannot leave the destination folder.
    QVERIFY(!QFileInfo::exists(Dir->path() + QStringLiteral("/escape.jpg")));
    QVERIFY(QFileInfo(Out + QStringLiteral("x/.._.._escape.jpg")).isFile());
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

  // Every picture that cannot be read gets its lines with the reason and counts as failed.
  void MissingUnsupportedAndUnreadableFiles() {
    const QString unsupported = Src + QStringLiteral("notes.xyz");
    const QString broken = Src + QStringLiteral("broken.jpg");
    WriteBytes(unsupported, "text");
    WriteBytes(broken, "not a jpeg at all");
    // A name whose bytes are not valid UTF-8, as a folder scan lists it.
    const QByteArray badName = QFile::encodeName(Src) + "bad\xff.jpg";
    QVERIFY(
        QFile::copy(ExamplePhoto(QStringLiteral("Garden.jpg")), Src + QStringLiteral("tmp.jpg")));
    QVERIFY(::rename(QFile::encodeName(Src + QStringLiteral("tmp.jpg")).constData(),
                     badName.constData()) == 0);
    const QString unrepresentable = QFile::decodeName(badName);
    const QString good = Put(QStringLiteral("Garden.jpg"), QStringLiteral("good.jpg"));
    Job.Paths = {Src + QStringLiteral("missing.jpg"), unrepresentable, unsupported, broken, good};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Failed, 4);
    QCOMPARE(outcome.Written, 1);
    QCOMPARE(Host.Details.mid(0, 9),
             (QStringList{
                 QStringLiteral("Error reading missing.jpg ..."),
                 QStringLiteral("Cannot open %1missing.jpg: No such file or directory").arg(Src),
                 kDetailsSeparator, QStringLiteral("Error reading bad\uFFFD.jpg ..."),
                 QStringLiteral("Cannot open %1: the file name is not valid in the "
                                "system's encoding.")
                     .arg(unrepresentable),
                 kDetailsSeparator, QStringLiteral("Error reading notes.xyz ..."),
                 QStringLiteral(".XYZ files are not supported ..."), kDetailsSeparator}));
    QCOMPARE(Host.Details.mid(9, 2),
             (QStringList{QStringLiteral("Reading ") + broken + QStringLiteral(" ..."),
                          QStringLiteral("Error reading broken.jpg ...")}));
    // The reader's own reason, then the separator.
    QVERIFY(!Host.Details[11].isEmpty() && Host.Details[11] != kDetailsSeparator);
    QCOMPARE(Host.Details[12], kDetailsSeparator);
    QCOMPARE(Host.Progress, (QList<int>{0, 80, 0}));
    QVERIFY(QFileInfo(Out + QStringLiteral("good.jpg")).isFile());
    QVERIFY(!QFileInfo::exists(Out + QStringLiteral("broken.jpg")));
    using O = PictureResult::Outcome;
    QCOMPARE(Host.Outcomes(), (QList<O>{O::Failed, O::Failed, O::Failed, O::Failed, O::Written}));
    QCOMPARE(Host.Results[3].Reason, Host.Details[11]);
    QCOMPARE(Host.Results[4].Bytes, QFileInfo(Out + QStringLiteral("good.jpg")).size());
  }

  // A run that left pictures out, or wrote them from damaged files, says so in its completion
  // question, each picture with its reason; a run without them asks the plain question.
  void CompletionQuestionNamesWhatWentWrong() {
    const QString cut = Src + QStringLiteral("cut.jpg");
    const QByteArray photo = ReadAll(ExamplePhoto(QStringLiteral("Garden.jpg")));
    WriteBytes(cut, photo.left(photo.size() / 2));
    Job.Paths = {Src + QStringLiteral("missing.jpg"), cut,
                 Put(QStringLiteral("Garden.jpg"), QStringLiteral("good.jpg"))};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Failed, 1);
    QCOMPARE(outcome.Damaged, 1);
    QCOMPARE(outcome.Written, 2);
    const QStringList asked = Host.Events.filter(QStringLiteral("ask:"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0],
             QStringLiteral("ask:Congratulates, the batch process has finished!\r\n"
                            "1 of 3 pictures could not be processed:\r\n"
                            "missing.jpg: Cannot open %1missing.jpg: No such file or directory\r\n"
                            "1 picture was written from a damaged file, as far as it could be "
                            "read:\r\n"
                            "cut.jpg: %2\r\n"
                            "Would you like to open output folder? ")
                 .arg(Src, Host.Results[1].Damage));
    QVERIFY(Host.Results[1].Damage.startsWith(QStringLiteral("the file ends early")));
  }

  void CompletionQuestionListsTenAtMost_data() {
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("damaged");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("more");  // the line after the listed ones, or empty
    const auto names = [](const char* prefix, int n) {
      QStringList lines;
      for (int i = 0; i < n; ++i) lines << QStringLiteral("%1%2: why").arg(prefix).arg(i);
      return lines;
    };
    QTest::newRow("none") << 0 << 0 << QStringList{} << QString();
    QTest::newRow("ten") << 10 << 0 << names("f", 10) << QString();
    QTest::newRow("twelve") << 12 << 0 << names("f", 10) << QStringLiteral("... and 2 more.");
    QTest::newRow("nine and three")
        << 9 << 3 << names("f", 9) + names("d", 1) << QStringLiteral("... and 2 more.");
  }

  void CompletionQuestionListsTenAtMost() {
    QFETCH(int, failed);
    QFETCH(int, damaged);
    QFETCH(QStringList, listed);
    QFETCH(QString, more);
    QStringList failedLines, damagedLines;
    for (int i = 0; i < failed; ++i) failedLines << QStringLiteral("f%1: why").arg(i);
    for (int i = 0; i < damaged; ++i) damagedLines << QStringLiteral("d%1: why").arg(i);
    const QString question = RunFinishedQuestion(failedLines, damagedLines, 20);
    if (listed.isEmpty()) {
      QCOMPARE(question, kRunFinishedQuestion);
      return;
    }
    QStringList lines = question.split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString& line) { return !line.endsWith(QStringLiteral(": why")); });
    QCOMPARE(lines, listed);
    if (!more.isEmpty())
      QVERIFY(
          question.contains(more + QStringLiteral("\r\nWould you like to open output folder? ")));
    QVERIFY(
        question.startsWith(QStringLiteral("Congratulates, the batch process has finished!\r\n")));
  }

  // A run that wrote nothing says so, and which pictures were skipped and why, instead of
  // congratulating.
  void RunThatWroteNothingSaysSo() {
    const QStringList failed{QStringLiteral("c.jpg: unreadable")};
    const QStringList skipped{QStringLiteral("a.jpg: exists"), QStringLiteral("b.jpg: exists")};
    const QString question = RunFinishedQuestion(failed, {}, 3, skipped, 0);
    QVERIFY(question.startsWith(QStringLiteral("Nothing written: 2 skipped, 1 failed.\r\n")));
    QVERIFY(!question.contains(QStringLiteral("Congratulates")));
    QVERIFY(question.contains(
        QStringLiteral("2 pictures were skipped:\r\na.jpg: exists\r\nb.jpg: exists\r\n")));
    QVERIFY(question.contains(QStringLiteral("c.jpg: unreadable")));
    // Skipped pictures beside written ones are in the details, not in the question.
    QCOMPARE(RunFinishedQuestion({}, {}, 3, skipped, 1), kRunFinishedQuestion);

    // A whole run whose every output exists, answered Skip.
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    Host.Job.SetText(JobField::OutputFolder, Out);
    QCOMPARE(RunBatch(Host, Job).Written, 1);
    Host.Events.clear();
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Skipped, 1);
    const QStringList asked = Host.Events.filter(QStringLiteral("ask:"));
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].startsWith(QStringLiteral("ask:Nothing written: 1 skipped.\r\n1 picture was "
                                                "skipped:\r\na.jpg: ")),
             qPrintable(asked[0]));
  }

  // An error that belongs to one picture fails that picture alone, with its file and reason;
  // the pictures before and after it are written.
  void OnePictureFailsTheRunGoesOn_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("reason");  // a part of the reason line
    QTest::newRow("too large after the resolution change") << "dpi"
                                                           << "Error processing bad.png ..."
                                                           << "too large (40000 x 40000 pixels)";
    QTest::newRow("a name too long for the file system") << "name"
                                                         << "Error writing file ..."
                                                         << "File name too long";
    QTest::newRow("a typed name that cannot be written") << "typed"
                                                         << "Error writing file ..."
                                                         << "bad.xyz: .xyz files cannot be written";
    QTest::newRow("a typed name ..")
        << "typed .."
        << "Error writing file ..."
        << "__: the name has no extension (.jpg, .png, ...) to choose the picture format by.";
  }
  void OnePictureFailsTheRunGoesOn() {
    QFETCH(QString, fault);
    QFETCH(QString, headline);
    QFETCH(QString, reason);
    Picture small;
    small.Image = MakeTestPicture(40, 30);
    small.Params.DpiX = small.Params.DpiY = 300;
    Picture bad;
    const bool huge = fault == QStringLiteral("dpi");
    bad.Image = huge ? MakeTestPicture(400, 400) : MakeTestPicture(40, 30);
    // At 3 dots per inch, 300 makes the picture 100 times larger each way.
    bad.Params.DpiX = bad.Params.DpiY = huge ? 3 : 300;
    const QString badName =
        fault == QStringLiteral("name") ? QString(60, QLatin1Char('b')) : QStringLiteral("bad");
    Job.Paths = {Src + QStringLiteral("g1.png"), Src + badName + QStringLiteral(".png"),
                 Src + QStringLiteral("g2.png")};
    WritePicture(small, Job.Paths[0]);
    WritePicture(bad, Job.Paths[1]);
    WritePicture(small, Job.Paths[2]);
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::ChangeDPI, true);
    Host.Job.SetInt(JobField::NewDPI, 300);
    if (fault == QStringLiteral("name")) {
      // 60 + 200 characters and the extension: more than a file name may hold.
      Host.Job.SetOn(JobField::RenameChecked, true);
      Host.Job.SetText(JobField::RnMask, QStringLiteral("{filename}") + QString(200, u'x'));
    }
    const bool typed = fault.startsWith(QStringLiteral("typed"));
    if (typed) {
      WriteBytes(Out + QStringLiteral("bad.png"), "old");
      Host.Answers << ReplaceAnswer{ReplaceChoice::Rename, fault == QStringLiteral("typed")
                                                               ? QStringLiteral("bad.xyz")
                                                               : QStringLiteral("..")};
    }

    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Completed);
    QCOMPARE(outcome.Written, 2);
    QCOMPARE(outcome.Failed, 1);
    const int line = Host.Details.indexOf(headline);
    QVERIFY2(line > 0, qPrintable(Host.Details.join(QLatin1Char('\n'))));
    QVERIFY2(Host.Details[line + 1].contains(reason), qPrintable(Host.Details[line + 1]));
    QCOMPARE(Host.Results[1].What, PictureResult::Outcome::Failed);
    QCOMPARE(Host.Results[1].Reason, Host.Details[line + 1]);
    QCOMPARE(QDir(Out).entryList(QDir::Files | QDir::Hidden),
             typed ? QStringList({"bad.png", "g1.png", "g2.png"})
                   : (fault == QStringLiteral("name")
                          ? QStringList({QStringLiteral("g1") + QString(200, u'x') + ".png",
                                         QStringLiteral("g2") + QString(200, u'x') + ".png"})
                          : QStringList({"g1.png", "g2.png"})));
  }

  // An error that every further picture would meet ends the run after its clean-up, with a
  // message naming the cause; what was written stays, the rest is not processed.
  void RunWideErrorsEndTheRun_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("written");
    QTest::addColumn<QString>("cause");
    QTest::newRow("an option without a value")
        << "quality" << 0 << "'' is not a valid integer value";
    QTest::newRow("the destination vanished")
        << "vanished" << 1 << "The output folder OUT no longer exists.";
    QTest::newRow("the destination became read-only")
        << "read-only" << 1 << "The output folder OUT cannot be written to.";
  }
  void RunWideErrorsEndTheRun() {
    QFETCH(QString, fault);
    QFETCH(int, written);
    QFETCH(QString, cause);
    cause.replace(QStringLiteral("OUT"), Out);
    Job.Paths = PutTree();
    if (fault == QStringLiteral("quality")) Host.Job.SetInt(JobField::JPEGQuality, kNoChoice);
    std::unique_ptr<SmallFileSystem> disk;
    if (fault == QStringLiteral("read-only")) {
      disk = std::make_unique<SmallFileSystem>(Out, 3);
      if (!disk->IsMounted()) QSKIP(qPrintable(disk->Problem()));
    }
    // After the first picture.
    Host.OnPending = [&](int call) {
      if (call != 2) return;
      if (fault == QStringLiteral("vanished")) QDir(Out).removeRecursively();
      if (disk) QVERIFY(disk->MakeReadOnly());
    };
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.How, BatchOutcome::End::Stopped);
    QCOMPARE(outcome.Written, written);
    QCOMPARE(outcome.Failed, 1);
    QCOMPARE(outcome.NotProcessed, 2 - written);
    QCOMPARE(outcome.StopReason, RunStoppedMessage(cause));
    QCOMPARE(Host.Errors, QStringList{RunStoppedMessage(cause)});
    // The clean-up first, then the message; no completion question.
    QCOMPARE(Host.Events.mid(Host.Events.size() - 4),
             (QStringList{QStringLiteral("hide-replace"), QStringLiteral("progress:0"),
                          QStringLiteral("hide"), QStringLiteral("error")}));
    QVERIFY(Host.Events.filter(QStringLiteral("ask:")).isEmpty());
    QCOMPARE(Host.Results.size(), 3);
    QCOMPARE(Host.Results.last().What, PictureResult::Outcome::NotProcessed);
    // Done: those written and the one that stopped the run, not those after it.
    QList<int> done;
    for (int i = 1; i <= written + 1; ++i) done << i;
    QCOMPARE(Host.DoneAfter, done);
    if (fault == QStringLiteral("quality"))
      QCOMPARE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
               QStringList());
  }

  void FullDetailsBoxIsClearedBeforeAPicture() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    for (int i = 0; i < 201; ++i) Host.Details << QStringLiteral("old line");
    RunBatch(Host, Job);
    QVERIFY(Host.Events.indexOf(QStringLiteral("clear")) >= 0);
    QCOMPARE(Host.Details.first(),
             QStringLiteral("Reading ") + Job.Paths[0] + QStringLiteral(" ..."));
  }

  void CounterAdvancesPerRenamedPicture_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::newRow("from 7") << 7 << 10;
    QTest::newRow("stops at the top") << 99998 << 99999;
  }
  void CounterAdvancesPerRenamedPicture() {
    QFETCH(int, start);
    Job.Paths = PutTree();
    // The last picture's output exists and is skipped: it still uses up its number.
    WriteBytes(Out + QStringLiteral("x/y/b.jpg"), "old");
    Host.Job.SetOn(JobField::RenameChecked, true);
    Host.Job.SetInt(JobField::StartNo, start);
    RunBatch(Host, Job);
    QTEST(Host.Job.Int(JobField::StartNo), "end");
  }

  void ExtensionAndItsCase_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("changeCase");
    QTest::addColumn<QString>("expected");
    QTest::newRow("same type keeps .JPG")
        << int(OutputFormat::Jpg) << int(ChangeCase::Unchanged) << "G.JPG";
    QTest::newRow("same type lower")
        << int(OutputFormat::Jpg) << int(ChangeCase::LowerExtension) << "G.jpg";
    QTest::newRow("png upper") << int(OutputFormat::Png) << int(ChangeCase::UpperExtension)
                               << "G.PNG";
    QTest::newRow("png unchanged")
        << int(OutputFormat::Png) << int(ChangeCase::Unchanged) << "G.png";
    QTest::newRow("bmp, no case selected") << int(OutputFormat::Bmp) << kNoChoice << "G.bmp";
  }
  void ExtensionAndItsCase() {
    QFETCH(int, format);
    QFETCH(int, changeCase);
    QFETCH(QString, expected);
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("G.JPG"))};
    Host.Job.SetInt(JobField::OutputFormat, format);
    Host.Job.SetInt(JobField::ChangeCase, changeCase);
    RunBatch(Host, Job);
    QCOMPARE(QDir(Out).entryList(QDir::Files), QStringList{expected});
  }

  // The naming that a check before the run calls: for each picture, OutputPathFor with the
  // running number of its position gives the path the run then writes, and computing it
  // makes no folder.
  void NamingAheadIsTheRunsNaming_data() {
    QTest::addColumn<QStringList>("overrides");
    QTest::newRow("names kept") << QStringList{};
    QTest::newRow("renamed with the counter and macros")
        << QStringList{"RenameChecked=1", "RnMask={filename}_{ext}_###", "StartNo=7"};
    QTest::newRow("lower case") << QStringList{"ChangeCase=1"};
    for (int format = OutputFormat::Bmp; format < OutputFormat::Count; ++format)
      QTest::addRow("format %d, upper case, renamed", format)
          << QStringList{QStringLiteral("OutputFormat=%1").arg(format), "ChangeCase=0",
                         "RenameChecked=1", "RnMask=p#", "StartNo=1"};
  }
  void NamingAheadIsTheRunsNaming() {
    QFETCH(QStringList, overrides);
    Job.Paths = PutTree();
    Picture drawing;
    drawing.Image = MakeTestPicture(40, 30);
    WritePicture(drawing, Src + QStringLiteral("x/drawing.png"));
    // A PNG under a JPEG name: its type is the content's.
    QVERIFY(
        QFile::copy(Src + QStringLiteral("x/drawing.png"), Src + QStringLiteral("x/chart.jpg")));
    Job.Paths << Src + QStringLiteral("x/chart.jpg") << Src + QStringLiteral("x/drawing.png");
    Host.Job.SetOn(JobField::ResizeChecked, true);
    Host.Job.SetInt(JobField::RsWidth, 160);
    Host.Job.SetInt(JobField::RsHeight, 120);
    for (const QString& o : overrides) {
      const int eq = o.indexOf(QLatin1Char('='));
      QVERIFY(Host.Job.SetFromSettingsText(FindField(o.left(eq))->Id, o.mid(eq + 1)));
    }

    QStringList ahead;
    for (int i = 0; i < Job.Paths.size(); ++i)
      ahead << OutputPathFor(Host.Job, Job.SourceFolder, Job.Paths[i],
                             ReadHeaderFacts(Job.Paths[i]).FileType,
                             Host.Job.Int(JobField::StartNo) + i);
    QCOMPARE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    QCOMPARE(RunBatch(Host, Job).Written, int(Job.Paths.size()));
    QStringList written;
    for (const PictureResult& result : Host.Results) written << result.Output;
    QCOMPARE(written, ahead);
    for (const QString& path : ahead) QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
  }

  void SameTypeWithKeepQualityConvertsNothing() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    Host.Job.SetOn(JobField::KeepQuality, true);
    Host.Job.SetInt(JobField::JPEGQuality, kNoChoice);  // would fail if the options were applied
    RunBatch(Host, Job);
    QVERIFY(!Host.Details.contains(QStringLiteral("Converting colors ...")));
    QVERIFY(QFileInfo(Out + QStringLiteral("a.jpg")).isFile());
  }

  // The image logo is stamped with the job's own position and opacity.
  void ImageLogoIsStampedWithTheJobsOptions() {
    Picture logo;
    logo.Image = QImage(24, 24, QImage::Format_BGR888);
    logo.Image.fill(QColor(255, 0, 0));
    const QString logoPath = Dir->path() + QStringLiteral("/logo.png");
    WritePicture(logo, logoPath);
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    Host.Job.SetText(JobField::WmImage, logoPath);
    Host.Job.SetInt(JobField::WmTrans, 100);
    Host.Job.SetInt(JobField::WmPosit, WatermarkPosition::TopLeft);
    RunBatch(Host, Job);
    QVERIFY(Host.Details.contains(QStringLiteral("add watermark to output file ...")));
    QVERIFY(Host.Details.contains(QStringLiteral("watermark adding sucessfully ...")));
    const QImage out = ReadPicture(Out + QStringLiteral("a.png")).Image;
    const QImage source = ReadPicture(Job.Paths[0]).Image;
    int red = 0;
    for (int y = 0; y < out.height() / 2; ++y)
      for (int x = 0; x < out.width() / 2; ++x) red += out.pixelColor(x, y) == QColor(255, 0, 0);
    QCOMPARE(red, 24 * 24);
    // Away from the logo the picture is the source's.
    QCOMPARE(out.pixelColor(out.width() - 1, out.height() - 1),
             source.pixelColor(source.width() - 1, source.height() - 1));
  }

  // A logo file that cannot be read fails each picture with its reason, instead of writing it
  // without its mark; a missing logo file stamps nothing, as before.
  void LogoThatCannotBeReadFailsThePicture() {
    const QString logoPath = Dir->path() + QStringLiteral("/logo.png");
    WriteBytes(logoPath, "not a picture at all");
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg")),
                 Put(QStringLiteral("Storm.jpg"), QStringLiteral("b.jpg"))};
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    Host.Job.SetText(JobField::WmImage, logoPath);
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Written, 0);
    QCOMPARE(outcome.Failed, 2);
    const int line = Host.Details.indexOf(QStringLiteral("Error processing a.jpg ..."));
    QVERIFY2(line > 0, qPrintable(Host.Details.join(QLatin1Char('\n'))));
    QVERIFY(Host.Details[line + 1].contains(QDir::toNativeSeparators(logoPath)));
    QVERIFY(!Host.Details.contains(QStringLiteral("watermark adding sucessfully ...")));
    QCOMPARE(Host.Results[0].What, PictureResult::Outcome::Failed);
    QCOMPARE(Host.Results[0].Reason, Host.Details[line + 1]);
    QVERIFY(QDir(Out).entryList(QDir::Files).isEmpty());

    Host = RecordingHost();
    Host.Job.SetText(JobField::OutputFolder, Out);
    Host.Job.SetOn(JobField::ResizeChecked, false);
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    Host.Job.SetText(JobField::WmImage, Dir->path() + QStringLiteral("/no-such-logo.png"));
    QCOMPARE(RunBatch(Host, Job).Written, 2);
  }

  // A relative size that leaves the mark too small for a picture draws nothing there and says
  // so; the picture is written.
  void WatermarkTooSmallForThePictureSaysSo_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    QTest::newRow("text") << int(WatermarkType::Text)
                          << "watermark not added: the text would be under 6 pixels high on "
                             "this picture ...";
    QTest::newRow("logo") << int(WatermarkType::ImageLogo)
                          << "watermark not added: the logo would be under 4 pixels high on "
                             "this picture ...";
  }
  void WatermarkTooSmallForThePictureSaysSo() {
    QFETCH(int, type);
    QFETCH(QString, line);
    Picture logo;
    logo.Image = QImage(200, 20, QImage::Format_BGR888);
    logo.Image.fill(Qt::red);
    const QString logoPath = Dir->path() + QStringLiteral("/logo.png");
    WritePicture(logo, logoPath);
    Picture small;
    small.Image = MakeTestPicture(160, 120);
    Job.Paths = {Src + QStringLiteral("small.png")};
    WritePicture(small, Job.Paths[0]);
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, type);
    Host.Job.SetText(JobField::WmImage, logoPath);
    Host.Job.SetInt(JobField::WmRelSize, 3);  // a 4-pixel line, a 5 x 1 logo
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Written, 1);
    QVERIFY2(Host.Details.contains(line), qPrintable(Host.Details.join(QLatin1Char('\n'))));
    QVERIFY(!Host.Details.contains(QStringLiteral("watermark adding sucessfully ...")));
    QCOMPARE(ReadPicture(Out + QStringLiteral("small.png")).Image, small.Image);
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

  void KeepDateTimeCopiesTheSourceTime() {
    const QString source = Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"));
    {
      QFile f(source);
      QVERIFY(f.open(QIODevice::Append));
      QVERIFY(f.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(14, 3, 27)),
                            QFileDevice::FileModificationTime));
    }
    Job.Paths = {source};
    RunBatch(Host, Job);
    QCOMPARE(QFileInfo(Out + QStringLiteral("a.jpg")).lastModified(),
             QDateTime(QDate(2020, 1, 2), QTime(14, 3, 26)));
  }
};

QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_BatchRun.moc"
