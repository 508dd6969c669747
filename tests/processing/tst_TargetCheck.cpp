#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/RecordingHost.h"
#include "processing/RunFixture.h"
#include "processing/check/TargetCheck.h"
#include "processing/run/BatchRun.h"
#include "settings/JobChoices.h"

namespace {

// Every file and folder below root, relative to it, sorted.
QStringList Tree(const QString& root) {
  QStringList entries;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
  entries.sort();
  return entries;
}

QList<TargetStatus> Statuses(const TargetCheck& check) {
  QList<TargetStatus> statuses;
  for (const TargetRow& row : check.Rows) statuses << row.Status;
  return statuses;
}

}  // namespace

Q_DECLARE_METATYPE(StandingAnswer)
Q_DECLARE_METATYPE(ReplaceChoice)
Q_DECLARE_METATYPE(TargetStatus)
Q_DECLARE_METATYPE(TargetAction)

// The check before a run: the run's own targets, and what stands in their way, found without
// writing anything.
class TestTargetCheck : public QObject, RunTree {
  Q_OBJECT

 private:
  JobSettings Settings = JobSettings::Defaults(QStringLiteral("/app/"));
  TargetCheckJob Job;

  // A small picture written in the format of the extension of relative (below Src), or with
  // the bytes of another format when as names one ("png" under a ".jpg" name). (It stands for
  // RunTree's Put of an example photo here.)
  QString Put(const QString& relative, const QString& as = {}) {
    const QString path = Src + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    Picture picture;
    picture.Image = MakeTestPicture(24, 16);
    const QString extension = as.isEmpty() ? QFileInfo(path).suffix() : as;
    if (!WriteFile(path, EncodePicture(picture, extension)))
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  // An animated GIF of `frames` frames below Src, written by Pillow.
  QString PutAnimation(const QString& relative, int frames) {
    const QString path = Src + relative;
    const ProcessResult made = RunPython(
        QStringLiteral("import sys\nfrom PIL import Image\n"
                       "frames = [Image.new('RGB', (24, 16), (i * 60, 90, 200 - i * 40))\n"
                       "          for i in range(int(sys.argv[2]))]\n"
                       "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:])\n"),
        {path, QString::number(frames)});
    if (made.ExitCode != 0) qFatal("cannot write %s: %s", qPrintable(path), made.Err.constData());
    return path;
  }

  void Set(const QStringList& overrides) {
    for (const QString& o : overrides) {
      const int eq = o.indexOf(QLatin1Char('='));
      QVERIFY2(Settings.SetFromSettingsText(FindField(o.left(eq))->Id, o.mid(eq + 1)),
               qPrintable(o));
    }
  }

  TargetCheck Check() { return CheckTargets(Settings, Job); }

 private slots:
  void init() {
    QVERIFY(ResetTree());
    Settings = JobSettings::Defaults(QStringLiteral("/app/"));
    Settings.SetText(JobField::OutputFolder, Out);
    Settings.SetOn(JobField::ResizeChecked, false);
    Job = TargetCheckJob();
    Job.SourceFolder = Src;
  }

  // What the check names is what the run then writes, picture by picture, with the counter
  // as the run advances it (a missing picture in the middle uses up no number), and the check
  // itself leaves no trace: no file, no folder, the counter where it was.
  void TargetsAreThePathsTheRunWrites_data() {
    QTest::addColumn<QStringList>("overrides");
    QTest::newRow("names kept") << QStringList{};
    QTest::newRow("renamed with counter and macros") << QStringList{
        "RenameChecked=1", "RnMask={filename}_{ext}_{DATE:YYYYMMDD}_###", "StartNo=7"};
    QTest::newRow("counter at its maximum")
        << QStringList{"RenameChecked=1", "RnMask=n#####", "StartNo=99998"};
    QTest::newRow("upper case") << QStringList{"ChangeCase=0"};
    QTest::newRow("lower case") << QStringList{"ChangeCase=1"};
    QTest::newRow("case unchanged") << QStringList{"ChangeCase=2"};
    for (int format = OutputFormat::Jpg; format < OutputFormat::Count; ++format)
      QTest::addRow("format %d, renamed, upper case", format)
          << QStringList{QStringLiteral("OutputFormat=%1").arg(format), "ChangeCase=0",
                         "RenameChecked=1", "RnMask=p_{filename}_##", "StartNo=1"};
  }
  void TargetsAreThePathsTheRunWrites() {
    QFETCH(QStringList, overrides);
    Set(overrides);
    Job.Paths = QStringList{Put(QStringLiteral("a.jpg")),
                            Put(QStringLiteral("x/y/b.JPG")),
                            Src + QStringLiteral("gone.png"),
                            Put(QStringLiteral("z/c.png")),
                            Put(QStringLiteral("z/chart.jpg"), QStringLiteral("png")),
                            Put(QStringLiteral("d.bmp")),
                            Put(QStringLiteral("e.tif"))};
    const int startNo = Settings.Int(JobField::StartNo);

    const TargetCheck check = Check();
    QCOMPARE(Tree(Out), QStringList{});
    QCOMPARE(Settings.Int(JobField::StartNo), startNo);
    QCOMPARE(check.Rows.size(), Job.Paths.size());
    QCOMPARE(check.Rows[2].Status, TargetStatus::Unreadable);
    QVERIFY(check.Rows[2].Target.isEmpty());

    RecordingHost host;
    host.Job = Settings;
    BatchJob run;
    run.Paths = Job.Paths;
    run.SourceFolder = Job.SourceFolder;
    RunBatch(host, run);
    QCOMPARE(host.Results.size(), check.Rows.size());
    for (int i = 0; i < check.Rows.size(); ++i) {
      const TargetRow& row = check.Rows[i];
      const PictureResult& result = host.Results[i];
      switch (row.Status) {
        case TargetStatus::Unreadable:
          QCOMPARE(result.What, PictureResult::Outcome::Failed);
          break;
        case TargetStatus::NewFile:
          QCOMPARE(row.Target, result.Output);
          QCOMPARE(result.What, PictureResult::Outcome::Written);
          QVERIFY2(QFileInfo(row.Target).isFile(), qPrintable(row.Target));
          break;
        case TargetStatus::Collides:
          // A counter held at its maximum names later pictures alike: asked, and skipped.
          QCOMPARE(row.Target, result.Output);
          QCOMPARE(row.Target, check.Rows[row.Other].Target);
          QCOMPARE(result.What, PictureResult::Outcome::Skipped);
          break;
        default:
          QFAIL(qPrintable(row.Detail));
      }
    }
    QCOMPARE(check.NextStartNo, host.Job.Int(JobField::StartNo));
  }

  // Each kind of problem, on the picture it belongs to; the others stay new files.
  void ProblemsAreFoundOnTheirPicture_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QList<TargetStatus>>("expected");
    using S = TargetStatus;
    QTest::newRow("an output exists") << "exists" << QList<S>{S::Exists, S::NewFile};
    QTest::newRow("a.png and a.jpg both become a.jpg")
        << "collides" << QList<S>{S::NewFile, S::Collides};
    QTest::newRow("a template without a counter")
        << "template" << QList<S>{S::NewFile, S::Collides};
    QTest::newRow("the target is another picture of the list")
        << "source" << QList<S>{S::SourcePicture, S::NewFile};
    QTest::newRow("a name too long") << "long" << QList<S>{S::InvalidName, S::InvalidName};
    QTest::newRow("a path too long") << "deep" << QList<S>{S::NewFile, S::InvalidName};
    QTest::newRow("no output folder") << "nofolder" << QList<S>{S::FolderProblem, S::FolderProblem};
    QTest::newRow("the output folder is the source folder")
        << "samefolder" << QList<S>{S::FolderProblem, S::FolderProblem};
    QTest::newRow("a file where a sub-folder would go")
        << "blocked" << QList<S>{S::NewFile, S::FolderProblem};
    QTest::newRow("sources missing, empty or not supported")
        << "unreadable" << QList<S>{S::Unreadable, S::Unreadable, S::Unreadable};
  }
  void ProblemsAreFoundOnTheirPicture() {
    QFETCH(QString, situation);
    QFETCH(QList<TargetStatus>, expected);
    const QString a = Put(QStringLiteral("a.png"));
    const QString b = Put(QStringLiteral("x/b.jpg"));
    Job.Paths = {a, b};
    if (situation == QStringLiteral("exists")) {
      QVERIFY(WriteFile(Out + QStringLiteral("a.jpg"), "old"));
    } else if (situation == QStringLiteral("collides")) {
      Job.SourceFolder.clear();  // dropped files: no sub-folders mirrored
      Job.Paths = {a, Put(QStringLiteral("x/a.jpg"))};
    } else if (situation == QStringLiteral("template")) {
      Set({"RenameChecked=1", "RnMask=same"});
      Job.SourceFolder.clear();
    } else if (situation == QStringLiteral("source")) {
      // Mirrored below the common parent, a's target is the listed picture out/src/a.jpg.
      Job.SourceFolder = Dir->path() + QStringLiteral("/");
      const QString listed = Out + QStringLiteral("src/a.jpg");
      QVERIFY(QDir().mkpath(Out + QStringLiteral("src")));
      QVERIFY(QFile::copy(b, listed));
      Job.Paths = {a, listed};
    } else if (situation == QStringLiteral("long")) {
      Set({"RenameChecked=1", QStringLiteral("RnMask=%1#").arg(QString(300, QLatin1Char('n')))});
    } else if (situation == QStringLiteral("deep")) {
      // Nested folders whose names are fine but whose path leaves room for a short name only:
      // a's output fits, b's mirrored sub-folder does not.
      QString deep = Out;
      while (deep.size() + 201 < 3990) deep += QString(200, QLatin1Char('d')) + QLatin1Char('/');
      deep += QString(3990 - deep.size() - 1, QLatin1Char('e')) + QLatin1Char('/');
      QVERIFY(QDir().mkpath(deep));
      Settings.SetText(JobField::OutputFolder, deep);
      Job.Paths = {a, Put(QString(200, QLatin1Char('s')) + QStringLiteral("/b.jpg"))};
    } else if (situation == QStringLiteral("nofolder")) {
      Settings.SetText(JobField::OutputFolder, Dir->path() + QStringLiteral("/missing/"));
    } else if (situation == QStringLiteral("samefolder")) {
      Settings.SetText(JobField::OutputFolder, Src + QStringLiteral("x/../"));
    } else if (situation == QStringLiteral("blocked")) {
      QVERIFY(WriteFile(Out + QStringLiteral("x"), "a file"));
    } else if (situation == QStringLiteral("unreadable")) {
      QVERIFY(WriteFile(Src + QStringLiteral("empty.png"), {}));
      QVERIFY(WriteFile(Src + QStringLiteral("notes.xyz"), "text"));
      Job.Paths = {Src + QStringLiteral("gone.jpg"), Src + QStringLiteral("empty.png"),
                   Src + QStringLiteral("notes.xyz")};
    }
    const QStringList before = Tree(Dir->path());
    const TargetCheck check = Check();
    QCOMPARE(Tree(Dir->path()), before);
    QCOMPARE(Statuses(check), expected);
    for (const TargetRow& row : check.Rows) {
      QVERIFY(!row.Detail.isEmpty());
      QCOMPARE(row.Problem(), row.Status != TargetStatus::NewFile);
    }
    if (situation == QStringLiteral("collides") || situation == QStringLiteral("template"))
      QCOMPARE(check.Rows[1].Other, 0);
    if (situation == QStringLiteral("source")) QCOMPARE(check.Rows[0].Other, 1);
    // A sub-folder that cannot be made fails its picture; the run goes on.
    if (situation == QStringLiteral("blocked")) QCOMPARE(check.Rows[1].Action, TargetAction::Fail);
    if (situation == QStringLiteral("nofolder"))
      QCOMPARE(check.Rows[0].Action, TargetAction::Refuse);
    if (situation == QStringLiteral("unreadable"))
      for (const TargetRow& row : check.Rows) QVERIFY(row.Target.isEmpty());
  }

  // A destination that cannot be written is found before the run, not at its first write: a
  // read-only output folder stops the run at its first picture, a sub-folder that cannot be
  // made fails its pictures only.
  void DestinationThatCannotBeWritten() {
    SmallFileSystem disk(Out, 1);
    if (!disk.IsMounted()) QSKIP(qPrintable(disk.Problem()));
    QVERIFY(QDir().mkpath(Out + QStringLiteral("x")));
    QVERIFY(disk.MakeReadOnly());
    Job.Paths = {Put(QStringLiteral("a.png")), Put(QStringLiteral("x/b.png"))};
    const TargetCheck check = Check();
    QCOMPARE(Statuses(check),
             (QList<TargetStatus>{TargetStatus::FolderProblem, TargetStatus::FolderProblem}));
    QCOMPARE(check.Rows[0].Action, TargetAction::Stop);
    RecordingHost host;
    host.Job = Settings;
    BatchJob run;
    run.Paths = Job.Paths;
    run.SourceFolder = Job.SourceFolder;
    QCOMPARE(RunBatch(host, run).How, BatchOutcome::End::Stopped);
  }

  // What the check says the run will do is what the run does, for each standing answer: an
  // output that exists, two pictures of one target, a target that is another picture of the
  // list, a name the file system refuses, and new files.
  void ActionsAreWhatTheRunDoes_data() {
    QTest::addColumn<StandingAnswer>("answer");
    QTest::addColumn<ReplaceChoice>("choice");
    QTest::addColumn<QList<TargetAction>>("actions");
    using A = TargetAction;
    QTest::newRow("replace all") << StandingAnswer::ReplaceAll << ReplaceChoice::ReplaceAll
                                 << QList<A>{A::Replace, A::Write, A::Skip,
                                             A::Skip,    A::Fail,  A::Write};
    QTest::newRow("skip all") << StandingAnswer::SkipAll << ReplaceChoice::SkipAll
                              << QList<A>{A::Skip, A::Write, A::Skip, A::Skip, A::Fail, A::Write};
    QTest::newRow("ask, answered skip")
        << StandingAnswer::Ask << ReplaceChoice::Skip
        << QList<A>{A::Ask, A::Write, A::Ask, A::Ask, A::Fail, A::Write};
  }
  void ActionsAreWhatTheRunDoes() {
    QFETCH(StandingAnswer, answer);
    QFETCH(ReplaceChoice, choice);
    QFETCH(QList<TargetAction>, actions);
    // WebP's extension is longer than PNG's: a source name of 255 bytes gets a target of 256.
    Settings.SetInt(JobField::OutputFormat, OutputFormat::WebP);
    Job.SourceFolder = Dir->path() + QStringLiteral("/");
    QVERIFY(QDir().mkpath(Out + QStringLiteral("src")));
    QVERIFY(WriteFile(Out + QStringLiteral("src/old.webp"), "earlier export"));
    const QString listed = Out + QStringLiteral("src/listed.webp");
    QVERIFY(QFile::copy(Put(QStringLiteral("listed.webp")), listed));
    Job.Paths = {Put(QStringLiteral("old.png")),
                 Put(QStringLiteral("b.png")),
                 Put(QStringLiteral("b.bmp")),
                 Put(QStringLiteral("listed.png")),
                 Put(QString(251, QLatin1Char('n')) + QStringLiteral(".png")),
                 listed};
    Job.Answer = answer;
    const TargetCheck check = Check();
    QList<TargetAction> predicted;
    for (const TargetRow& row : check.Rows) predicted << row.Action;
    QCOMPARE(predicted, actions);
    QCOMPARE(Statuses(check),
             (QList<TargetStatus>{TargetStatus::Exists, TargetStatus::NewFile,
                                  TargetStatus::Collides, TargetStatus::SourcePicture,
                                  TargetStatus::InvalidName, TargetStatus::NewFile}));

    RecordingHost host;
    host.Job = Settings;
    for (int i = 0; i < actions.size(); ++i) host.Answers << ReplaceAnswer{choice, {}};
    BatchJob run;
    run.Paths = Job.Paths;
    run.SourceFolder = Job.SourceFolder;
    RunBatch(host, run);
    QCOMPARE(host.Results.size(), actions.size());
    for (int i = 0; i < actions.size(); ++i) {
      PictureResult::Outcome expected = PictureResult::Outcome::Failed;
      if (actions[i] == TargetAction::Write || actions[i] == TargetAction::Replace)
        expected = PictureResult::Outcome::Written;
      if (actions[i] == TargetAction::Skip || actions[i] == TargetAction::Ask)
        expected = PictureResult::Outcome::Skipped;  // asked, and answered Skip
      QVERIFY2(host.Results[i].What == expected, qPrintable(QString::number(i)));
    }
  }

  // Editing in place: a picture's own file is its target, and the run replaces it unasked.
  void InPlaceTargetsAreTheSources() {
    Settings.SetText(JobField::OutputFolder, Src);
    Settings.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Job.Paths = {Put(QStringLiteral("a.png")), Put(QStringLiteral("b.jpg"))};
    Job.InPlace = true;
    Job.Answer = StandingAnswer::ReplaceAll;
    const TargetCheck check = Check();
    QCOMPARE(check.Rows[0].Status, TargetStatus::SourcePicture);
    QCOMPARE(check.Rows[0].Other, 0);
    QCOMPARE(check.Rows[0].Action, TargetAction::Replace);
    QCOMPARE(check.Rows[1].Status, TargetStatus::NewFile);
    QCOMPARE(check.Rows[1].Target, Src + QStringLiteral("b.png"));
  }

  // A source of several frames: each row whose output the run writes (or asks about) says that
  // only the first frame is written, in its detail and its JSON; a still picture says nothing,
  // and neither does a row the run skips.
  void SeveralFramesAreSaidWhereTheRunWrites() {
    Settings.SetInt(JobField::OutputFormat, OutputFormat::WebP);
    Set({"Extra1Checked=1", "Extra1Width=12", "Extra1Height=12", "Extra1Folder=small"});
    Job.Paths = {PutAnimation(QStringLiteral("anim.gif"), 3), Put(QStringLiteral("still.gif")),
                 PutAnimation(QStringLiteral("kept.gif"), 2)};
    QVERIFY(WriteFile(Out + QStringLiteral("kept.webp"), "earlier export"));
    Job.Answer = StandingAnswer::SkipAll;
    const TargetCheck check = Check();
    const QString note = QStringLiteral("; only the first of 3 frames is written.");
    QStringList details;
    for (const TargetRow& row : check.Rows) details << row.Detail;
    QCOMPARE(details,
             (QStringList{QStringLiteral("New file") + note, QStringLiteral("New file") + note,
                          QStringLiteral("New file."), QStringLiteral("New file."),
                          QStringLiteral("The file exists. The run will skip this picture."),
                          QStringLiteral("New file; only the first of 2 frames is written.")}));
    const QJsonObject json = QJsonDocument::fromJson(TargetCheckJson(check.Rows[1])).object();
    QCOMPARE(json.value(QStringLiteral("frames")).toInt(), 3);
    QVERIFY(json.value(QStringLiteral("detail")).toString().endsWith(note));
    QVERIFY(!QJsonDocument::fromJson(TargetCheckJson(check.Rows[2]))
                 .object()
                 .contains(QStringLiteral("frames")));
    // Not a problem: the run writes what it can, and says so.
    QCOMPARE(check.Problems, 1);
  }

  // The three ways out: a tab-separated line that stays one line of four fields, a JSON object,
  // and CSV quoted where it must be; and the counts.
  void TextsOfTheCheck() {
    TargetRow row;
    row.Index = 2;
    row.Source = QStringLiteral("/in/a\tb\\c\nd.png");
    row.Target = QStringLiteral("/out/a,\"b\".jpg");
    row.Status = TargetStatus::Collides;
    row.Action = TargetAction::Skip;
    row.Other = 0;
    row.Detail = QStringLiteral("The target is also that of picture 1 (x.png).");
    QCOMPARE(TargetCheckLine(row),
             QStringLiteral("/in/a\\tb\\\\c\\nd.png\t/out/a,\"b\".jpg\tcollides\t") + row.Detail);
    QCOMPARE(TargetCheckLine(row).split(QLatin1Char('\t')).size(), 4);

    const QJsonObject json = QJsonDocument::fromJson(TargetCheckJson(row)).object();
    QCOMPARE(json.value(QStringLiteral("source")).toString(), row.Source);
    QCOMPARE(json.value(QStringLiteral("output")).toString(), row.Target);
    QCOMPARE(json.value(QStringLiteral("status")).toString(), QStringLiteral("collides"));
    QCOMPARE(json.value(QStringLiteral("action")).toString(), QStringLiteral("skip"));
    QCOMPARE(json.value(QStringLiteral("other")).toInt(), 1);
    QCOMPARE(json.value(QStringLiteral("problem")).toBool(), true);
    QVERIFY(!TargetCheckJson(row).contains('\n'));

    QCOMPARE(TargetCheckCsv({row}),
             QByteArray("Picture,Source,Target,Status,Detail,Size\r\n"
                        "3,\"/in/a\tb\\c\nd.png\",\"/out/a,\"\"b\"\".jpg\",Collides,"
                        "The target is also that of picture 1 (x.png).,\r\n"));
    // Without a known size, no width and height; with one, both.
    QVERIFY(!json.contains(QStringLiteral("width")));
    TargetRow sized = row;
    sized.OutputSize = QSize(240, 160);
    const QJsonObject withSize = QJsonDocument::fromJson(TargetCheckJson(sized)).object();
    QCOMPARE(withSize.value(QStringLiteral("width")).toInt(), 240);
    QCOMPARE(withSize.value(QStringLiteral("height")).toInt(), 160);
    QVERIFY(TargetCheckCsv({sized}).endsWith(",240 x 160\r\n"));

    TargetCheck check;
    check.Rows = {row, row, row};
    check.Pictures = 3;
    check.Counts[int(TargetStatus::NewFile)] = 2;
    check.Counts[int(TargetStatus::Exists)] = 1;
    QCOMPARE(TargetCountsText(check), QStringLiteral("3 pictures: 2 new files, 1 exists."));
  }
};

QTEST_GUILESS_MAIN(TestTargetCheck)
#include "tst_TargetCheck.moc"
