#include <QtTest>

#include "batch/BatchCommandFixture.h"
#include "imaging/PictureIO.h"

// quillomar-batch --dry-run: the check before a run names the targets, foresees what the
// run would refuse, and writes nothing at all.
class TestBatchDryRun : public QObject, BatchCommandFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { InitProgram(); }
  void init() { ResetFolders(); }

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
};

QTEST_GUILESS_MAIN(TestBatchDryRun)
#include "tst_BatchDryRun.moc"
