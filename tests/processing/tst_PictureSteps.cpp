/*
 * Tests the steps that read and prepare a working picture. Removing metadata is checked against a
 * separate sRGB conversion of the same picture. The shrink-on-load denominator is checked from
 * header facts alone. A reduced JPEG decode is then resized and compared with a whole decode
 * fitted to the same box. A small photo or an unreadable file goes through the whole-decode path
 * instead.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "common/TestSupport.h"
#include "imaging/ColorConversion.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "imaging/ResampleKernels.h"
#include "processing/work/PictureSteps.h"
#include "transforms/ResizeGeometry.h"

namespace {

// The base job fills inside a 640x480 box with Lanczos3, with DPI change and watermark off; each
// denominator row changes at most one field on top of it.
JobSettings FitJob() {
  JobSettings job = JobSettings::Defaults(QStringLiteral("/app/"));
  job.SetOn(JobField::ResizeChecked, true);
  job.SetInt(JobField::RsMode, ResizeMode::Fill);
  job.SetInt(JobField::RsType, ResizeType::InsideBoxKeepAspect);
  job.SetInt(JobField::RsWidth, 640);
  job.SetInt(JobField::RsHeight, 480);
  job.SetInt(JobField::Filter, ResampleFilter::Lanczos3);
  job.SetOn(JobField::ChangeDPI, false);
  job.SetOn(JobField::WatermarkChecked, false);
  return job;
}

}  // namespace

// Shrink-on-load: a JPEG that the resize will reduce is decoded reduced, and the result has the
// size and (nearly) the pixels of a whole decode.
class TestPictureSteps : public QObject {
  Q_OBJECT

 private slots:
  // Removing the metadata removes the colour profile too; the pixels are brought to sRGB first
  // (Adobe RGB here), so the colours stay what they were.
  void RemovingMetadataKeepsColours() {
    Picture picture;
    picture.Image = MakeTestPicture(40, 30);
    // The profile is read from a system file, so the non-empty check below makes a missing file
    // fail the test instead of comparing nothing.
    picture.Params.IccProfile = ReadAll(QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc"));
    picture.Params.Exif = QByteArray("MM\0*\0\0\0\x08\0\0", 10);
    QVERIFY(!picture.Params.IccProfile.isEmpty());
    // The copy is converted on its own, so the step's pixels must match it exactly; the last check
    // proves the conversion really changed them.
    Picture expected = picture;
    ConvertPictureToSrgb(expected);
    JobSettings job = JobSettings::Defaults(QStringLiteral("/app/"));
    job.SetOn(JobField::RemoveExif, true);
    PrepareWorkingPicture(picture, job, QString());
    QVERIFY(picture.Params.IccProfile.isEmpty());
    QVERIFY(picture.Params.Exif.isEmpty());
    QCOMPARE(MaxChannelDifference(picture.Image, expected.Image), 0);
    QVERIFY(MaxChannelDifference(picture.Image, MakeTestPicture(40, 30)) > 0);
  }

  void ShrinkOnLoadDenominator_data() {
    QTest::addColumn<int>("fileType");
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QString>("change");  // one settings key=value on top of the fit job
    QTest::addColumn<int>("denominator");
    const int jpeg = PictureFileType::Jpeg;
    QTest::newRow("24 MP into 640x480") << jpeg << QSize(6000, 4000) << "" << 8;
    QTest::newRow("portrait: the box turns") << jpeg << QSize(4000, 6000) << "" << 8;
    // 2560x1600 by 4 gives 640x400, exactly the fit inside 640x480, while by 8 it would fall under
    // it.
    QTest::newRow("exactly 4 times the target") << jpeg << QSize(2560, 1600) << "" << 4;
    QTest::newRow("one pixel more rounds up") << jpeg << QSize(2561, 1601) << "" << 4;
    // By 8 the width rounds up only to 639, one short of 640, so 4 is the largest reduction that
    // still reaches the fit.
    QTest::newRow("just short of 8 times: 639 < 640") << jpeg << QSize(5111, 3199) << "" << 4;
    QTest::newRow("less than twice the target") << jpeg << QSize(1000, 700) << "" << 1;
    QTest::newRow("both sides of the box (type 0)") << jpeg << QSize(6000, 4000) << "RsType=0" << 8;
    // With type 0 both sides must reach the box: 1900 by 4 gives 475, under 480, so only a
    // reduction by 2 is allowed.
    QTest::newRow("type 0 needs the taller side") << jpeg << QSize(6000, 1900) << "RsType=0" << 2;
    QTest::newRow("enlarging") << jpeg << QSize(600, 400) << "" << 1;
    // From here on, every row is a case that is read whole, down to a header whose size could not
    // be read (0x0).
    QTest::newRow("PNG is read whole") << int(PictureFileType::Png) << QSize(6000, 4000) << "" << 1;
    QTest::newRow("no resize") << jpeg << QSize(6000, 4000) << "ResizeChecked=0" << 1;
    QTest::newRow("cut") << jpeg << QSize(6000, 4000) << "RsMode=0" << 1;
    QTest::newRow("DPI change first") << jpeg << QSize(6000, 4000) << "ChangeDPI=1" << 1;
    QTest::newRow("unreadable header") << jpeg << QSize(0, 0) << "" << 1;
  }
  void ShrinkOnLoadDenominator() {
    QFETCH(int, fileType);
    QFETCH(QSize, stored);
    QFETCH(QString, change);
    JobSettings job = FitJob();
    if (!change.isEmpty()) {
      const QStringList kv = change.split(QLatin1Char('='));
      // The change text names a field and value as settings text would, so the field is set
      // through the same parsing.
      QVERIFY(job.SetFromSettingsText(FindField(kv[0])->Id, kv[1]));
    }
    HeaderFacts facts;
    facts.FileType = fileType;
    facts.Width = stored.width();
    facts.Height = stored.height();
    QTEST(::ShrinkOnLoadDenominator(facts, job), "denominator");
  }

  // Sizes whose reductions round up on one side or both; a 4:2:0 photo.
  void ReducedDecodeGivesTheWholeDecodesSize_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<QSize>("decoded");
    // A reduced side rounds up: 2001 / 2 = 1000.5 gives 1001, and 1251 / 2 gives 626.
    QTest::newRow("by 2, odd sizes") << QSize(2001, 1251) << QSize(1001, 626);
    QTest::newRow("by 4, odd sizes") << QSize(2563, 1603) << QSize(641, 401);
    QTest::newRow("by 8, portrait") << QSize(3203, 5123) << QSize(401, 641);
  }
  void ReducedDecodeGivesTheWholeDecodesSize() {
    QFETCH(QSize, stored);
    QFETCH(QSize, decoded);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    // A real photo enlarged by Pillow, so that the JPEG is an ordinary camera-like file.
    const ProcessResult made = RunPython(
        QStringLiteral("import sys\nfrom PIL import Image\n"
                       "Image.open(sys.argv[1]).resize((int(sys.argv[3]), int(sys.argv[4])), "
                       "Image.BICUBIC).save(sys.argv[2], quality=90)\n"),
        {ExamplePhoto(QStringLiteral("LadyBird.jpg")), path, QString::number(stored.width()),
         QString::number(stored.height())});
    // A failing script fails the test with its error output as the message.
    QVERIFY2(made.ExitCode == 0, made.Err.constData());

    const JobSettings job = FitJob();
    QSize sizeAsStored;
    // When the decode is reduced, the file's stored size is handed back here, and the decoded size
    // is checked against the rounded-up one.
    Picture reduced = ReadWorkingPicture(path, job, &sizeAsStored);
    QCOMPARE(reduced.Image.size(), decoded);
    QCOMPARE(sizeAsStored, stored);
    // The stored size goes to the resize, so the fill is computed from the file's geometry rather
    // than the reduced one; messages are ignored.
    ResizeAndWatermark(
        reduced, job, path, [](const QString&, bool) {}, ResizeInputs{sizeAsStored});

    Picture whole = ReadPicture(path);
    QVERIFY(FillToSize(whole, 640, 480, 3, ResampleFilter::Lanczos3));
    // The reduced path must land on the same size that FillSize gives for the stored size, and on
    // the whole decode's size.
    QCOMPARE(reduced.Image.size(), FillSize(stored.width(), stored.height(), 640, 480, 3));
    QCOMPARE(reduced.Image.size(), whole.Image.size());
    // The DCT's own reduction is a box average, Lanczos3 a sharper one: close, not equal.
    const double mean = MeanChannelDifference(reduced.Image, whole.Image);
    QVERIFY2(mean < 2.0, qPrintable(QString::number(mean)));
  }

  void WholeDecodeWhenNothingIsReduced() {
    const QString path = ExamplePhoto(QStringLiteral("Storm.jpg"));
    // It starts as 1x1, so an invalid size afterwards shows that the call reset it for a whole
    // decode.
    QSize sizeAsStored(1, 1);
    const Picture picture = ReadWorkingPicture(path, FitJob(), &sizeAsStored);
    // At 800 pixels wide, halving would give 400, under 640, so nothing is reduced.
    QCOMPARE(picture.Image.size(), QSize(800, 533));
    QVERIFY(!sizeAsStored.isValid());
    // A text file is not a picture, and the read throws PictureError.
    QVERIFY_THROWS_EXCEPTION(
        PictureError,
        ReadWorkingPicture(SourceDir() + QStringLiteral("/README.md"), FitJob(), &sizeAsStored));
  }
};

QTEST_GUILESS_MAIN(TestPictureSteps)
#include "tst_PictureSteps.moc"
