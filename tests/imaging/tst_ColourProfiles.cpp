// Colour kept right: a picture with an RGB ICC profile (Display P3, Adobe RGB) keeps the
// profile in the formats that carry one and is converted to sRGB, as LittleCMS converts it, for
// those that cannot.
#include <QTemporaryDir>
#include <QtTest>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/CicpProfile.h"
#include "imaging/ColorConversion.h"
#include "imaging/PictureIO.h"

namespace {

const QString kA98 = QStringLiteral("/usr/share/color/icc/ghostscript/a98.icc");

// A saturated photo-like picture: P3 and Adobe RGB differ from sRGB most in strong colours.
QImage Saturated(int width, int height) {
  QImage image(width, height, QImage::Format_BGR888);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(
          x, y,
          QColor::fromHsv((x * 360 / width) % 360, 60 + y * 195 / height, 120 + (x + y) % 136));
  return image;
}

}  // namespace

class TestColourProfiles : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;

  // The sRGB pixels Pillow's LittleCMS binding makes of a PNG with an embedded profile.
  QImage SrgbByPillow(const QString& png) {
    static const char kScript[] = R"(
import io, sys
from PIL import Image, ImageCms
im = Image.open(sys.argv[1]).convert('RGB')
src = ImageCms.ImageCmsProfile(io.BytesIO(Image.open(sys.argv[1]).info['icc_profile']))
out = ImageCms.profileToProfile(im, src, ImageCms.createProfile('sRGB'),
                                renderingIntent=ImageCms.INTENT_PERCEPTUAL)
out.save(sys.argv[2])
)";
    const QString out = png + QStringLiteral(".srgb.png");
    const ProcessResult r = RunPython(QString::fromLatin1(kScript), {png, out});
    if (r.ExitCode != 0) qWarning("%s", r.Err.constData());
    return r.ExitCode == 0 ? DecodeWithPillow(out) : QImage();
  }

 private slots:
  void initTestCase() { QVERIFY(Dir.isValid()); }

  // Written in a format without profiles, the pixels are what LittleCMS makes of them in sRGB
  // (within 2 levels); the profile itself is gone.
  void ConvertsForFormatsWithoutProfiles_data() {
    QTest::addColumn<QString>("profile");  // "p3" or a file
    QTest::addColumn<QString>("ext");
    for (const char* ext : {"bmp", "tga", "pcx"}) {
      QTest::addRow("display p3 %s", ext) << "p3" << ext;
      QTest::addRow("adobe rgb %s", ext) << kA98 << ext;
    }
  }

  void ConvertsForFormatsWithoutProfiles() {
    QFETCH(QString, profile);
    QFETCH(QString, ext);
    const QByteArray icc = profile == QLatin1String("p3") ? DisplayP3Profile() : ReadAll(profile);
    QVERIFY(!icc.isEmpty());
    // The source as a camera or phone would give it: a PNG with its profile, read by us.
    Picture source;
    source.Image = Saturated(64, 40);
    source.Params.IccProfile = icc;
    const QString png =
        Dir.filePath(QStringLiteral("%1-%2.png").arg(QTest::currentDataTag()).replace(' ', '-'));
    WritePicture(source, png);
    const Picture read = ReadPicture(png);
    QCOMPARE(read.Params.IccProfile, icc);

    const QString path = png + QStringLiteral(".") + ext;
    WritePicture(read, path);
    const Picture written = ReadPicture(path);
    QVERIFY(written.Params.IccProfile.isEmpty());
    const QImage expected = SrgbByPillow(png);
    QVERIFY(!expected.isNull());
    const int difference = MaxChannelDifference(written.Image, expected);
    QVERIFY2(difference >= 0 && difference <= 2, qPrintable(QString::number(difference)));
    // The colours did change: the profile is not sRGB.
    QVERIFY(MaxChannelDifference(written.Image, source.Image) > 10);
  }

  // A palette picture's colour table is converted.
  void ConvertsPalettes() {
    Picture picture;
    picture.Image = MakeIndexed(32, 16, 16);
    picture.Params.IccProfile = DisplayP3Profile();
    picture.Params.BitsPerSample = 8;
    picture.Params.SamplesPerPixel = 1;
    Picture expected = picture;
    expected.Image = expected.Image.convertToFormat(QImage::Format_BGR888);
    ConvertPictureToSrgb(expected);
    const QByteArray bytes = EncodePicture(picture, QStringLiteral("bmp"));
    const Picture back = ReadPictureFromMemory(View(bytes), QStringLiteral("bmp"));
    QCOMPARE(MaxChannelDifference(back.Image, expected.Image), 0);
  }

  // Formats that carry a profile keep it, pixels untouched; exiftool finds it in the file.
  void KeepsProfilesWhereTheFormatCarriesThem_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<int>("tolerance");  // of the pixels read back (lossy formats)
    QTest::newRow("jpg") << "jpg" << 12;
    QTest::newRow("png") << "png" << 0;
    QTest::newRow("tif") << "tif" << 0;
    QTest::newRow("webp") << "webp" << 40;
    QTest::newRow("avif") << "avif" << 40;
  }

  void KeepsProfilesWhereTheFormatCarriesThem() {
    QFETCH(QString, ext);
    QFETCH(int, tolerance);
    Picture picture;
    picture.Image = Saturated(48, 32);
    picture.Params.IccProfile = DisplayP3Profile();
    picture.Params.JpegQuality = 95;
    picture.Params.WebpQuality = 95;
    picture.Params.AvifQuality = 90;
    picture.Params.AvifSpeed = 10;
    const QString path = Dir.filePath(QStringLiteral("kept.") + ext);
    WritePicture(picture, path);
    const ProcessResult r =
        RunProgram(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), path});
    QCOMPARE(QString::fromUtf8(r.Out).trimmed(), QStringLiteral("Test Display P3"));
    const Picture back = ReadPicture(path);
    QCOMPARE(back.Params.IccProfile, picture.Params.IccProfile);
    QVERIFY2(MaxChannelDifference(back.Image, picture.Image) <= tolerance,
             qPrintable(QString::number(MaxChannelDifference(back.Image, picture.Image))));
  }

  // Colour code points become a profile only when they are not sRGB's.
  void MakesProfilesOfCodePoints_data() {
    QTest::addColumn<int>("primaries");
    QTest::addColumn<int>("transfer");
    QTest::addColumn<bool>("profile");
    QTest::newRow("sRGB") << 1 << 13 << false;
    QTest::newRow("unspecified") << 2 << 2 << false;
    QTest::newRow("BT.709 video") << 1 << 1 << false;
    QTest::newRow("Display P3") << 12 << 13 << true;
    QTest::newRow("BT.2020 PQ") << 9 << 16 << true;
    QTest::newRow("BT.2020 HLG") << 9 << 18 << true;
    QTest::newRow("linear sRGB") << 1 << 8 << true;
    QTest::newRow("unknown primaries") << 99 << 13 << false;
  }

  void MakesProfilesOfCodePoints() {
    QFETCH(int, primaries);
    QFETCH(int, transfer);
    QFETCH(bool, profile);
    const QByteArray icc = IccProfileForCicp(primaries, transfer);
    QCOMPARE(!icc.isEmpty(), profile);
    if (profile) QVERIFY(IsRgbProfile(icc));
  }
};

QTEST_GUILESS_MAIN(TestColourProfiles)
#include "tst_ColourProfiles.moc"
