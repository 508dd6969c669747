// The WebP reader and writer (libwebp) against cwebp, img2webp and webpmux, and dwebp's
// decoding: lossy, lossless and alpha pictures, the first frame of an animation, EXIF
// orientation, metadata chunks both ways, files cut short, and hostile files.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

#include "common/FixtureFolder.h"
#include "common/FormatTools.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

Picture DecodeWebp(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("dwebp"),
                        {QStringLiteral("-quiet"), QStringLiteral("{in}"), QStringLiteral("-o"),
                         QStringLiteral("{out}")},
                        path, error);
}

}  // namespace

class TestWebp : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  QString Cwebp(const QStringList& args, const QString& source, const QString& name) {
    return Encode(QStringLiteral("cwebp"),
                  QStringList{"-quiet"} + args + QStringList{"{in}", "-o", "{out}"}, source, name);
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  void ReadsWhatCwebpWrites_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("lossy") << QStringList{"-q", "80"} << 64 << 48 << false << false;
    QTest::newRow("lossy odd size") << QStringList{"-q", "50"} << 33 << 17 << false << false;
    QTest::newRow("lossy alpha") << QStringList{"-q", "80"} << 40 << 24 << true << false;
    QTest::newRow("lossless") << QStringList{"-lossless"} << 41 << 23 << false << true;
    // -exact: the colour under transparent pixels is kept too.
    QTest::newRow("lossless alpha")
        << QStringList{"-lossless", "-exact"} << 40 << 24 << true << true;
    QTest::newRow("one pixel") << QStringList{"-q", "90"} << 1 << 1 << false << false;
  }

  void ReadsWhatCwebpWrites() {
    QFETCH(QStringList, args);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, alpha);
    QFETCH(bool, lossless);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString source = Source(tag + QStringLiteral(".png"), width, height,
                                  alpha ? QStringList{QStringLiteral("alpha")} : QStringList{});
    QVERIFY(!source.isEmpty());
    const QString path = Cwebp(args, source, tag + QStringLiteral(".webp"));
    QVERIFY(!path.isEmpty());

    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(facts.FileType, int(PictureFileType::WebP));
    QCOMPARE(QSize(facts.Width, facts.Height), QSize(width, height));
    QCOMPARE(facts.BitsPerSample, 8);
    QCOMPARE(facts.SamplesPerPixel, alpha ? 4 : 3);

    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), QSize(width, height));
    QCOMPARE(picture.HasAlpha(), alpha);
    QCOMPARE(picture.Params.WebpLossless, lossless);
    QVERIFY(picture.Params.Damage.isEmpty());
    QString error;
    const Picture expected = DecodeWebp(path, &error);
    QVERIFY2(!expected.IsNull(), qPrintable(error));
    QCOMPARE(MaxChannelDifference(picture.Image, expected.Image), 0);
    QCOMPARE(MaxAlphaDifference(picture, expected), 0);
    if (lossless) {
      const Picture original = ReadPicture(source);
      QCOMPARE(MaxChannelDifference(picture.Image, original.Image), 0);
      QCOMPARE(MaxAlphaDifference(picture, original), 0);
    }
  }

  // An animation gives its first frame as shown: drawn on the canvas, transparent around it.
  void ReadsTheFirstFrameOfAnAnimation() {
    const QString first = Source(QStringLiteral("f1.png"), 30, 20);
    const QString second = Source(QStringLiteral("f2.png"), 30, 20, {QStringLiteral("alpha")});
    QVERIFY(!first.isEmpty() && !second.isEmpty());
    const QString path = PathOf(QStringLiteral("anim.webp"));
    QCOMPARE(RunTool(QStringLiteral("img2webp"),
                     {QStringLiteral("-lossless"), first, second, QStringLiteral("-o"), path}),
             QString());
    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(QSize(facts.Width, facts.Height), QSize(30, 20));
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), QSize(30, 20));
    QVERIFY(!picture.HasAlpha());  // the first frame covers the canvas, opaque
    QCOMPARE(MaxChannelDifference(picture.Image, ReadPicture(first).Image), 0);
  }

  // The EXIF chunk's orientation is applied as for JPEG, and the EXIF made to say upright.
  void AppliesExifOrientation() {
    const QString exif = PathOf(QStringLiteral("six.exif"));
    QCOMPARE(MakeSource({QStringLiteral("exif"), exif, QStringLiteral("6")}), QString());
    const QString source = Source(QStringLiteral("turn.png"), 30, 20);
    const QString plain =
        Cwebp({QStringLiteral("-lossless")}, source, QStringLiteral("turn0.webp"));
    QVERIFY(!plain.isEmpty());
    const QString path = PathOf(QStringLiteral("turn6.webp"));
    QCOMPARE(RunTool(QStringLiteral("webpmux"), {QStringLiteral("-set"), QStringLiteral("exif"),
                                                 exif, plain, QStringLiteral("-o"), path}),
             QString());
    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(QSize(facts.Width, facts.Height), QSize(20, 30));
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), QSize(20, 30));
    const QImage expected = ReadPicture(source).Image.transformed(QTransform().rotate(90));
    QCOMPARE(MaxChannelDifference(picture.Image, expected), 0);
    QVERIFY(picture.Params.Exif.contains("QuillCam"));
    QCOMPARE(ExifOrientation(picture.Params.Exif), kUpright);
  }

  // A file cut short keeps the rows before the cut, says what is missing, and leaves the rest
  // black (transparent where there is alpha).
  void ReadsWhatACutFileHolds_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("alpha");
    QTest::newRow("lossy") << QStringList{"-q", "90"} << false;
    QTest::newRow("lossless alpha") << QStringList{"-lossless"} << true;
  }

  void ReadsWhatACutFileHolds() {
    QFETCH(QStringList, args);
    QFETCH(bool, alpha);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString source = Source(tag + QStringLiteral("-cut.png"), 120, 160,
                                  alpha ? QStringList{QStringLiteral("alpha")} : QStringList{});
    const QString path = Cwebp(args, source, tag + QStringLiteral("-whole.webp"));
    QVERIFY(!path.isEmpty());
    const QByteArray whole = ReadAll(path);
    const Picture full = ReadPicture(path);
    const QByteArray cut = whole.left(whole.size() * 2 / 3);
    const Picture picture = ReadPictureFromMemory(View(cut), QStringLiteral("webp"));
    QCOMPARE(picture.Image.size(), QSize(120, 160));
    QVERIFY2(picture.Params.Damage.startsWith(QLatin1String("the file ends early")),
             qPrintable(picture.Params.Damage));
    // Some rows at the top are whole, the bottom row is black.
    QCOMPARE(
        MaxChannelDifference(picture.Image.copy(0, 0, 120, 16), full.Image.copy(0, 0, 120, 16)), 0);
    QCOMPARE(picture.Image.pixelColor(60, 159), QColor(Qt::black));
    if (alpha) QCOMPARE(int(picture.Alpha.constScanLine(159)[0]), 0);
  }

  // A whole file with bytes overwritten in its picture data is damaged, not cut short, also
  // where libwebp asks for more data (a size in the data that now points past its end): what
  // it says (the damage of a picture read in part, or the reason it is refused) never speaks of
  // an early end. Copies with four bytes overwritten at places chosen by a fixed seed.
  void SaysDamagedNotCutShortForOverwrittenBytes_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lossy") << QStringList{"-q", "80"};
    QTest::newRow("lossless") << QStringList{"-lossless"};
  }

  void SaysDamagedNotCutShortForOverwrittenBytes() {
    QFETCH(QStringList, args);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString source = Source(tag + QStringLiteral("-overwritten.png"), 200, 150);
    const QString path = Cwebp(args, source, tag + QStringLiteral("-overwritten.webp"));
    QVERIFY(!path.isEmpty());
    const QByteArray whole = ReadAll(path);
    // The damage of a picture read in part, or the reason it is refused.
    const auto said = [](const QByteArray& bytes) {
      try {
        return ReadPictureFromMemory(View(bytes), QStringLiteral("webp")).Params.Damage;
      } catch (const PictureError& e) {
        return e.Text();
      }
    };
    std::mt19937 random(2110);
    int damaged = 0;
    for (int copy = 0; copy < 40; ++copy) {
      QByteArray bytes = whole;
      for (int i = 0; i < 4; ++i)
        bytes[qsizetype(40 + random() % std::uint32_t(bytes.size() - 40))] = char(random());
      const QString text = said(bytes);
      QVERIFY2(!text.contains(QLatin1String("ends early")), qPrintable(text));
      if (text.contains(QLatin1String("the data is damaged"))) ++damaged;
    }
    QVERIFY(damaged > 0);
    const QString cut = said(whole.left(whole.size() / 2));
    QVERIFY2(cut.contains(QLatin1String("the file ends early")), qPrintable(cut));
  }

  // Written files decode in dwebp to our picture: exactly when lossless; when lossy, within a
  // mean difference of meanTolerance levels and no further from it than cwebp's file of the
  // same picture at the same quality is (with a tenth to spare).
  void WritesWhatDwebpReads_data() {
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<double>("meanTolerance");
    QTest::newRow("quality 90") << 90 << false << false << 5.0;
    QTest::newRow("quality 50") << 50 << false << false << 7.0;
    QTest::newRow("quality 90 alpha") << 90 << false << true << 5.0;
    QTest::newRow("lossless") << 80 << true << false << 0.0;
    QTest::newRow("lossless alpha") << 80 << true << true << 0.0;
  }

  void WritesWhatDwebpReads() {
    QFETCH(int, quality);
    QFETCH(bool, lossless);
    QFETCH(bool, alpha);
    QFETCH(double, meanTolerance);
    Picture picture = PictureWithAlpha(96, 64, alpha);
    picture.Params.WebpQuality = quality;
    picture.Params.WebpLossless = lossless;
    const QString path =
        PathOf(QStringLiteral("out%1%2%3.webp").arg(quality).arg(lossless).arg(alpha));
    WritePicture(picture, path);
    QString error;
    const Picture decoded = DecodeWebp(path, &error);
    QVERIFY2(!decoded.IsNull(), qPrintable(error));
    const double mean = MeanChannelDifference(decoded.Image, picture.Image);
    QVERIFY2(mean <= meanTolerance, qPrintable(QString::number(mean)));
    if (lossless) {
      QCOMPARE(MaxChannelDifference(decoded.Image, picture.Image), 0);
    } else {
      const QString png = path + QStringLiteral(".png");
      WritePicture(picture, png);
      const QString reference = Cwebp({QStringLiteral("-q"), QString::number(quality)}, png,
                                      QFileInfo(path).fileName() + QStringLiteral(".cwebp.webp"));
      QVERIFY(!reference.isEmpty());
      const double theirs =
          MeanChannelDifference(DecodeWebp(reference, &error).Image, picture.Image);
      QVERIFY2(mean <= theirs * 1.1 + 0.1,
               qPrintable(QStringLiteral("%1 against %2").arg(mean).arg(theirs)));
    }
    QCOMPARE(decoded.HasAlpha(), alpha);
    if (alpha) QVERIFY(MaxAlphaDifference(decoded, picture) <= (lossless ? 0 : 2));
    // Our own reader says the same, and knows whether it is lossless.
    const Picture back = ReadPicture(path);
    QCOMPARE(MaxChannelDifference(back.Image, decoded.Image), 0);
    QCOMPARE(back.Params.WebpLossless, lossless);
    // A higher quality gives a larger file.
    if (!lossless && quality == 50) {
      Picture better = picture;
      better.Params.WebpQuality = 95;
      QVERIFY(EncodePicture(better, QStringLiteral("webp")).size() > QFileInfo(path).size());
    }
  }

  // ICC profile, EXIF (marked upright) and XMP go into their chunks, as exiftool reads them.
  void WritesMetadataChunks() {
    Picture picture = PictureWithAlpha(20, 10, false);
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
    const QString path = PathOf(QStringLiteral("meta.webp"));
    WritePicture(picture, path);
    const ProcessResult r = RunProgram(
        QStringLiteral("exiftool"),
        {QStringLiteral("-s3"), QStringLiteral("-n"), QStringLiteral("-ProfileDescription"),
         QStringLiteral("-Make"), QStringLiteral("-Orientation"), QStringLiteral("-Format"), path});
    QCOMPARE(r.ExitCode, 0);
    QCOMPARE(QString::fromUtf8(r.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"Artifex Software A98 ICC Profile", "QuillCam", "1", "quill/test"}));
    const Picture back = ReadPicture(path);
    QCOMPARE(back.Params.IccProfile, picture.Params.IccProfile);
    QVERIFY(back.Params.Xmp.contains("quill/test"));
  }

  void RefusesWhatWebpCannotHold() {
    Picture wide = SolidPicture(16384, 1, Qt::red);
    QVERIFY_THROWS_EXCEPTION(PictureError, EncodePicture(wide, QStringLiteral("webp")));
  }

  void RefusesHostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerMayRead");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("riff header only") << QByteArray("RIFF\x10\0\0\0WEBP", 12) << false;
    QTest::newRow("vp8 chunk of garbage")
        << QByteArray("RIFF\x24\0\0\0WEBPVP8 \x18\0\0\0", 20) + QByteArray(24, '\x5a') << false;
    // A lossless header claiming 16384 x 16384 (the largest it can say) with no data after it.
    QTest::newRow("large claim, no data")
        << QByteArray("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\xff\xff\xff\x0f", 25) +
               QByteArray(8, '\0')
        << true;
  }

  void RefusesHostileFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, headerMayRead);
    const QString problem = RefusalProblem(bytes, QStringLiteral("webp"), headerMayRead);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lossy alpha") << QStringList{"-q", "70"};
    QTest::newRow("lossless") << QStringList{"-lossless"};
  }

  void SurvivesDamagedCopies() {
    QFETCH(QStringList, args);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString source =
        Source(tag + QStringLiteral("-dmg.png"), 40, 30, {QStringLiteral("alpha")});
    const QString path = Cwebp(args, source, tag + QStringLiteral("-dmg.webp"));
    QVERIFY(!path.isEmpty());
    const QString problem =
        DamagedCopiesProblem(ReadAll(path), QStringLiteral("webp"), 60, 2109, 12);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }
};

QTEST_GUILESS_MAIN(TestWebp)
#include "tst_Webp.moc"
