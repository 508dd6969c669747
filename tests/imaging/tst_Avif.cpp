// The AVIF writer (libavif) against avifdec's decoding and avifenc's files at the same
// settings: quality and speed, alpha, the finest quality, metadata, and reading back.
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/Orientation.h"
#include "imaging/PictureIO.h"

namespace {

Picture DecodeAvif(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("avifdec"),
                        {QStringLiteral("{in}"), QStringLiteral("{out}")}, path, error);
}

// The quantizer of a quality, as the writer maps it (and as later avifenc versions do), and the
// chroma it keeps.
int Quantizer(int quality) { return ((100 - quality) * 63 + 50) / 100; }
QString Chroma(int quality) {
  return quality >= 90 ? QStringLiteral("444") : QStringLiteral("420");
}

}  // namespace

class TestAvif : public QObject, FixtureFolder {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // Decoded by avifdec, our file is within meanTolerance levels of our picture on average and no
  // further from it than avifenc's file at the same quantizer, speed and chroma (a tenth spare).
  void WritesWhatAvifdecReads_data() {
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<double>("meanTolerance");
    QTest::newRow("quality 60 speed 8") << 60 << 8 << false << 5.0;
    QTest::newRow("quality 90 speed 10") << 90 << 10 << false << 3.0;
    QTest::newRow("quality 30 speed 6") << 30 << 6 << false << 9.0;
    QTest::newRow("quality 60 alpha") << 60 << 9 << true << 5.0;
  }

  void WritesWhatAvifdecReads() {
    QFETCH(int, quality);
    QFETCH(int, speed);
    QFETCH(bool, alpha);
    QFETCH(double, meanTolerance);
    Picture picture = PictureWithAlpha(96, 64, alpha);
    picture.Params.AvifQuality = quality;
    picture.Params.AvifSpeed = speed;
    const QString path =
        PathOf(QStringLiteral("q%1s%2a%3.avif").arg(quality).arg(speed).arg(alpha));
    WritePicture(picture, path);

    QString error;
    const Picture decoded = DecodeAvif(path, &error);
    QVERIFY2(!decoded.IsNull(), qPrintable(error));
    QCOMPARE(decoded.Image.size(), picture.Image.size());
    const double mean = MeanChannelDifference(decoded.Image, picture.Image);
    QVERIFY2(mean <= meanTolerance, qPrintable(QString::number(mean)));
    QCOMPARE(decoded.HasAlpha(), alpha);
    if (alpha) QCOMPARE(MaxAlphaDifference(decoded, picture), 0);  // alpha is kept whole

    const QString png = path + QStringLiteral(".png");
    WritePicture(picture, png);
    const QString reference = path + QStringLiteral(".avifenc.avif");
    const QString q = QString::number(Quantizer(quality));
    QCOMPARE(
        RunTool(QStringLiteral("avifenc"), {QStringLiteral("-s"), QString::number(speed),
                                            QStringLiteral("--min"), q, QStringLiteral("--max"), q,
                                            QStringLiteral("-y"), Chroma(quality), png, reference}),
        QString());
    const double theirs = MeanChannelDifference(DecodeAvif(reference, &error).Image, picture.Image);
    QVERIFY2(mean <= theirs * 1.1 + 0.1,
             qPrintable(QStringLiteral("%1 against %2").arg(mean).arg(theirs)));

    // Our reader gives the same picture as avifdec, within its rounding.
    const Picture back = ReadPicture(path);
    QVERIFY(MaxChannelDifference(back.Image, decoded.Image) <= 2);
    QCOMPARE(back.HasAlpha(), alpha);
  }

  // Quality 100 keeps every colour sample at the finest quantizer: only YUV rounding is left.
  void FinestQualityKeepsColourDetail() {
    Picture picture = PictureWithAlpha(48, 32, false);
    picture.Params.AvifQuality = 100;
    picture.Params.AvifSpeed = 10;
    const QString path = PathOf(QStringLiteral("finest.avif"));
    WritePicture(picture, path);
    QString error;
    const Picture decoded = DecodeAvif(path, &error);
    QVERIFY2(!decoded.IsNull(), qPrintable(error));
    QVERIFY2(MaxChannelDifference(decoded.Image, picture.Image) <= 3,
             qPrintable(QString::number(MaxChannelDifference(decoded.Image, picture.Image))));
  }

  // The ICC profile, EXIF (marked upright, so no rotation box either) and XMP, as exiftool
  // reads them.
  void WritesMetadata() {
    Picture picture = PictureWithAlpha(20, 10, false);
    picture.Params.AvifSpeed = 10;
    picture.Params.IccProfile = ReadAll(QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc"));
    QVERIFY(!picture.Params.IccProfile.isEmpty());
    const QString exif = PathOf(QStringLiteral("meta.exif"));
    QCOMPARE(MakeSource({QStringLiteral("exif"), exif, QStringLiteral("6")}), QString());
    picture.Params.Exif = ReadAll(exif);
    picture.Params.Xmp = QByteArray(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"quill/test\"/></rdf:RDF>"
        "</x:xmpmeta>");
    const QString path = PathOf(QStringLiteral("meta.avif"));
    WritePicture(picture, path);
    const ProcessResult r = RunProgram(
        QStringLiteral("exiftool"),
        {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-ProfileDescription"),
         QStringLiteral("-Make"), QStringLiteral("-Orientation"), QStringLiteral("-Format"), path});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(r.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"Artifex Software A98 ICC Profile", "QuillCam", "1", "quill/test"}));
    const Picture back = ReadPicture(path);
    QCOMPARE(back.Image.size(), QSize(20, 10));  // not turned
    QCOMPARE(back.Params.IccProfile, picture.Params.IccProfile);
    QCOMPARE(ExifOrientation(back.Params.Exif), kUpright);
    QVERIFY(back.Params.Xmp.contains("quill/test"));
  }

  // Palette and black-and-white pictures are written in colour.
  void WritesReducedPictures() {
    Picture picture;
    picture.Image = MakeIndexed(30, 20, 16);
    picture.Params.AvifQuality = 100;
    picture.Params.AvifSpeed = 10;
    const QByteArray bytes = EncodePicture(picture, QStringLiteral("avif"));
    const Picture back = ReadPictureFromMemory(View(bytes), QStringLiteral("avif"));
    QVERIFY(MaxChannelDifference(back.Image,
                                 picture.Image.convertToFormat(QImage::Format_BGR888)) <= 3);
  }
};

QTEST_GUILESS_MAIN(TestAvif)
#include "tst_Avif.moc"
