#include <QDir>
#include <QFile>
#include <QtTest>
#include <cstdio>
#include <functional>

#include "common/Requirements.h"
#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/RunFixture.h"
#include "processing/run/BatchHost.h"
#include "processing/work/OutputNaming.h"
#include "util/Errors.h"

// Where the batch run may write: the destinations it refuses, editing in place, and the
// files that exist already (outputs of earlier runs, the run's own sources and its own
// outputs) with the answers to the replace question.
class TestRunReplace : public QObject, RunFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { SKIP_WITHOUT_JPEG(); }
  void init() { QVERIFY(ResetRun()); }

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
};

QTEST_GUILESS_MAIN(TestRunReplace)
#include "tst_RunReplace.moc"
