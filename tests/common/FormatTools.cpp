/*
 * Helpers for the codec tests that run the formats' own tools and build their test data. RunTool
 * runs a program through RunProgram and turns a non-zero exit into a message. MakeSource,
 * EncodeWithTool and DecodeWithTool all go through RunTool; the last two first let FillPaths put
 * the real paths in place of the "{in}" and "{out}" arguments. DecodeWithTool then reads the PNG
 * the tool left, using ReadPicture. RgbProfile builds an ICC profile in memory with LittleCMS for
 * each of the two fixed colour spaces.
 */
#include "common/FormatTools.h"

#include <lcms2.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "common/TestSupport.h"
#include "imaging/PictureError.h"
#include "imaging/PictureIO.h"

QString RunTool(const QString& program, const QStringList& args) {
  const ProcessResult r = RunProgram(program, args);
  if (r.ExitCode == 0) return {};
  // Only the last 400 bytes of each stream go into the message, so a verbose tool cannot flood a
  // test failure.
  return QStringLiteral("%1 %2 failed (%3): %4 %5")
      .arg(program, args.join(QLatin1Char(' ')))
      .arg(r.ExitCode)
      .arg(QString::fromUtf8(r.Out.right(400)), QString::fromUtf8(r.Err.right(400)));
}

QString MakeSource(const QStringList& args) {
  return RunTool(SystemPython(),
                 QStringList{FixturePath(QStringLiteral("make_sources.py"))} + args);
}

QString MakeSourcePhoto(const QString& path, int width, int height, const QStringList& options) {
  const QString problem = MakeSource(
      QStringList{QStringLiteral("photo"), path, QString::number(width), QString::number(height)} +
      options);
  if (!problem.isEmpty()) qWarning("%s", qPrintable(problem));
  return problem.isEmpty() ? path : QString();
}

Picture PictureWithAlpha(int width, int height, bool alpha) {
  Picture picture;
  picture.Image = MakeTestPicture(width, height);
  if (alpha) {
    picture.Alpha = QImage(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        picture.Alpha.scanLine(y)[x] = uchar(255 - x * 255 / std::max(1, width - 1));
  }
  return picture;
}

namespace {

// An RGB profile of the D65 white, the primaries and one tone curve, with its description.
QByteArray RgbProfile(const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve, const char* name) {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  // The curve passed in belongs to this function and is freed here, once the profile has been
  // built from it.
  cmsFreeToneCurve(curve);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", name);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  // The first call, with a null buffer, only reports the size; the second fills a buffer of that
  // size.
  cmsSaveProfileToMem(profile, nullptr, &size);
  QByteArray bytes(qsizetype(size), '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace

QByteArray DisplayP3Profile() {
  const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  return RgbProfile({{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                    cmsBuildParametricToneCurve(nullptr, 4, srgb), "Test Display P3");
}

QByteArray AdobeRgbProfile() {
  return RgbProfile({{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                    cmsBuildGamma(nullptr, 563.0 / 256.0), "Test Adobe RGB");
}

namespace {

// args with "{in}" and "{out}" replaced by the two paths.
QStringList FillPaths(const QStringList& args, const QString& in, const QString& out) {
  QStringList filled;
  for (const QString& a : args)
    filled << (a == QLatin1String("{in}") ? in : a == QLatin1String("{out}") ? out : a);
  return filled;
}

}  // namespace

QString EncodeWithTool(const QString& program, const QStringList& args, const QString& source,
                       const QString& path) {
  const QString problem = RunTool(program, FillPaths(args, source, path));
  if (!problem.isEmpty()) qWarning("%s", qPrintable(problem));
  return problem.isEmpty() ? path : QString();
}

Picture DecodeWithTool(const QString& program, const QStringList& args, const QString& path,
                       QString* error) {
  // The decoder's file name becomes part of the PNG's name, so decoding a.avif with avifdec writes
  // a.avif.avifdec.png and two decoders never share an output.
  const QString png =
      path + QStringLiteral(".") + QFileInfo(program).fileName() + QStringLiteral(".png");
  // Removed first, so a PNG left by an earlier run cannot be read when the tool exits with 0
  // without writing one.
  QFile::remove(png);
  const QString problem = RunTool(program, FillPaths(args, path, png));
  if (!problem.isEmpty()) {
    if (error) *error = problem;
    return {};
  }
  try {
    return ReadPicture(png);
  } catch (const PictureError& e) {
    if (error) *error = e.Text();
    return {};
  }
}

int MaxAlphaDifference(const Picture& a, const Picture& b) {
  if (a.Image.size() != b.Image.size()) return -1;
  int worst = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      // A picture without an alpha plane counts as 255 everywhere, so an all-opaque plane compared
      // with none gives 0.
      const int va = a.HasAlpha() ? a.Alpha.constScanLine(y)[x] : 255;
      const int vb = b.HasAlpha() ? b.Alpha.constScanLine(y)[x] : 255;
      worst = std::max(worst, std::abs(va - vb));
    }
  return worst;
}
