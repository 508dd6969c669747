// The JPEG XL reader (libjxl) against cjxl's files and djxl's decoding: lossless and lossy,
// alpha, 16-bit and grey samples, the orientation and EXIF of a recompressed JPEG, the first
// frame of an animation, and damaged or hostile files.
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/FormatTools.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

// Gives djxl's decoding of the file as the reference the reader must match. When djxl fails, the
// picture is null and error carries the reason, which the callers print through QVERIFY2.
Picture DecodeJxl(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("djxl"), {QStringLiteral("{in}"), QStringLiteral("{out}")},
                        path, error);
}

}  // namespace

// The reader is checked only against files cjxl makes during the run from generated sources, and
// against djxl's decoding of those same files.
class TestJxl : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  // The input and output placeholders always come first, so callers pass only cjxl's own switches,
  // such as the distance. An empty result means the encoding failed, which is why every caller
  // checks that the path is not empty.
  QString Cjxl(const QStringList& args, const QString& source, const QString& name) {
    return Encode(QStringLiteral("cjxl"), QStringList{"{in}", "{out}"} + args, source, name);
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // The bits and samples columns are what the file's header must report, while the decoded picture
  // is always 8-bit BGR. The lossless flag only decides whether the decoded picture is compared
  // exactly with the source PNG. The 16-bit and grey rows encode with -d 0 but skip that exact
  // comparison.
  void ReadsWhatCjxlWrites_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("convert");  // GraphicsMagick's change of the source, if any
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("lossless") << QStringList{"-d", "0"} << "" << 64 << 48 << false << 8 << 3
                              << true;
    QTest::newRow("lossy") << QStringList{"-d", "1"} << "" << 33 << 17 << false << 8 << 3 << false;
    QTest::newRow("lossless alpha")
        << QStringList{"-d", "0"} << "" << 40 << 24 << true << 8 << 4 << true;
    QTest::newRow("lossy alpha") << QStringList{"-d", "1.5"} << "" << 40 << 24 << true << 8 << 4
                                 << false;
    QTest::newRow("16-bit") << QStringList{"-d", "0"} << "-depth 16" << 48 << 32 << false << 16 << 3
                            << false;
    QTest::newRow("grey") << QStringList{"-d", "0"} << "-colorspace gray" << 30 << 20 << false << 8
                          << 1 << false;
  }

  void ReadsWhatCjxlWrites() {
    QFETCH(QStringList, args);
    QFETCH(QString, convert);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, alpha);
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(bool, lossless);
    // The data tag names the files, with spaces made hyphens. For example, "lossless alpha"
    // becomes lossless-alpha.png and lossless-alpha.jxl, so every row writes its own files.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    QString source = Source(tag + QStringLiteral(".png"), width, height,
                            alpha ? QStringList{QStringLiteral("alpha")} : QStringList{});
    QVERIFY(!source.isEmpty());
    // The convert string is split on spaces into separate gm arguments. For example, "-colorspace
    // gray" becomes two arguments placed between the source and the changed copy. RunTool's empty
    // answer means gm succeeded, and the changed copy then replaces the source for cjxl and for
    // the lossless comparison.
    if (!convert.isEmpty()) {
      const QString changed = source + QStringLiteral(".gm.png");
      QCOMPARE(
          RunTool(QStringLiteral("gm"), QStringList{QStringLiteral("convert"), source} +
                                            convert.split(QLatin1Char(' ')) + QStringList{changed}),
          QString());
      source = changed;
    }
    const QString path = Cjxl(args, source, tag + QStringLiteral(".jxl"));
    QVERIFY(!path.isEmpty());

    // The header facts describe the file as coded: 16 bits for the 16-bit row and one sample for
    // the grey row.
    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(facts.FileType, int(PictureFileType::JpegXl));
    QCOMPARE(QSize(facts.Width, facts.Height), QSize(width, height));
    QCOMPARE(facts.BitsPerSample, bits);
    QCOMPARE(facts.SamplesPerPixel, samples);

    // Whatever the file holds, the reader hands back 8-bit BGR888. The 16-bit row therefore still
    // gets BitsPerSample 8 here, and the grey row gets three equal channels.
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), QSize(width, height));
    QCOMPARE(picture.HasAlpha(), alpha);
    QCOMPARE(picture.Params.BitsPerSample, 8);
    QVERIFY(picture.Params.IccProfile.isEmpty());  // sRGB
    QString error;
    const Picture expected = DecodeJxl(path, &error);
    QVERIFY2(!expected.IsNull(), qPrintable(error));
    // A difference of one per channel is allowed for rounding between the two decoders. The
    // message shows the actual difference when the check fails.
    QVERIFY2(MaxChannelDifference(picture.Image, expected.Image) <= 1,
             qPrintable(QString::number(MaxChannelDifference(picture.Image, expected.Image))));
    QVERIFY(MaxAlphaDifference(picture, expected) <= 1);
    // Only a true lossless encoding must give back the source's pixels and alpha unchanged.
    if (lossless) {
      const Picture original = ReadPicture(source);
      QCOMPARE(MaxChannelDifference(picture.Image, original.Image), 0);
      QCOMPARE(MaxAlphaDifference(picture, original), 0);
    }
  }

  // A recompressed JPEG keeps its EXIF (in a compressed box) and gets its orientation in the
  // code stream: the picture is turned once and the EXIF says upright.
  void TurnsARecompressedJpeg() {
    const QString exif = PathOf(QStringLiteral("six.exif"));
    // MakeSource writes an EXIF block whose orientation is 6. An empty answer means it succeeded.
    QCOMPARE(MakeSource({QStringLiteral("exif"), exif, QStringLiteral("6")}), QString());
    const QString jpeg =
        Source(QStringLiteral("six.jpg"), 30, 20, {QStringLiteral("exif=") + exif});
    QVERIFY(!jpeg.isEmpty());
    // No switches are passed, so cjxl is left to its default handling of a JPEG input.
    const QString path = Cjxl({}, jpeg, QStringLiteral("six.jxl"));
    QVERIFY(!path.isEmpty());
    const HeaderFacts facts = ReadHeaderFacts(path);
    // The 30 × 20 source with orientation 6 is a quarter turn, so the header already reports 20 ×
    // 30.
    QCOMPARE(QSize(facts.Width, facts.Height), QSize(20, 30));
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), QSize(20, 30));
    QString error;
    const Picture expected = DecodeJxl(path, &error);
    QVERIFY2(!expected.IsNull(), qPrintable(error));
    QVERIFY(MaxChannelDifference(picture.Image, expected.Image) <= 1);
    // The same pixels as libjpeg's decoding of the JPEG, turned.
    QVERIFY(MaxChannelDifference(picture.Image, ReadPicture(jpeg).Image) <= 2);
    // Finding the QuillCam text shows that the source's EXIF itself came through, not a new block.
    QVERIFY(picture.Params.Exif.contains("QuillCam"));
    // The pixels are already turned, so the EXIF must say upright or a viewer would turn the
    // picture a second time.
    QCOMPARE(ExifOrientation(picture.Params.Exif), kUpright);
  }

  void ReadsTheFirstFrameOfAnAnimation() {
    const QString first = Source(QStringLiteral("f1.png"), 24, 16);
    const QString second = Source(QStringLiteral("f2.png"), 24, 16, {QStringLiteral("alpha")});
    const QString gif = PathOf(QStringLiteral("anim.gif"));
    // The GIF gets two frames of the same size, and only the second has alpha. -delay 10 makes it
    // an animation with timed frames.
    QCOMPARE(RunTool(QStringLiteral("gm"), {QStringLiteral("convert"), QStringLiteral("-delay"),
                                            QStringLiteral("10"), first, second, gif}),
             QString());
    const QString path =
        Cjxl({QStringLiteral("-d"), QStringLiteral("0")}, gif, QStringLiteral("anim.jxl"));
    QVERIFY(!path.isEmpty());
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), QSize(24, 16));
    // With -d 0, the first frame must equal exactly the reader's picture of the GIF.
    QCOMPARE(MaxChannelDifference(picture.Image, ReadPicture(gif).Image), 0);
  }

  void RefusesHostileFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    // headerMayRead is true only for the row whose signature is whole, so the reader may get past
    // the header before refusing. The other rows have too few bytes for any header.
    QTest::addColumn<bool>("headerMayRead");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("code stream signature only") << QByteArray("\xff\x0a", 2) << false;
    QTest::newRow("container signature only")
        << QByteArray::fromHex("0000000c4a584c200d0a870a") << false;
    QTest::newRow("code stream of garbage")
        << QByteArray("\xff\x0a", 2) + QByteArray(200, '\x77') << true;
  }

  void RefusesHostileFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, headerMayRead);
    // The answer is empty when the bytes are refused as expected; otherwise it describes what went
    // wrong.
    const QString problem = RefusalProblem(bytes, QStringLiteral("jxl"), headerMayRead);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lossy alpha") << QStringList{"-d", "2"};
    QTest::newRow("lossless") << QStringList{"-d", "0"};
  }

  void SurvivesDamagedCopies() {
    QFETCH(QStringList, args);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString source =
        Source(tag + QStringLiteral("-dmg.png"), 40, 30, {QStringLiteral("alpha")});
    const QString path = Cjxl(args, source, tag + QStringLiteral("-dmg.jxl"));
    QVERIFY(!path.isEmpty());
    // refusals counts the damaged copies the reader refused. At least one refusal shows the damage
    // reached the decoder, and the problem text must still stay empty.
    int refusals = 0;
    const QString problem =
        DamagedCopiesProblem(ReadAll(path), QStringLiteral("jxl"), 60, 2110, 2, &refusals);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(refusals > 0);
  }
};

// A core application is enough, since QImage needs no display.
QTEST_GUILESS_MAIN(TestJxl)
#include "tst_Jxl.moc"
