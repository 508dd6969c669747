// The HEIC and AVIF readers (libheif) against files made by the formats' own encoders
// (heif-enc, avifenc) and decoded by their own decoders (heif-convert, avifdec): header facts,
// pixels, alpha, 10- and 12-bit samples, the container's rotation and mirroring, EXIF marked
// upright, colour profiles and colour code points, detection by content, and damaged or hostile
// files.
#include <lcms2.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "common/FixtureFolder.h"
#include "common/FormatTools.h"
#include "common/HostileFiles.h"
#include "common/TestSupport.h"
#include "imaging/CodecRegistry.h"
#include "imaging/ColorConversion.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

namespace {

const QString kHeifEnc = QStringLiteral("heif-enc");
const QString kAvifEnc = QStringLiteral("avifenc");

Picture DecodeHeic(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("heif-convert"),
                        {QStringLiteral("{in}"), QStringLiteral("{out}")}, path, error);
}

// avifdec gives the coded picture: it applies no rotation or mirroring.
Picture DecodeAvif(const QString& path, QString* error) {
  return DecodeWithTool(QStringLiteral("avifdec"),
                        {QStringLiteral("{in}"), QStringLiteral("{out}")}, path, error);
}

// A BGR888 picture in the colours of profile, converted to sRGB by LittleCMS (perceptual).
QImage ToSrgbWithLcms(const QImage& bgr, const QByteArray& profile) {
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGR_8, to, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  QImage out = bgr.copy();
  for (int y = 0; y < out.height(); ++y)
    cmsDoTransform(t, bgr.constScanLine(y), out.scanLine(y), cmsUInt32Number(out.width()));
  cmsDeleteTransform(t);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  return out;
}

// Patches the first "ispe" box of a HEIF file to claim width x height.
QByteArray WithClaimedSize(QByteArray file, quint32 width, quint32 height) {
  const qsizetype at = file.indexOf("ispe");
  if (at < 0 || at + 16 > file.size()) return {};
  for (int i = 0; i < 4; ++i) {
    file[at + 8 + i] = char(width >> (24 - 8 * i));
    file[at + 12 + i] = char(height >> (24 - 8 * i));
  }
  return file;
}

}  // namespace

class TestHeif : public QObject, FixtureFolder {
  Q_OBJECT

 private:
  // Encodes a source with heif-enc or avifenc into name; empty when the encoder failed.
  QString Encode(const QString& encoder, const QStringList& args, const QString& source,
                 const QString& name) {
    const QStringList paths =
        encoder == kHeifEnc ? QStringList{"-o", "{out}", "{in}"} : QStringList{"{in}", "{out}"};
    return FixtureFolder::Encode(encoder, args + paths, source, name);
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  void ReadsWhatTheEncodersWrite_data() {
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("depth");      // bits of the source given to the encoder: 8 or 16
    QTest::addColumn<int>("bits");       // bits per sample the header reports
    QTest::addColumn<int>("tolerance");  // against the format's own decoder

    const QString heifEnc = kHeifEnc, avifEnc = kAvifEnc;
    QTest::newRow("heic") << heifEnc << QStringList{"-q", "90"} << "a.heic" << 64 << 48 << false
                          << 8 << 8 << 0;
    QTest::newRow("heic odd size")
        << heifEnc << QStringList{"-q", "80"} << "odd.heic" << 33 << 17 << false << 8 << 8 << 0;
    QTest::newRow("heic alpha") << heifEnc << QStringList{"-q", "90"} << "alpha.heic" << 40 << 24
                                << true << 8 << 8 << 0;
    // heif-enc makes 10 bits of a 16-bit source; heif-convert writes 16-bit PNG, which libpng's
    // reading rounds the way the reader rounds 10 bits.
    QTest::newRow("heic 10-bit") << heifEnc << QStringList{"-q", "90", "-b", "10"} << "ten.heic"
                                 << 48 << 32 << false << 16 << 10 << 1;
    // avifdec converts YUV to RGB with libyuv or its own code, libheif with its own: colours
    // differ by a level or two.
    QTest::newRow("avif") << avifEnc << QStringList{"-s", "10"} << "a.avif" << 64 << 48 << false
                          << 8 << 8 << 2;
    QTest::newRow("avif 4:2:0 odd") << avifEnc << QStringList{"-s", "10", "-y", "420"} << "o.avif"
                                    << 31 << 19 << false << 8 << 8 << 2;
    QTest::newRow("avif alpha") << avifEnc << QStringList{"-s", "10"} << "alpha.avif" << 40 << 24
                                << true << 8 << 8 << 2;
    QTest::newRow("avif 10-bit") << avifEnc << QStringList{"-s", "10", "-d", "10"} << "ten.avif"
                                 << 48 << 32 << false << 8 << 10 << 2;
    QTest::newRow("avif 12-bit alpha") << avifEnc << QStringList{"-s", "10", "-d", "12"}
                                       << "twelve.avif" << 48 << 32 << true << 8 << 12 << 2;
    QTest::newRow("avif grey") << avifEnc << QStringList{"-s", "10", "-y", "400"} << "grey.avif"
                               << 20 << 12 << false << 8 << 8 << 2;
  }

  void ReadsWhatTheEncodersWrite() {
    QFETCH(QString, encoder);
    QFETCH(QStringList, args);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, alpha);
    QFETCH(int, depth);
    QFETCH(int, bits);
    QFETCH(int, tolerance);

    QString source = Source(name + QStringLiteral(".png"), width, height,
                            alpha ? QStringList{QStringLiteral("alpha")} : QStringList{});
    QVERIFY(!source.isEmpty());
    if (depth == 16) {
      const QString deep = source + QStringLiteral("16.png");
      QCOMPARE(
          RunTool(QStringLiteral("gm"), {QStringLiteral("convert"), source,
                                         QStringLiteral("-depth"), QStringLiteral("16"), deep}),
          QString());
      source = deep;
    }
    const QString path = Encode(encoder, args, source, name);
    QVERIFY(!path.isEmpty());
    const bool avif = encoder == kAvifEnc;
    const int fileType = avif ? PictureFileType::Avif : PictureFileType::Heif;

    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(facts.FileType, fileType);
    QCOMPARE(facts.Width, width);
    QCOMPARE(facts.Height, height);
    QCOMPARE(facts.BitsPerSample, bits);
    QCOMPARE(facts.SamplesPerPixel, alpha ? 4 : 3);
    QCOMPARE(facts.DpiX, kDefaultDpi);

    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.format(), QImage::Format_BGR888);
    QCOMPARE(picture.Image.size(), QSize(width, height));
    QCOMPARE(picture.Params.FileType, fileType);
    QCOMPARE(picture.Params.BitsPerSample, 8);
    QCOMPARE(picture.HasAlpha(), alpha);
    QVERIFY(picture.Params.Damage.isEmpty());

    QString error;
    const Picture expected = avif ? DecodeAvif(path, &error) : DecodeHeic(path, &error);
    QVERIFY2(!expected.IsNull(), qPrintable(error));
    const int difference = MaxChannelDifference(picture.Image, expected.Image);
    QVERIFY2(difference >= 0 && difference <= tolerance, qPrintable(QString::number(difference)));
    if (alpha) {
      QVERIFY(expected.HasAlpha());
      QVERIFY2(MaxAlphaDifference(picture, expected) <= tolerance,
               qPrintable(QString::number(MaxAlphaDifference(picture, expected))));
    }
  }

  // The container's rotation (anticlockwise, by quarters) and then its mirroring (mode 0 top to
  // bottom, 1 left to right) are applied; the header gives the size they lead to.
  void AppliesRotationAndMirroring_data() {
    QTest::addColumn<int>("angle");
    QTest::addColumn<int>("mirror");  // -1: none
    for (int angle = 0; angle < 4; ++angle)
      for (int mirror = -1; mirror <= 1; ++mirror)
        if (angle != 0 || mirror != -1)
          QTest::addRow("irot %d imir %d", angle, mirror) << angle << mirror;
  }

  void AppliesRotationAndMirroring() {
    QFETCH(int, angle);
    QFETCH(int, mirror);
    const QString source = Source(QStringLiteral("turn.png"), 24, 14);
    QVERIFY(!source.isEmpty());
    QStringList args{QStringLiteral("-l"), QStringLiteral("--irot"), QString::number(angle)};
    if (mirror >= 0) args << QStringLiteral("--imir") << QString::number(mirror);
    const QString path =
        Encode(kAvifEnc, args, source, QStringLiteral("turn%1%2.avif").arg(angle).arg(mirror + 1));
    QVERIFY(!path.isEmpty());

    QString error;
    const Picture coded = DecodeAvif(path, &error);
    QVERIFY2(!coded.IsNull(), qPrintable(error));
    QImage expected = coded.Image.convertToFormat(QImage::Format_RGB888)
                          .transformed(QTransform().rotate(-90.0 * angle));
    if (mirror == 0) expected = expected.mirrored(false, true);
    if (mirror == 1) expected = expected.mirrored(true, false);

    const bool turned = angle % 2 == 1;
    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(QSize(facts.Width, facts.Height), turned ? QSize(14, 24) : QSize(24, 14));
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), expected.size());
    QCOMPARE(QSize(picture.Params.Width, picture.Params.Height), expected.size());
    // Lossless coding: the same pixels, moved.
    QCOMPARE(MaxChannelDifference(picture.Image, expected), 0);
  }

  // EXIF comes through in TIFF form; its Orientation is not applied again (the container's
  // transformations are the picture's orientation) but made to say upright.
  void KeepsExifMarkedUpright_data() {
    QTest::addColumn<QString>("format");
    QTest::newRow("heic") << "heic";
    QTest::newRow("avif") << "avif";
  }

  void KeepsExifMarkedUpright() {
    QFETCH(QString, format);
    const QString exif = PathOf(QStringLiteral("six.exif"));
    QCOMPARE(MakeSource({QStringLiteral("exif"), exif, QStringLiteral("6")}), QString());
    QString path;
    if (format == QLatin1String("heic")) {
      // heif-enc copies the EXIF block of a JPEG source.
      const QString jpeg =
          Source(QStringLiteral("six.jpg"), 30, 20, {QStringLiteral("exif=") + exif});
      QVERIFY(!jpeg.isEmpty());
      path = Encode(kHeifEnc, {QStringLiteral("-q"), QStringLiteral("90")}, jpeg,
                    QStringLiteral("six.heic"));
    } else {
      const QString png = Source(QStringLiteral("six.png"), 30, 20);
      QVERIFY(!png.isEmpty());
      // avifenc turns the EXIF orientation into a rotation box, as phones write both.
      path = Encode(kAvifEnc,
                    {QStringLiteral("-s"), QStringLiteral("10"), QStringLiteral("--exif"), exif},
                    png, QStringLiteral("six.avif"));
    }
    QVERIFY(!path.isEmpty());
    // Turned once, by the container's rotation where there is one.
    const QSize size = format == QLatin1String("avif") ? QSize(20, 30) : QSize(30, 20);
    const HeaderFacts facts = ReadHeaderFacts(path);
    QCOMPARE(QSize(facts.Width, facts.Height), size);
    const Picture picture = ReadPicture(path);
    QCOMPARE(picture.Image.size(), size);
    QVERIFY(picture.Params.Exif.startsWith("MM") || picture.Params.Exif.startsWith("II"));
    QVERIFY(picture.Params.Exif.contains("QuillCam"));
    QCOMPARE(ExifOrientation(picture.Params.Exif), kUpright);
  }

  // An ICC profile in the file becomes the picture's; colour code points that are not sRGB's
  // become a profile that converts like the profile of those primaries; sRGB's give none.
  void TakesColourFromProfileOrCodePoints() {
    const QString a98 = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");
    const QByteArray profile = ReadAll(a98);
    QVERIFY(!profile.isEmpty());
    const QString tagged = Source(QStringLiteral("a98.png"), 16, 8, {QStringLiteral("icc=") + a98});
    QVERIFY(!tagged.isEmpty());
    const QString heic = Encode(kHeifEnc, {QStringLiteral("-q"), QStringLiteral("90")}, tagged,
                                QStringLiteral("a98.heic"));
    QVERIFY(!heic.isEmpty());
    QCOMPARE(ReadPicture(heic).Params.IccProfile, profile);

    const QString plain = Source(QStringLiteral("plain.png"), 16, 8);
    QVERIFY(!plain.isEmpty());
    const QString srgb = Encode(kAvifEnc, {QStringLiteral("-s"), QStringLiteral("10")}, plain,
                                QStringLiteral("srgb.avif"));
    QVERIFY(!srgb.isEmpty());
    QVERIFY(ReadPicture(srgb).Params.IccProfile.isEmpty());

    // Display P3 by code points (primaries 12, sRGB transfer): the profile the reader makes
    // must convert colours as LittleCMS does from a Display P3 profile made here.
    const QString p3 = Encode(
        kAvifEnc, {QStringLiteral("-l"), QStringLiteral("--cicp"), QStringLiteral("12/13/0")},
        plain, QStringLiteral("p3.avif"));
    QVERIFY(!p3.isEmpty());
    const QByteArray made = ReadPicture(p3).Params.IccProfile;
    QVERIFY(IsRgbProfile(made));
    Picture picture;
    picture.Image = MakeTestPicture(64, 32);
    picture.Params.IccProfile = made;
    const QImage expected = ToSrgbWithLcms(picture.Image, DisplayP3Profile());
    ConvertPictureToSrgb(picture);
    QVERIFY(picture.Params.IccProfile.isEmpty());
    QVERIFY2(MaxChannelDifference(picture.Image, expected) <= 1,
             qPrintable(QString::number(MaxChannelDifference(picture.Image, expected))));
  }

  void DetectsByContent_data() {
    QTest::addColumn<QString>("madeAs");
    QTest::addColumn<QString>("renamedTo");
    QTest::addColumn<int>("fileType");
    QTest::newRow("heic as jpg") << "c1.heic"
                                 << "c1.jpg" << int(PictureFileType::Heif);
    QTest::newRow("avif as heic") << "c2.avif"
                                  << "c2.heic" << int(PictureFileType::Avif);
    QTest::newRow("heic as avif") << "c3.heic"
                                  << "c3.avif" << int(PictureFileType::Heif);
  }

  void DetectsByContent() {
    QFETCH(QString, madeAs);
    QFETCH(QString, renamedTo);
    QFETCH(int, fileType);
    const QString source = Source(madeAs + QStringLiteral(".png"), 12, 8);
    QVERIFY(!source.isEmpty());
    const bool avif = madeAs.endsWith(QLatin1String(".avif"));
    const QString made =
        Encode(avif ? kAvifEnc : kHeifEnc,
               avif ? QStringList{QStringLiteral("-s"), QStringLiteral("10")} : QStringList{},
               source, madeAs);
    QVERIFY(!made.isEmpty());
    const QString renamed = PathOf(renamedTo);
    QFile::remove(renamed);
    QVERIFY(QFile::rename(made, renamed));
    QCOMPARE(ReadHeaderFacts(renamed).FileType, fileType);
    const Picture picture = ReadPicture(renamed);
    QCOMPARE(picture.Params.FileType, fileType);
    QCOMPARE(picture.Image.size(), QSize(12, 8));
  }

  void RefusesHostileFiles_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("headerMayRead");
    const QByteArray heicBox =
        QByteArray::fromHex("00000018") + "ftypheic" + QByteArray(4, '\0') + "mif1heic";
    const QByteArray avifBox =
        QByteArray::fromHex("00000018") + "ftypavif" + QByteArray(4, '\0') + "mif1avif";
    QTest::newRow("empty heic") << "heic" << QByteArray() << false;
    QTest::newRow("text as avif") << "avif" << QByteArray("not a picture at all") << false;
    QTest::newRow("heic type box only") << "heic" << heicBox << false;
    QTest::newRow("avif type box only") << "avif" << avifBox << false;
    QTest::newRow("avif box and garbage") << "avif" << avifBox + QByteArray(300, '\x55') << false;
  }

  void RefusesHostileFiles() {
    QFETCH(QString, ext);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, headerMayRead);
    const QString problem = RefusalProblem(bytes, ext, headerMayRead);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // A file whose picture claims a side beyond the library's limit is refused before decoding.
  void RefusesAbsurdSizes_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("heic") << "big.heic";
    QTest::newRow("avif") << "big.avif";
  }

  void RefusesAbsurdSizes() {
    QFETCH(QString, name);
    const QString source = Source(name + QStringLiteral(".png"), 16, 16);
    QVERIFY(!source.isEmpty());
    const bool avif = name.endsWith(QLatin1String(".avif"));
    const QString path =
        Encode(avif ? kAvifEnc : kHeifEnc,
               avif ? QStringList{QStringLiteral("-s"), QStringLiteral("10")} : QStringList{},
               source, name);
    QVERIFY(!path.isEmpty());
    const QByteArray big = WithClaimedSize(ReadAll(path), 100000, 100000);
    QVERIFY(!big.isEmpty());
    const QString problem =
        RefusalProblem(big, avif ? QStringLiteral("avif") : QStringLiteral("heic"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // Files found by fuzzing whose 16 x 12 picture is put together on a far larger canvas: a
  // grid described as 19561 x 27759 pixels, an overlay as 28536 x 24356, and a grid of
  // 14441 x 27759 whose description is found only by reading the item location box as libheif
  // does (it passes over the index size of a version 1 box, and the description runs on past
  // the end of its item data box). libheif fills gigabytes for such a canvas before it notices
  // anything wrong, so the reader must refuse them for their size, before decoding; the header
  // gives the size that would be decoded, which is what the memory budget of a run holds back.
  void RefusesACanvasLargerThanItsPicture_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QSize>("canvas");
    QTest::newRow("grid") << "heic_grid_claims_543_megapixels.heic" << QSize(19561, 27759);
    QTest::newRow("overlay") << "heic_overlay_claims_695_megapixels.heic" << QSize(28536, 24356);
    QTest::newRow("grid behind an unread index")
        << "heic_grid_claims_401_megapixels_behind_an_unread_index.heic" << QSize(14441, 27759);
  }

  void RefusesACanvasLargerThanItsPicture() {
    QFETCH(QString, fixture);
    QFETCH(QSize, canvas);
    const QByteArray bytes = ReadAll(FixturePath(fixture));
    QVERIFY(!bytes.isEmpty());
    const QString problem = RefusalProblem(bytes, QStringLiteral("heic"), true);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const Codec* codec = CodecRegistry::Instance().ForExtension(QStringLiteral("heic"));
    const HeaderFacts facts = codec->ReadHeader(View(bytes));
    QCOMPARE(QSize(facts.Width, facts.Height), canvas);
    QString reason;
    try {
      codec->Read(View(bytes), {});
    } catch (const PictureError& e) {
      reason = e.Text();
    }
    QVERIFY2(
        reason.contains(
            QStringLiteral("too large (%1 x %2 pixels)").arg(canvas.width()).arg(canvas.height())),
        qPrintable(reason));
  }

  // A file found by fuzzing with an item information box too short for its own entry count:
  // the size check read past the end of the file (caught by the sanitizer build of the tests).
  void NeverReadsPastABoxEnd() {
    const QByteArray bytes =
        ReadAll(FixturePath(QStringLiteral("heic_item_info_box_cut_short.heic")));
    QVERIFY(!bytes.isEmpty());
    const Codec* codec = CodecRegistry::Instance().ForExtension(QStringLiteral("heic"));
    try {
      const Picture picture = codec->Read(View(bytes), {});
      QCOMPARE(picture.Image.size(), QSize(16, 12));
    } catch (const PictureError&) {
      // Refusing it is as good as reading it; anything else is not.
    }
  }

  void SurvivesDamagedCopies_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("heic") << "dmg.heic";
    QTest::newRow("avif alpha") << "dmg.avif";
  }

  void SurvivesDamagedCopies() {
    QFETCH(QString, name);
    const bool avif = name.endsWith(QLatin1String(".avif"));
    const QString source = Source(name + QStringLiteral(".png"), 40, 30,
                                  avif ? QStringList{QStringLiteral("alpha")} : QStringList{});
    QVERIFY(!source.isEmpty());
    const QString path = Encode(avif ? kAvifEnc : kHeifEnc,
                                avif ? QStringList{QStringLiteral("-s"), QStringLiteral("10")}
                                     : QStringList{QStringLiteral("-q"), QStringLiteral("60")},
                                source, name);
    QVERIFY(!path.isEmpty());
    int refusals = 0;
    const QString problem =
        DamagedCopiesProblem(ReadAll(path), avif ? QStringLiteral("avif") : QStringLiteral("heic"),
                             40, 2108, 24, &refusals);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(refusals > 0);
  }
};

QTEST_GUILESS_MAIN(TestHeif)
#include "tst_Heif.moc"
