// The JPEG XL writer (libjxl) against djxl's decoding: lossless and lossy pixels, alpha, grey,
// the colour profile and the metadata boxes; and the reversible recompression of a JPEG, which
// djxl turns back into the very JPEG file.
#include <QTemporaryDir>
#include <QtTest>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"
#include "imaging/codecs/JxlWrite.h"

namespace {

// Gives djxl's decoding of a file the writer made. A null picture with error set means djxl could
// not read it.
Picture DecodeJxl(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("djxl"), {QStringLiteral("{in}"), QStringLiteral("{out}")},
                        path, error);
}

// This is the writer under test. The picture's JxlLossless, JxlQuality and JxlEffort parameters
// steer it.
QByteArray Encoded(const Picture& picture) { return EncodePicture(picture, QStringLiteral("jxl")); }

}  // namespace

// Every file lives in the temporary folder, which QTemporaryDir removes when the test object goes.
class TestJxlWrite : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;

  // An empty path means the bytes could not be written, and callers check for that.
  QString Saved(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.filePath(name);
    return WriteFile(path, bytes) ? path : QString();
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // cjxl's mapping of its -q to the distance.
  void MapsQualityAsCjxl() {
    // Quality 100 maps to distance 0, which is lossless. The checked values fit 0.1 + 0.09 × (100
    // − q) from 30 up: 90 gives 1.0 and 30 gives 6.4. For 10 the expected value is the sum of
    // three terms, 53/30 − 11.5 + 25, which is about 15.27. The looser tolerance covers that
    // larger sum.
    QCOMPARE(JxlDistanceOfQuality(100), 0.0f);
    QCOMPARE(JxlDistanceOfQuality(90), 1.0f);
    QVERIFY(qAbs(JxlDistanceOfQuality(30) - 6.4f) < 1e-5f);
    QVERIFY(qAbs(JxlDistanceOfQuality(10) - (53.0f / 30 - 11.5f + 25)) < 1e-4f);
  }

  void WritesWhatDjxlDecodes_data() {
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("grey");
    QTest::newRow("lossless") << true << 90 << false << false;
    // JxlLossless is false in this row, so only the quality of 100 can make the exact comparison
    // below pass.
    QTest::newRow("quality 100 is lossless") << false << 100 << false << false;
    QTest::newRow("lossless alpha") << true << 90 << true << false;
    QTest::newRow("lossless grey") << true << 90 << false << true;
    QTest::newRow("lossy 90") << false << 90 << false << false;
    QTest::newRow("lossy 50 alpha") << false << 50 << true << false;
  }
  void WritesWhatDjxlDecodes() {
    QFETCH(bool, lossless);
    QFETCH(int, quality);
    QFETCH(bool, alpha);
    QFETCH(bool, grey);
    Picture picture = PictureWithAlpha(67, 41, alpha);
    if (grey) {
      // Going through Grayscale8 and back gives three equal channels, so one sample per pixel can
      // hold the picture exactly. Setting SamplesPerPixel to 1 asks the writer for a grey file.
      picture.Image = picture.Image.convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_BGR888);
      picture.Params.SamplesPerPixel = 1;
    }
    picture.Params.JxlLossless = lossless;
    picture.Params.JxlQuality = quality;
    // Effort 3 matches the -e 3 given to cjxl below, so both encoders work at the same effort.
    picture.Params.JxlEffort = 3;
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString path = Saved(tag + QStringLiteral(".jxl"), Encoded(picture));
    QVERIFY(!path.isEmpty());
    QString error;
    const Picture decoded = DecodeJxl(path, &error);
    QVERIFY2(!decoded.IsNull(), qPrintable(error));
    QCOMPARE(decoded.Image.size(), picture.Image.size());
    QCOMPARE(decoded.HasAlpha(), alpha);
    const HeaderFacts facts = ReadHeaderFacts(path);
    // The sample count is colour or grey plus alpha. A colour picture with alpha has 4 samples,
    // and a grey one without alpha has 1.
    QCOMPARE(facts.SamplesPerPixel, (grey ? 1 : 3) + (alpha ? 1 : 0));
    if (lossless || quality == 100) {
      QCOMPARE(MaxChannelDifference(decoded.Image, picture.Image), 0);
      QCOMPARE(MaxAlphaDifference(decoded, picture), 0);
    } else {
      // cjxl at the same quality and effort makes as good a picture in as many bytes.
      const QString png = Dir.filePath(tag + QStringLiteral(".png"));
      // cjxl reads the same pixels from a PNG, because the writer's input is in memory.
      WritePicture(picture, png);
      const QString theirs =
          EncodeWithTool(QStringLiteral("cjxl"),
                         {QStringLiteral("{in}"), QStringLiteral("{out}"), QStringLiteral("-q"),
                          QString::number(quality), QStringLiteral("-e"), QStringLiteral("3")},
                         png, Dir.filePath(tag + QStringLiteral("-cjxl.jxl")));
      QVERIFY(!theirs.isEmpty());
      const Picture reference = DecodeJxl(theirs, &error);
      QVERIFY2(!reference.IsNull(), qPrintable(error));
      const double ours = Psnr(picture.Image, decoded.Image);
      const double cjxl = Psnr(picture.Image, reference.Image);
      // Our picture may be at most 0.3 dB worse than cjxl's. Our file may be less than 5% larger:
      // 10,400 bytes against 10,000 passes, and 10,500 fails.
      QVERIFY2(ours > cjxl - 0.3,
               qPrintable(QStringLiteral("%1 dB, cjxl %2 dB").arg(ours).arg(cjxl)));
      const double bytes = double(QFileInfo(path).size()) / double(QFileInfo(theirs).size());
      QVERIFY2(bytes < 1.05, qPrintable(QString::number(bytes)));
    }
    // Our own reader agrees with djxl.
    QVERIFY(MaxChannelDifference(ReadPicture(path).Image, decoded.Image) <= 1);
  }

  // The colour profile goes with the pixels; EXIF (marked upright) and XMP go into boxes.
  void KeepsProfileAndMetadata() {
    Picture picture = PictureWithAlpha(32, 24, false);
    picture.Params.IccProfile = DisplayP3Profile();
    const QString exifPath = Dir.filePath(QStringLiteral("six.exif"));
    QCOMPARE(MakeSource({QStringLiteral("exif"), exifPath, QStringLiteral("6")}), QString());
    picture.Params.Exif = ReadAll(exifPath);
    // The source's orientation is 6, so the upright EXIF read back at the end shows the writer
    // changed it.
    QCOMPARE(ExifOrientation(picture.Params.Exif), 6);
    picture.Params.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><quill/></x:xmpmeta>";
    picture.Params.JxlLossless = true;
    const Picture back = ReadPictureFromMemory(View(Encoded(picture)));
    QCOMPARE(back.Image.size(), picture.Image.size());
    QVERIFY(!back.Params.IccProfile.isEmpty());
    QCOMPARE(ExifOrientation(back.Params.Exif), kUpright);
    QVERIFY(back.Params.Exif.contains("QuillCam"));
    // The XMP must come back byte for byte.
    QCOMPARE(back.Params.Xmp, picture.Params.Xmp);
  }

  // A JPEG recompressed: djxl gives back the JPEG bit for bit, and the file is smaller.
  void RecompressesJpegReversibly_data() {
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"baseline", "444", "grey", "progressive", "restart", "optimized"})
      QTest::newRow(kind) << kind;
  }
  void RecompressesJpegReversibly() {
    QFETCH(QString, kind);
    const QString jpeg = Dir.filePath(kind + QStringLiteral(".jpg"));
    const ProcessResult made =
        RunProgram(SystemPython(), {FixturePath(QStringLiteral("make_jpeg_kinds.py")), kind, jpeg,
                                    QStringLiteral("160"), QStringLiteral("120")});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    const QByteArray original = ReadAll(jpeg);
    // The JPEG is recompressed directly, without decoding it to pixels.
    const QByteArray jxl = JxlFromJpeg(original, 7);
    QVERIFY(jxl.size() < original.size());
    const QString path = Saved(kind + QStringLiteral(".jxl"), jxl);
    const QString back = Dir.filePath(kind + QStringLiteral("-back.jpg"));
    // Given a .jpg output, djxl rebuilds the JPEG from the data stored with the recompression.
    QCOMPARE(RunTool(QStringLiteral("djxl"), {path, back}), QString());
    QCOMPARE(ReadAll(back), original);
    // Decoded as pixels, it is the JPEG's picture (libjxl's decoder rounds a little differently
    // from libjpeg's).
    const double psnr = Psnr(ReadPicture(jpeg).Image, ReadPicture(path).Image);
    // A threshold of 40 dB allows for the rounding difference but still catches a wrong picture.
    QVERIFY2(psnr > 40, qPrintable(QString::number(psnr)));
  }

  // What JPEG XL cannot hold as it is: the error says so, and nothing is written.
  void RefusesJpegItCannotHold_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("arithmetic coding") << "arithmetic";
    QTest::newRow("cmyk") << "cmyk";
  }
  void RefusesJpegItCannotHold() {
    QFETCH(QString, kind);
    const QString jpeg = Dir.filePath(kind + QStringLiteral("-refused.jpg"));
    const ProcessResult made =
        RunProgram(SystemPython(), {FixturePath(QStringLiteral("make_jpeg_kinds.py")), kind, jpeg,
                                    QStringLiteral("40"), QStringLiteral("30")});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    // The call must throw PictureError and print nothing to stderr, so the refusal is reported
    // only through the exception.
    const QByteArray printed =
        StderrOf([&] { QVERIFY_THROWS_EXCEPTION(PictureError, JxlFromJpeg(ReadAll(jpeg), 7)); });
    QVERIFY2(printed.isEmpty(), printed.constData());
  }
};

// A core application is enough, since QImage needs no display.
QTEST_GUILESS_MAIN(TestJxlWrite)
#include "tst_JxlWrite.moc"
