// Colours for the web ("ColorOutput"): a picture in Adobe RGB and a CMYK photo with its profile,
// converted to sRGB by a run, against LittleCMS's own calculator transicc (perceptual intent)
// within a stated colour difference; the output carries no profile. Kept, the profile goes with
// the pixels as before.
#include <lcms2.h>

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "common/FormatTools.h"
#include "common/TestSupport.h"
#include "imaging/PictureIO.h"
#include "processing/RunFixture.h"
#include "processing/run/BatchRun.h"

namespace {

// The largest colour difference allowed: CIE 1976 Delta E in L*a*b* (1 is about the smallest a
// person sees). Both sides are LittleCMS; ours is rounded to 8 bits a channel.
constexpr double kMaxDeltaE = 1.5;

// CIE L*a*b* (D50) of an sRGB colour given as 0..255 numbers.
cmsCIELab LabOf(double r, double g, double b) {
  static const cmsHTRANSFORM toLab = [] {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    return t;
  }();
  const double rgb[3] = {r / 255, g / 255, b / 255};
  cmsCIELab lab;
  cmsDoTransform(toLab, rgb, &lab, 1);
  return lab;
}

double DeltaE(const cmsCIELab& a, const cmsCIELab& b) {
  return std::sqrt((a.L - b.L) * (a.L - b.L) + (a.a - b.a) * (a.a - b.a) +
                   (a.b - b.b) * (a.b - b.b));
}

// transicc's sRGB values (0..255, clipped) for one colour of the input profile: RGB as 0..255,
// CMYK as percentages. Empty when it fails.
QList<double> Transicc(const QString& profile, const QList<double>& values) {
  QProcess process;
  // Bounded: colours outside sRGB are clipped to it, as 8-bit samples are.
  process.start(QStringLiteral("transicc"),
                {QStringLiteral("-n"), QStringLiteral("-s"), QStringLiteral("-t0"),
                 QStringLiteral("-i") + profile, QStringLiteral("-o*sRGB")});
  if (!process.waitForStarted()) return {};
  QStringList numbers;
  for (double v : values) numbers << QString::number(v, 'f', 4);
  process.write((numbers.join(QLatin1Char(' ')) + QLatin1Char('\n')).toLatin1());
  process.closeWriteChannel();
  process.waitForFinished();
  const QStringList out =
      QString::fromLatin1(process.readAllStandardOutput())
          .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  QList<double> result;
  for (const QString& n : out) {
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (ok) result << v;
  }
  return result.size() >= 3 ? result.mid(result.size() - 3) : QList<double>{};
}

// The colours of tests/fixtures/make_jpeg_kinds.py's patches, one 16 x 16 patch each.
const QList<QColor> kPatches = {QColor(255, 0, 0),     QColor(0, 160, 60),  QColor(20, 40, 200),
                                QColor(230, 190, 150), QColor(250, 220, 0), QColor(120, 120, 120),
                                QColor(0, 200, 220),   QColor(90, 30, 60)};

}  // namespace

class TestColorOutput : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir Dir;
  int Runs = 0;

  // The one output of a run of host's job over path, written as PNG (lossless, so that only
  // the colour conversion is compared).
  QString RunToPng(RecordingHost& host, const QString& path) {
    host.Job.SetInt(JobField::OutputFormat, OutputFormat::Png);
    return RunOnePicture(host, path, Dir.filePath(QStringLiteral("out%1").arg(++Runs)));
  }

 private slots:
  void initTestCase() {
    if (QStandardPaths::findExecutable(QStringLiteral("transicc")).isEmpty())
      QSKIP("transicc (liblcms2-utils) is not installed");
    QVERIFY(Dir.isValid());
  }

  // A picture in Adobe RGB: converted, its colours are transicc's; kept, its pixels and profile
  // are the source's.
  void ConvertsAdobeRgb() {
    Picture picture;
    picture.Image = QImage(16 * int(kPatches.size()), 16, QImage::Format_BGR888);
    for (int i = 0; i < kPatches.size(); ++i)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.Image.setPixelColor(16 * i + x, y, kPatches[i]);
    picture.Params.IccProfile = AdobeRgbProfile();
    const QString source = Dir.filePath(QStringLiteral("adobe.png"));
    WritePicture(picture, source);
    const QString profile = Dir.filePath(QStringLiteral("adobe.icc"));
    QVERIFY(WriteFile(profile, picture.Params.IccProfile));

    RecordingHost convert;
    convert.Job.SetInt(JobField::ColorOutput, ColorOutput::Srgb);
    const QString converted = RunToPng(convert, source);
    QVERIFY(!converted.isEmpty());
    const Picture out = ReadPicture(converted);
    QVERIFY(out.Params.IccProfile.isEmpty());
    QVERIFY(!ReadAll(converted).contains("iCCP"));
    double worst = 0;
    for (int i = 0; i < kPatches.size(); ++i) {
      const QColor in = kPatches[i];
      const QList<double> expected =
          Transicc(profile, {double(in.red()), double(in.green()), double(in.blue())});
      QCOMPARE(expected.size(), 3);
      const QColor got = out.Image.pixelColor(16 * i + 8, 8);
      worst = std::max(worst, DeltaE(LabOf(got.red(), got.green(), got.blue()),
                                     LabOf(expected[0], expected[1], expected[2])));
    }
    QVERIFY2(worst <= kMaxDeltaE, qPrintable(QString::number(worst)));
    // Saturated Adobe RGB green is outside sRGB: it does change.
    QVERIFY(out.Image.pixelColor(16 + 8, 8) != kPatches[1]);

    RecordingHost keep;
    const Picture kept = ReadPicture(RunToPng(keep, source));
    QCOMPARE(kept.Params.IccProfile, picture.Params.IccProfile);
    QCOMPARE(MaxChannelDifference(kept.Image, picture.Image), 0);
  }

  // A CMYK JPEG with its press profile: the sRGB output is transicc's conversion of its inks.
  void ConvertsCmyk() {
    const QString icc = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");
    if (!QFileInfo::exists(icc)) QSKIP("no CMYK profile (libgs-common)");
    const QString source = Dir.filePath(QStringLiteral("cmyk.jpg"));
    const ProcessResult made = RunProgram(
        SystemPython(), {FixturePath(QStringLiteral("make_jpeg_kinds.py")), QStringLiteral("cmyk"),
                         source, QStringLiteral("64"), QStringLiteral("32"),
                         QStringLiteral("picture=patches"), QStringLiteral("icc=") + icc});
    QVERIFY2(made.ExitCode == 0, made.Err.constData());
    // The inks of each patch as stored, read by Pillow.
    const ProcessResult inks = RunPython(QStringLiteral(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == 'CMYK'
for i in range(8):
    print(*im.getpixel((16 * (i % 4) + 8, 16 * (i // 4) + 8)))
)"),
                                         {source});
    QVERIFY2(inks.ExitCode == 0, inks.Err.constData());
    const QList<QByteArray> lines = inks.Out.trimmed().split('\n');
    QCOMPARE(lines.size(), 8);

    RecordingHost host;
    host.Job.SetInt(JobField::ColorOutput, ColorOutput::Srgb);
    const QString converted = RunToPng(host, source);
    QVERIFY(!converted.isEmpty());
    const Picture out = ReadPicture(converted);
    QVERIFY(out.Params.IccProfile.isEmpty());
    double worst = 0;
    for (int i = 0; i < 8; ++i) {
      QList<double> percent;
      for (const QByteArray& v : lines[i].split(' ')) percent << v.toDouble() * 100 / 255;
      const QList<double> expected = Transicc(icc, percent);
      QCOMPARE(expected.size(), 3);
      const QColor got = out.Image.pixelColor(16 * (i % 4) + 8, 16 * (i / 4) + 8);
      worst = std::max(worst, DeltaE(LabOf(got.red(), got.green(), got.blue()),
                                     LabOf(expected[0], expected[1], expected[2])));
    }
    QVERIFY2(worst <= kMaxDeltaE, qPrintable(QString::number(worst)));
  }
};

QTEST_GUILESS_MAIN(TestColorOutput)
#include "tst_ColorOutput.moc"
