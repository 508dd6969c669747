/*
 * Tests of what the batch run writes for each picture: the output name and extension case, the
 * counter, the naming computed ahead of the run, the modification time, and image and text
 * watermarks. Each test lists pictures in Job.Paths, sets options on Host.Job, calls RunBatch,
 * then checks the files under Out together with what Host recorded: Details lines, per-picture
 * Results and the counter left in the job. init runs ResetRun before every test, so no test sees
 * files or options left by another.
 */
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

// What the batch run writes for each picture: its name (counter, extension and its case,
// the naming a check computes ahead), the type kept as it is, the source's time, and the
// image and text watermarks stamped on it.
class TestRunNamesAndMarks : public QObject, RunFixture {
  Q_OBJECT

 private slots:
  // Every test uses JPEG example photos, so the whole class is skipped when the macro's check
  // fails.
  void initTestCase() { SKIP_WITHOUT_JPEG(); }
  void init() { QVERIFY(ResetRun()); }

  void CounterAdvancesPerRenamedPicture_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // PutTree lists three pictures, so the counter moves 7, 8, 9 and is left at 10 after the run.
    QTest::newRow("from 7") << 7 << 10;
    // 99998 plus three pictures would pass 99999; the counter is expected to stop at 99999.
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
    // The run writes the advanced counter back into the job's StartNo field, which is compared
    // with the "end" column.
    QTEST(Host.Job.Int(JobField::StartNo), "end");
  }

  void ExtensionAndItsCase_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("changeCase");
    QTest::addColumn<QString>("expected");
    // The source is named G.JPG, so an unchanged case keeps its upper-case extension when the type
    // stays JPEG.
    QTest::newRow("same type keeps .JPG")
        << int(OutputFormat::Jpg) << int(ChangeCase::Unchanged) << "G.JPG";
    QTest::newRow("same type lower")
        << int(OutputFormat::Jpg) << int(ChangeCase::LowerExtension) << "G.jpg";
    QTest::newRow("png upper") << int(OutputFormat::Png) << int(ChangeCase::UpperExtension)
                               << "G.PNG";
    QTest::newRow("png unchanged")
        << int(OutputFormat::Png) << int(ChangeCase::Unchanged) << "G.png";
    // With no case chosen, a BMP output gets a lower-case extension.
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
    // Exactly one file is expected in Out, so the test also fails if a second name were written.
    QCOMPARE(QDir(Out).entryList(QDir::Files), QStringList{expected});
  }

  // The naming that a check before the run calls: for each picture, OutputPathFor with the
  // running number of its position gives the path the run then writes, and computing it
  // makes no folder.
  void NamingAheadIsTheRunsNaming_data() {
    QTest::addColumn<QStringList>("overrides");
    QTest::newRow("names kept") << QStringList{};
    // The mask combines the file name, its extension and a three-digit counter starting at 7.
    QTest::newRow("renamed with the counter and macros")
        << QStringList{"RenameChecked=1", "RnMask={filename}_{ext}_###", "StartNo=7"};
    QTest::newRow("lower case") << QStringList{"ChangeCase=1"};
    // One row for each output format from Bmp up to Count, each renamed with the counter and given
    // the upper-case setting.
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
    // Each override has the form Field=value; it is split at its first '=' and set through the
    // settings-text path, as a saved job would be.
    for (const QString& o : overrides) {
      const int eq = o.indexOf(QLatin1Char('='));
      QVERIFY(Host.Job.SetFromSettingsText(FindField(o.left(eq))->Id, o.mid(eq + 1)));
    }

    QStringList ahead;
    // The path is computed before the run with StartNo + i as the number of position i, and with
    // the type read from the file's header, so chart.jpg counts as a PNG.
    for (int i = 0; i < Job.Paths.size(); ++i)
      ahead << OutputPathFor(Host.Job, Job.SourceFolder, Job.Paths[i],
                             ReadHeaderFacts(Job.Paths[i]).FileType,
                             Host.Job.Int(JobField::StartNo) + i);
    // Computing names ahead must not create any folder or file in Out.
    QCOMPARE(QDir(Out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    QCOMPARE(RunBatch(Host, Job).Written, int(Job.Paths.size()));
    QStringList written;
    // Results follow Job.Paths order, so the written paths can be compared position by position
    // with those computed ahead.
    for (const PictureResult& result : Host.Results) written << result.Output;
    QCOMPARE(written, ahead);
    for (const QString& path : ahead) QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
  }

  void SameTypeWithKeepQualityConvertsNothing() {
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    Host.Job.SetOn(JobField::KeepQuality, true);
    Host.Job.SetInt(JobField::JPEGQuality, kNoChoice);  // would fail if the options were applied
    RunBatch(Host, Job);
    // Without the colour conversion line, the invalid JPEG quality was never applied, which is why
    // the run does not fail.
    QVERIFY(!Host.Details.contains(QStringLiteral("Converting colors ...")));
    QVERIFY(QFileInfo(Out + QStringLiteral("a.jpg")).isFile());
  }

  void KeepDateTimeCopiesTheSourceTime() {
    const QString source = Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"));
    {
      QFile f(source);
      // setFileTime needs an open file; Append opens it without changing its contents.
      QVERIFY(f.open(QIODevice::Append));
      QVERIFY(f.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(14, 3, 27)),
                            QFileDevice::FileModificationTime));
    }
    Job.Paths = {source};
    RunBatch(Host, Job);
    // The expected time, 14:03:26, is one second before the source's 14:03:27.
    QCOMPARE(QFileInfo(Out + QStringLiteral("a.jpg")).lastModified(),
             QDateTime(QDate(2020, 1, 2), QTime(14, 3, 26)));
  }

  // The image logo is stamped with the job's own position and opacity.
  void ImageLogoIsStampedWithTheJobsOptions() {
    Picture logo;
    // A 24 x 24 pure red logo, so its pixels can be counted exactly in the output.
    logo.Image = QImage(24, 24, QImage::Format_BGR888);
    logo.Image.fill(QColor(255, 0, 0));
    const QString logoPath = Dir->path() + QStringLiteral("/logo.png");
    WritePicture(logo, logoPath);
    Job.Paths = {Put(QStringLiteral("Garden.jpg"), QStringLiteral("a.jpg"))};
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    Host.Job.SetText(JobField::WmImage, logoPath);
    // Full opacity keeps each logo pixel pure red in the PNG output.
    Host.Job.SetInt(JobField::WmTrans, 100);
    Host.Job.SetInt(JobField::WmPosit, WatermarkPosition::TopLeft);
    RunBatch(Host, Job);
    QVERIFY(Host.Details.contains(QStringLiteral("add watermark to output file ...")));
    QVERIFY(Host.Details.contains(QStringLiteral("watermark adding sucessfully ...")));
    const QImage out = ReadPicture(Out + QStringLiteral("a.png")).Image;
    const QImage source = ReadPicture(Job.Paths[0]).Image;
    int red = 0;
    // Only the top-left quarter is scanned; a count of exactly 24 * 24 shows the logo sits there
    // at its own size and no source pixel in that quarter is pure red.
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
    // The file exists but is not a picture, which differs from the missing file checked further
    // down.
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
    // The reason line names the logo file in the platform's native separators.
    QVERIFY(Host.Details[line + 1].contains(QDir::toNativeSeparators(logoPath)));
    QVERIFY(!Host.Details.contains(QStringLiteral("watermark adding sucessfully ...")));
    QCOMPARE(Host.Results[0].What, PictureResult::Outcome::Failed);
    QCOMPARE(Host.Results[0].Reason, Host.Details[line + 1]);
    // Neither picture is written, so Out holds no file at all.
    QVERIFY(QDir(Out).entryList(QDir::Files).isEmpty());

    // A fresh host clears the recorded events and the job's options, so the output folder, resize
    // and watermark options are set again.
    Host = RecordingHost();
    Host.Job.SetText(JobField::OutputFolder, Out);
    Host.Job.SetOn(JobField::ResizeChecked, false);
    Host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    Host.Job.SetOn(JobField::WatermarkChecked, true);
    Host.Job.SetInt(JobField::WmType, WatermarkType::ImageLogo);
    Host.Job.SetText(JobField::WmImage, Dir->path() + QStringLiteral("/no-such-logo.png"));
    // With the logo file missing, both pictures are still written.
    QCOMPARE(RunBatch(Host, Job).Written, 2);
  }

  // A relative size that leaves the mark too small for a picture draws nothing there and says
  // so; the picture is written.
  void WatermarkTooSmallForThePictureSaysSo_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("line");
    // The text row expects the line about a text under 6 pixels high.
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
    // A 200 x 20 logo, ten times wider than high, so scaling it down quickly leaves it too thin to
    // draw.
    logo.Image = QImage(200, 20, QImage::Format_BGR888);
    logo.Image.fill(Qt::red);
    const QString logoPath = Dir->path() + QStringLiteral("/logo.png");
    WritePicture(logo, logoPath);
    Picture small;
    // A 160 x 120 picture, small enough that a relative size of 3 gives marks below the minimum
    // heights.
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
    // The written picture equals the source pixel for pixel, so nothing was drawn on it.
    QCOMPARE(ReadPicture(Out + QStringLiteral("small.png")).Image, small.Image);
  }
};

QTEST_GUILESS_MAIN(TestRunNamesAndMarks)
#include "tst_RunNamesAndMarks.moc"
