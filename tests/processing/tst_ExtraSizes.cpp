#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include "common/Requirements.h"
#include "imaging/PictureIO.h"
#include "processing/RunFixture.h"
#include "processing/check/TargetCheck.h"
#include "processing/records/RunJournal.h"
#include "processing/records/RunUndo.h"
#include "processing/run/BatchRun.h"
#include "processing/shares/RunReport.h"
#include "processing/work/ExtraOutputs.h"
#include "processing/work/OutputFormats.h"
#include "settings/JobChoices.h"
#include "util/PathText.h"

// A job's extra sizes: every output of a picture made from one decode, each written as a run
// that writes it alone would write it, each with its own name, question and report line.

namespace {

// Switches extra size number on with the box, format, option, suffix and folder.
void SetExtra(JobSettings& s, int number, int width, int height, int format, int option,
              const QString& suffix, const QString& folder) {
  s.SetOn(ExtraField(number, ExtraKey::Checked), true);
  s.SetInt(ExtraField(number, ExtraKey::Width), width);
  s.SetInt(ExtraField(number, ExtraKey::Height), height);
  s.SetInt(ExtraField(number, ExtraKey::Format), format);
  s.SetInt(ExtraField(number, ExtraKey::Option), option);
  s.SetText(ExtraField(number, ExtraKey::Suffix), suffix);
  s.SetText(ExtraField(number, ExtraKey::Folder), folder);
}

QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

}  // namespace

class TestExtraSizes : public QObject, RunFixture {
  Q_OBJECT

 private slots:
  void initTestCase() { SKIP_WITHOUT_JPEG(); }
  void init() { QVERIFY(ResetRun()); }

  // Each extra output against a run that writes that output alone, its settings made here by
  // hand (Fill inside the box, the format and its option): the same size and format, the same
  // bytes where both decode the 800 x 533 JPEG at the same reduction, and within 40 dB where
  // the run alone would decode it more reduced than the main output lets the shared decode be.
  void MatchesARunOfThatOutputAlone_data() {
    QTest::addColumn<int>("mainBox");  // 0: the main output at full size
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("option");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sameBytes");
    QTest::newRow("JPEG thumb from a full-size decode")
        << 0 << 200 << 200 << int(OutputFormat::Jpg) << 11 << QSize(200, 133) << false;
    QTest::newRow("TIFF LZW from a full-size decode")
        << 0 << 320 << 320 << int(OutputFormat::Tif) << int(TiffCompressionChoice::Lzw)
        << QSize(320, 213) << false;
    QTest::newRow("PNG at the main output's reduction")
        << 400 << 400 << 300 << int(OutputFormat::Png) << 6 << QSize(400, 266) << true;
    QTest::newRow("WebP at the main output's reduction")
        << 200 << 200 << 150 << int(OutputFormat::WebP) << 12 << QSize(200, 133) << true;
    QTest::newRow("AVIF at the main output's reduction")
        << 400 << 400 << 400 << int(OutputFormat::Avif) << 10 << QSize(400, 266) << true;
    QTest::newRow("JPEG XL at the main output's reduction")
        << 400 << 400 << 400 << int(OutputFormat::Jxl) << 16 << QSize(400, 266) << true;
    QTest::newRow("GIF 256 colours, both whole")
        << 640 << 700 << 700 << int(OutputFormat::Gif) << 8 << QSize(700, 466) << true;
    QTest::newRow("BMP 16 colours, both whole")
        << 0 << 600 << 600 << int(OutputFormat::Bmp) << 2 << QSize(600, 399) << true;
    // A box larger than the picture: written at the picture's own size, not enlarged.
    QTest::newRow("box larger than the picture")
        << 0 << 1000 << 1000 << int(OutputFormat::Jpg) << 14 << QSize(800, 533) << true;
    QTest::newRow("box larger, the main output reduced")
        << 200 << 900 << 600 << int(OutputFormat::Png) << 9 << QSize(800, 533) << true;
  }
  void MatchesARunOfThatOutputAlone() {
    QFETCH(int, mainBox);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, format);
    QFETCH(int, option);
    QFETCH(QSize, size);
    QFETCH(bool, sameBytes);
    if (format == OutputFormat::Avif && !CanReadExtension(QStringLiteral(".avif")))
      QSKIP("no AVIF codec in this build");
    const QString source = Put(QStringLiteral("Storm.jpg"), QStringLiteral("storm.jpg"));

    JobSettings together = JobSettings::Defaults(QStringLiteral("/app/"));
    together.SetOn(JobField::ResizeChecked, mainBox > 0);
    together.SetInt(JobField::RsWidth, std::max(mainBox, 2));
    together.SetInt(JobField::RsHeight, std::max(mainBox, 2));
    SetExtra(together, 2, width, height, format, option, QStringLiteral("_x"),
             QStringLiteral("sized"));
    const BatchOutcome both = RunInto(Out, together, {source});
    QCOMPARE(both.Written, 2);
    const QString extension = OutputExtension(format);
    const QString extraPath = Out + QStringLiteral("sized/storm_x") + extension;
    QVERIFY2(QFileInfo(extraPath).isFile(), qPrintable(FilesBelow(Out).join(' ')));

    JobSettings alone = JobSettings::Defaults(QStringLiteral("/app/"));
    const bool enlarges = size == QSize(800, 533);
    alone.SetOn(JobField::ResizeChecked, !enlarges);
    alone.SetInt(JobField::RsMode, ResizeMode::Fill);
    alone.SetInt(JobField::RsType, ResizeType::InsideBoxKeepAspect);
    alone.SetInt(JobField::RsWidth, width);
    alone.SetInt(JobField::RsHeight, height);
    alone.SetInt(JobField::OutputFormat, format);
    alone.SetInt(FormatOptionField(format), option);
    const QString aloneFolder = Dir->path() + QStringLiteral("/alone/");
    QCOMPARE(RunInto(aloneFolder, alone, {source}).Written, 1);
    const QString alonePath = aloneFolder + QStringLiteral("storm") + extension;

    const Picture extra = ReadPicture(extraPath);
    QCOMPARE(extra.Image.size(), size);
    QCOMPARE(extra.Params.FileType, OutputFileType(format));
    if (sameBytes) {
      QVERIFY(ReadAll(extraPath) == ReadAll(alonePath));
    } else {
      const double psnr = Psnr(ReadPicture(alonePath).Image, extra.Image);
      QVERIFY2(psnr >= 40, qPrintable(QString::number(psnr)));
    }
  }

  // One running number for all the outputs of a picture, the counter advanced once per
  // picture; each output its own report line, all with the picture's index; the folders made.
  void OutputsShareTheRunningNumber() {
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    s.SetOn(JobField::RenameChecked, true);
    s.SetText(JobField::RnMask, QStringLiteral("pic_##"));
    s.SetInt(JobField::StartNo, 7);
    SetExtra(s, 1, 160, 160, OutputFormat::Jpg, 10, QStringLiteral("_thumb"),
             QStringLiteral("thumbs"));
    SetExtra(s, 3, 400, 400, OutputFormat::Png, 9, QStringLiteral(""), QStringLiteral("web/small"));
    const QStringList paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("g.jpg")),
                               Put(QStringLiteral("Storm.jpg"), QStringLiteral("s.jpg"))};
    const BatchOutcome outcome = RunInto(Out, s, paths);
    QCOMPARE(outcome.How, BatchOutcome::End::Completed);
    QCOMPARE(outcome.Written, 6);
    QCOMPARE(FilesBelow(Out), (QStringList{"pic_07.jpg", "pic_08.jpg", "thumbs/pic_07_thumb.jpg",
                                           "thumbs/pic_08_thumb.jpg", "web/small/pic_07.png",
                                           "web/small/pic_08.png"}));
    QCOMPARE(Host.Job.Int(JobField::StartNo), 9);
    QCOMPARE(Host.Results.size(), 6);
    for (int i = 0; i < 6; ++i) {
      QCOMPARE(Host.Results[i].Index, i / 3);
      QCOMPARE(Host.Results[i].Source, paths[i / 3]);
      QCOMPARE(Host.Results[i].What, PictureResult::Outcome::Written);
      QCOMPARE(Host.Results[i].Bytes, QFileInfo(Host.Results[i].Output).size());
    }
    QCOMPARE(Host.Results[1].Output, Out + QStringLiteral("thumbs/pic_07_thumb.jpg"));
    // A picture is done once all its outputs are.
    QCOMPARE(Host.DoneAfter, (QList<int>{3, 6}));
    // A picture's lines: its outputs written one after the other, then one separator.
    QCOMPARE(Host.Details.count(QStringLiteral("File written sucessfully ...")), 6);
    QCOMPARE(
        Host.Details.count(QStringLiteral("-------------------------------------------------")), 2);
  }

  // Each output has its own question: an existing extra output is asked about alone, and the
  // answers hold across the outputs as across pictures. A file that another output of the run
  // wrote, or a picture of the list, is never replaced on Replace All.
  void EachOutputHasItsOwnQuestion() {
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    SetExtra(s, 1, 160, 160, OutputFormat::Jpg, 10, QStringLiteral("_t"), QString());
    const QString a = Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"));
    const QString b = Put(QStringLiteral("Storm.jpg"), QStringLiteral("b.jpg"));
    QDir().mkpath(Out);
    QVERIFY(WriteFile(Out + QStringLiteral("a_t.jpg"), "old thumb"));
    QVERIFY(WriteFile(Out + QStringLiteral("b_t.jpg"), "old thumb"));
    Host = RecordingHost();
    Host.Job = s;
    Host.Job.SetText(JobField::OutputFolder, Out);
    Host.Answers = {ReplaceAnswer{ReplaceChoice::Skip, {}},
                    ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
    Job.Paths = {a, b};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(Host.Asked, (QStringList{Out + "a_t.jpg", Out + "b_t.jpg"}));
    QCOMPARE(ReadAll(Out + QStringLiteral("a_t.jpg")), QByteArray("old thumb"));
    QCOMPARE(ReadPicture(Out + QStringLiteral("b_t.jpg")).Image.width(), 160);
    QCOMPARE(outcome.Written, 3);
    QCOMPARE(outcome.Skipped, 1);
    QCOMPARE(Host.Outcomes(),
             (QList<PictureResult::Outcome>{
                 PictureResult::Outcome::Written, PictureResult::Outcome::Skipped,
                 PictureResult::Outcome::Written, PictureResult::Outcome::Written}));

    // An extra output never replaces a file of the run on Replace All: not the main output
    // that another picture wrote ("c_t.jpg" of "c_t.jpg" after the thumb of "c.jpg"), nor a
    // picture of the list when editing in place.
    const QString c = Put(QStringLiteral("LadyBird.jpg"), QStringLiteral("c.jpg"));
    const QString ct = Put(QStringLiteral("Garden.jpg"), QStringLiteral("c_t.jpg"));
    for (const bool inPlace : {false, true}) {
      QDir(Out).removeRecursively();
      QDir().mkpath(Out);
      Host = RecordingHost();
      Host.Job = s;
      Host.Job.SetText(JobField::OutputFolder, inPlace ? Src : Out);
      Host.Answers = {ReplaceAnswer{ReplaceChoice::ReplaceAll, {}}};
      Job.InPlace = inPlace;
      Job.Paths = {c, ct};
      const QByteArray before = ReadAll(ct);
      RunBatch(Host, Job);
      if (inPlace) {
        // Asked about the thumb of "c.jpg", which is "c_t.jpg" of the list: kept; then
        // "c_t.jpg" replaces itself in place, unasked.
        QCOMPARE(Host.Events.filter(QStringLiteral("replace?")),
                 QStringList{"replace?c_t.jpg (source)"});
        QCOMPARE(Host.Results[1].What, PictureResult::Outcome::Skipped);
        QVERIFY(Host.Results[1].OutputIsSource);
        QVERIFY(ReadAll(ct) != before);
        QCOMPARE(ReadPicture(Src + QStringLiteral("c_t_t.jpg")).Image.width(), 160);
      } else {
        QCOMPARE(Host.Events.filter(QStringLiteral("replace?")),
                 QStringList{"replace?c_t.jpg (written)"});
        QVERIFY(Host.Results[2].OutputWrittenByRun);
        QCOMPARE(ReadPicture(Out + QStringLiteral("c_t.jpg")).Image.width(), 160);
      }
    }
  }

  // Every output file of every picture has its result however the run ends, each with its
  // output path where it is known (a picture named before the end: the main output's path and
  // the extra size's): cancelled at a main output or at an extra one, aborted between two
  // pictures, stopped by a destination that cannot be written, and a picture that failed before
  // its outputs were named (each of them fails for its reason).
  void EveryOutputHasAResultInEveryEnding_data() {
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("results");  // "outcome output" of each result, in order
    const QString w = QStringLiteral("written"), n = QStringLiteral("not processed"),
                  f = QStringLiteral("failed");
    QTest::newRow("cancelled at a main output")
        << "cancel main" << QStringList{w + " a.jpg", w + " small/a_t.jpg",
                                        n + " b.jpg", n + " small/b_t.jpg",
                                        n + " ",      n + " "};
    QTest::newRow("cancelled at an extra output")
        << "cancel extra" << QStringList{w + " a.jpg", w + " small/a_t.jpg",
                                         w + " b.jpg", n + " small/b_t.jpg",
                                         n + " ",      n + " "};
    QTest::newRow("aborted") << "abort" << QStringList{w + " a.jpg", w + " small/a_t.jpg",
                                                       n + " ",      n + " ",
                                                       n + " ",      n + " "};
    QTest::newRow("stopped") << "stop" << QStringList{f + " a.jpg", n + " small/a_t.jpg",
                                                      n + " ",      n + " ",
                                                      n + " ",      n + " "};
    QTest::newRow("a picture missing")
        << "missing" << QStringList{w + " a.jpg", w + " small/a_t.jpg", f + " ",
                                    f + " ",      w + " c.jpg",         w + " small/c_t.jpg"};
  }
  void EveryOutputHasAResultInEveryEnding() {
    QFETCH(QString, ending);
    QFETCH(QStringList, results);
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    SetExtra(s, 1, 40, 40, OutputFormat::Jpg, 80, QStringLiteral("_t"), QStringLiteral("small"));
    const QStringList paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg")),
                               Put(QStringLiteral("Storm.jpg"), QStringLiteral("b.jpg")),
                               Put(QStringLiteral("LadyBird.jpg"), QStringLiteral("c.jpg"))};
    std::unique_ptr<SmallFileSystem> disk;
    QString out = Out;
    if (ending == QStringLiteral("stop")) {
      // A destination on a read-only file system: the first write stops the run.
      out = Dir->path() + QStringLiteral("/readonly/");
      disk = std::make_unique<SmallFileSystem>(out, 1);
      if (!disk->IsMounted()) QSKIP(qPrintable(disk->Problem()));
      QVERIFY(QDir().mkpath(out + QStringLiteral("small")));
      QVERIFY(disk->MakeReadOnly());
    }
    QDir().mkpath(out + QStringLiteral("small"));
    Host = RecordingHost();
    Host.Job = s;
    Host.Job.SetText(JobField::OutputFolder, out);
    Job.Paths = paths;
    if (ending == QStringLiteral("cancel main")) {
      QVERIFY(WriteFile(out + QStringLiteral("b.jpg"), "old"));
      Host.Answers = {ReplaceAnswer{ReplaceChoice::Cancel, {}}};
    } else if (ending == QStringLiteral("cancel extra")) {
      QVERIFY(WriteFile(out + QStringLiteral("small/b_t.jpg"), "old"));
      Host.Answers = {ReplaceAnswer{ReplaceChoice::Cancel, {}}};
    } else if (ending == QStringLiteral("abort")) {
      // After the first picture, at its pending-events point.
      Host.OnPending = [this](int call) { Host.Abort = call == 2; };
    } else if (ending == QStringLiteral("missing")) {
      QVERIFY(QFile::remove(paths[1]));
    }
    const BatchOutcome outcome = RunBatch(Host, Job);
    QStringList got;
    for (const PictureResult& result : Host.Results)
      got << OutcomeName(result.What) + QLatin1Char(' ') + result.Output.mid(out.size());
    QCOMPARE(got, results);
    // Each result belongs to its picture, and the outcome counts each output file.
    for (int i = 0; i < Host.Results.size(); ++i) QCOMPARE(Host.Results[i].Index, i / 2);
    QCOMPARE(outcome.Written + outcome.Skipped + outcome.Failed + outcome.NotProcessed,
             results.size());
    if (ending == QStringLiteral("missing")) {
      QCOMPARE(Host.Results[3].Reason, Host.Results[2].Reason);
      QVERIFY(Host.Results[2].Reason.contains(QStringLiteral("No such file")));
    }
  }

  // Two outputs of one picture with one path are refused before anything is done, with a
  // message naming them; the check before the run refuses them as well.
  void CollidingOutputsAreRefused_data() {
    QTest::addColumn<int>("first");  // 0: the main output
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("message");  // empty: no collision
    const QString sameFile = QStringLiteral(
        "%1 would write the same file for every picture (suffix \"%2\", folder \"%3\", %4). "
        "Give each its own suffix, folder or format.");
    QTest::newRow("main and extra alike")
        << 0 << ""
        << "" << int(OutputFormat::Jpg)
        << sameFile.arg("The main output and extra size 2", "", "", "JPG (*.jpg)");
    QTest::newRow("two extras, folders spelt apart")
        << 1 << "_t"
        << "./thumbs//" << int(OutputFormat::Png)
        << sameFile.arg("Extra size 1 and extra size 2", "_t", "thumbs/", "PNG (*.png)");
    QTest::newRow("another format") << 1 << "_t"
                                    << "thumbs" << int(OutputFormat::Jpg) << "";
    QTest::newRow("another folder") << 1 << "_t"
                                    << "small" << int(OutputFormat::Png) << "";
    QTest::newRow("main and an extra with a suffix") << 0 << "_t"
                                                     << "" << int(OutputFormat::Jpg) << "";
  }
  void CollidingOutputsAreRefused() {
    QFETCH(int, first);
    QFETCH(QString, suffix);
    QFETCH(QString, folder);
    QFETCH(int, format);
    QFETCH(QString, message);
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    if (first == 1)
      SetExtra(s, 1, 100, 100, OutputFormat::Png, 9, QStringLiteral("_t"),
               QStringLiteral("thumbs"));
    SetExtra(s, 2, 200, 200, format, 9, suffix, folder);
    QCOMPARE(OutputCollisionMessage(s), message);
    if (message.isEmpty()) return;

    const QStringList paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    const BatchOutcome outcome = RunInto(Out, s, paths);
    QCOMPARE(outcome.How, BatchOutcome::End::Refused);
    QCOMPARE(Host.Errors, QStringList{message});
    QVERIFY(FilesBelow(Out).isEmpty());
    TargetCheckJob check;
    check.Paths = paths;
    check.SourceFolder = Src;
    const TargetCheck checked = CheckTargets(Host.Job, check);
    QCOMPARE(checked.Rows.size(), first == 1 ? 3 : 2);
    for (const TargetRow& row : checked.Rows) {
      QCOMPARE(row.Action, TargetAction::Refuse);
      QVERIFY(row.Detail.startsWith(message));
    }
  }

  // The settings of an extra output: the box, the format and its option; an option outside the
  // format's list is ignored; a typed folder cannot lead out of the destination.
  void ExtraOutputSettingsAndFolders() {
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetInt(JobField::PNGComp, 3);
    ExtraOutput extra{2, 300, 100, OutputFormat::Png, 7, "_p", "p"};
    JobSettings own = ExtraOutputSettings(s, extra);
    QVERIFY(own.On(JobField::ResizeChecked));
    QCOMPARE(own.Int(JobField::RsType), int(ResizeType::InsideBoxKeepAspect));
    QCOMPARE(QSize(own.Int(JobField::RsWidth), own.Int(JobField::RsHeight)), QSize(300, 100));
    QCOMPARE(own.Int(JobField::PNGComp), 7);
    extra.Option = 12;  // PNG has levels 0 to 9
    QCOMPARE(ExtraOutputSettings(s, extra).Int(JobField::PNGComp), 3);
    SetExtra(s, 4, 50, 50, OutputFormat::Jpg, 14, "_q", "q");
    QVERIFY(ExtraOutputsOf(ExtraOutputSettings(s, extra)).isEmpty());

    const QString sep = QString(PathSeparator());
    QCOMPARE(ExtraSubfolder(QStringLiteral("../../etc")), QStringLiteral("etc") + sep);
    QCOMPARE(ExtraSubfolder(QStringLiteral("/abs/./x/")),
             QStringLiteral("abs") + sep + QStringLiteral("x") + sep);
    QCOMPARE(ExtraSubfolder(QStringLiteral("  ")), QString());
    QCOMPARE(ExtraSubfolder(QStringLiteral("..")), QString());
  }

  // The check before the run names every output, the extra sizes after their picture's main
  // output with its number; undo takes back every output and the folders the run made.
  void CheckAndUndoCoverEveryOutput() {
    JobSettings s = JobSettings::Defaults(QStringLiteral("/app/"));
    s.SetOn(JobField::ResizeChecked, false);
    s.SetOn(JobField::RenameChecked, true);
    s.SetText(JobField::RnMask, QStringLiteral("n#"));
    SetExtra(s, 2, 100, 100, OutputFormat::Png, 9, QStringLiteral("_s"), QStringLiteral("small"));
    const QStringList paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg")),
                               Put(QStringLiteral("Storm.jpg"), QStringLiteral("b.jpg"))};
    QDir().mkpath(Out);
    QVERIFY(WriteFile(Out + QStringLiteral("n1.jpg"), "someone's file"));
    s.SetText(JobField::OutputFolder, Out);
    TargetCheckJob check;
    check.Paths = paths;
    check.SourceFolder = Src;
    const TargetCheck checked = CheckTargets(s, check);
    QStringList targets;
    for (const TargetRow& row : checked.Rows)
      targets << QString::number(row.Index) + ":" + QDir(Out).relativeFilePath(row.Target) + ":" +
                     TargetStatusKey(row.Status);
    QCOMPARE(targets, (QStringList{"0:n1.jpg:exists", "0:small/n1_s.png:new", "1:n2.jpg:new",
                                   "1:small/n2_s.png:new"}));
    QCOMPARE(TargetCountsText(checked),
             QStringLiteral("2 pictures, 4 files: 3 new files, 1 exists."));

    // The replaced file goes to a Trash of the test's own.
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir->path() + QStringLiteral("/data")));
    Job.JournalFolder = Dir->path() + QStringLiteral("/journals/");
    Job.Paths = paths;
    Host = RecordingHost();
    Host.Job = s;
    Host.Answers = {ReplaceAnswer{ReplaceChoice::Replace, {}}};
    const BatchOutcome outcome = RunBatch(Host, Job);
    QCOMPARE(outcome.Written, 4);
    const UndoReport undone = UndoRun(NewestJournal(Job.JournalFolder));
    qputenv("XDG_DATA_HOME", oldDataHome);
    QVERIFY2(undone.Complete(), qPrintable(UndoReportLines(undone).join('\n')));
    QCOMPARE(undone.Count(UndoItem::What::Restored), 1);
    QCOMPARE(FilesBelow(Out), QStringList{"n1.jpg"});
    QCOMPARE(ReadAll(Out + QStringLiteral("n1.jpg")), QByteArray("someone's file"));
    QVERIFY(!QFileInfo::exists(Out + QStringLiteral("small")));
  }
};

QTEST_GUILESS_MAIN(TestExtraSizes)
#include "tst_ExtraSizes.moc"
