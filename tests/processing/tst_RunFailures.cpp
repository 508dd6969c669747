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

// What the batch run does when pictures fail: pictures it cannot read, an error of one
// picture that the run goes on after, an error of the whole run that ends it, and the
// completion question that names what went wrong.
class TestRunFailures : public QObject, RunFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { SKIP_WITHOUT_JPEG(); }
  void init() { QVERIFY(ResetRun()); }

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
};

QTEST_GUILESS_MAIN(TestRunFailures)
#include "tst_RunFailures.moc"
