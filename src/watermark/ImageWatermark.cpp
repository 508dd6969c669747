/*
 * Loads a logo file, optionally keys out one background colour, resizes it relative to the picture
 * and blends it onto the picture at one or many corners. StampImageWatermark drives the path.
 * ReadLogo gives an ARGB32 raster, RemoveBackgroundColor zeroes the alpha of matching pixels, and
 * ResampleLogo scales it with premultiplied colour. BlendLogo then writes into a BGR888 copy that
 * replaces the picture's image only at the end. LogoProblem and LogoUsable share StateOfLogo to
 * judge a path from its header alone, and AddImageWatermark turns thrown read or memory errors
 * into a false return.
 */
#include "watermark/ImageWatermark.h"

#include <QDir>
#include <QFileInfo>
#include <QRgb>
#include <algorithm>
#include <exception>

#include "imaging/PictureIO.h"
#include "imaging/Resample.h"
#include "imaging/ResampleKernels.h"
#include "util/ColorValue.h"
#include "watermark/WatermarkPlacement.h"

void RemoveBackgroundColor(QImage& logo, int color) {
  // The pixel loop reads each pixel as a 32-bit QRgb, so any other format is left untouched.
  if (logo.format() != QImage::Format_ARGB32) return;
  // The alpha byte is masked off on both sides so that only red, green and blue are compared; a
  // matching pixel keeps its colour bytes and gets alpha 0.
  const QRgb key = ColorToRgb(color) & 0x00FFFFFFu;
  for (int row = 0; row < logo.height(); ++row) {
    auto* line = reinterpret_cast<QRgb*>(logo.scanLine(row));
    for (int col = 0; col < logo.width(); ++col)
      if ((line[col] & 0x00FFFFFFu) == key) line[col] &= 0x00FFFFFFu;
  }
}

QImage ReadLogo(const QString& path) {
  const Picture source = ReadPicture(path);
  QImage logo = source.Image.convertToFormat(QImage::Format_ARGB32);
  if (logo.isNull()) throw PictureError(QStringLiteral("Out of memory reading %1").arg(path));
  // The separate alpha plane replaces the converted alpha only when its size matches the colour
  // raster; otherwise the pixels keep the alpha the conversion gave them.
  if (source.HasAlpha() && source.Alpha.size() == logo.size()) {
    const QImage alpha = source.Alpha.convertToFormat(QImage::Format_Grayscale8);
    for (int row = 0; row < logo.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(logo.scanLine(row));
      const uchar* a = alpha.constScanLine(row);
      for (int col = 0; col < logo.width(); ++col)
        line[col] = (line[col] & 0x00FFFFFFu) | (QRgb(a[col]) << 24);
    }
  }
  return logo;
}

namespace {

// Lays logo onto work (Format_BGR888) in place with its top-left corner at (x, y); see BlendLogo.
void BlendInto(QImage& work, const QImage& logo, int x, int y, int master) {
  // The part of the logo that falls on the picture, in logo coordinates (64-bit so that far-off
  // positions cannot overflow).
  const long long fromCol = qMax(0LL, -static_cast<long long>(x));
  const long long fromRow = qMax(0LL, -static_cast<long long>(y));
  const long long toCol = qMin<long long>(logo.width(), static_cast<long long>(work.width()) - x);
  const long long toRow = qMin<long long>(logo.height(), static_cast<long long>(work.height()) - y);
  // This returns before any pixel is touched: a master of 0, from transparence 0, draws nothing.
  if (master <= 0 || logo.format() != QImage::Format_ARGB32) return;
  // A logo wholly off the picture leaves toRow <= fromRow or toCol <= fromCol, so the loops do
  // nothing; x = -300 with a 200-wide logo gives fromCol 300 and toCol 200.
  for (long long row = fromRow; row < toRow; ++row) {
    const auto* source = reinterpret_cast<const QRgb*>(logo.constScanLine(int(row)));
    // Each target pixel is three bytes, so the column offset is multiplied by 3.
    uchar* target = work.scanLine(int(row + y)) + (fromCol + x) * 3;
    for (long long col = fromCol; col < toCol; ++col, target += 3) {
      const QRgb pixel = source[col];
      // With logo alpha 255 and transparence 60, master is 153 and a is 153, so a channel of 0
      // under logo 255 becomes 0 + 255 x 153 / 255 = 153.
      const int a = qAlpha(pixel) * master / 255;
      // Fully transparent logo pixels are skipped, leaving those picture bytes exactly as they
      // were.
      if (a == 0) continue;
      // Format_BGR888 keeps blue, green, red in that order.
      const int logoChannels[3] = {qBlue(pixel), qGreen(pixel), qRed(pixel)};
      // The difference can be negative, and integer division truncates toward zero, so the change
      // rounds toward no change whether it lightens or darkens.
      for (int c = 0; c < 3; ++c)
        target[c] = static_cast<uchar>(target[c] + (logoChannels[c] - target[c]) * a / 255);
    }
  }
}

}  // namespace

void BlendLogo(Picture& picture, const QImage& logo, int x, int y, int transparence) {
  // The single-corner form forwards to the list form, so both share one conversion and one
  // write-back.
  BlendLogo(picture, logo, QList<QPoint>{QPoint(x, y)}, transparence);
}

void BlendLogo(Picture& picture, const QImage& logo, const QList<QPoint>& corners,
               int transparence) {
  // Work on a copy so that the picture changes only as a whole.
  QImage work = picture.Image.convertToFormat(QImage::Format_BGR888);
  // A null result from a non-null source means the conversion could not allocate; a null picture
  // just yields a null work image.
  if (work.isNull() && !picture.Image.isNull())
    throw PictureError(QStringLiteral("Out of memory stamping the logo"));
  // 60 gives 60 x 255 / 100 = 153 and 100 gives 255; values outside 0 to 100 are clamped first.
  const int master = qBound(0, transparence, 100) * 255 / 100;  // trunc(transparence x 2.55)
  // Corners are blended in order into the same copy, so where tiles overlap the later one lies
  // over the earlier.
  for (const QPoint& corner : corners) BlendInto(work, logo, corner.x(), corner.y(), master);
  picture.Image = work;
}

QImage ResampleLogo(const QImage& logo, QSize size) {
  const QImage argb = logo.convertToFormat(QImage::Format_ARGB32);
  // Colours weighted by alpha (premultiplied) and the alpha on its own plane, each resampled.
  QImage colour(argb.size(), QImage::Format_BGR888);
  QImage alpha(argb.size(), QImage::Format_Grayscale8);
  if (colour.isNull() || alpha.isNull())
    throw PictureError(QStringLiteral("Out of memory resizing the logo"));
  for (int row = 0; row < argb.height(); ++row) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(row));
    uchar* c = colour.scanLine(row);
    uchar* a = alpha.scanLine(row);
    for (int col = 0; col < argb.width(); ++col, c += 3) {
      const int weight = qAlpha(in[col]);
      // Premultiplied with rounding: blue 200 at alpha 128 stores (200 x 128 + 127) / 255 = 100.
      c[0] = static_cast<uchar>((qBlue(in[col]) * weight + 127) / 255);
      c[1] = static_cast<uchar>((qGreen(in[col]) * weight + 127) / 255);
      c[2] = static_cast<uchar>((qRed(in[col]) * weight + 127) / 255);
      a[col] = static_cast<uchar>(weight);
    }
  }
  // Colour and alpha are resampled with the same filter to the same size, so their pixels still
  // line up afterwards.
  const QImage sizedColour =
      ResampleImage(colour, size.width(), size.height(), ResampleFilter::Lanczos3);
  const QImage sizedAlpha =
      ResampleImage(alpha, size.width(), size.height(), ResampleFilter::Lanczos3);
  QImage result(size, QImage::Format_ARGB32);
  if (result.isNull()) throw PictureError(QStringLiteral("Out of memory resizing the logo"));
  for (int row = 0; row < size.height(); ++row) {
    const uchar* c = sizedColour.constScanLine(row);
    const uchar* a = sizedAlpha.constScanLine(row);
    auto* out = reinterpret_cast<QRgb*>(result.scanLine(row));
    for (int col = 0; col < size.width(); ++col, c += 3) {
      const int weight = a[col];
      // A zero alpha gives a fully transparent black pixel and avoids a division by zero below.
      if (weight == 0) {
        out[col] = 0;
        continue;
      }
      // Back from premultiplied; the filter's overshoot can leave a colour above its alpha.
      const auto unweighted = [weight](int v) {
        // The colour is capped at its alpha before dividing, and the result at 255; colour 100 at
        // alpha 128 gives (100 x 255 + 64) / 128 = 199.
        return qMin(255, (qMin(v, weight) * 255 + weight / 2) / weight);
      };
      // The resampled colour is BGR888, so c[2] is red and c[0] is blue.
      out[col] = qRgba(unweighted(c[2]), unweighted(c[1]), unweighted(c[0]), weight);
    }
  }
  return result;
}

StampOutcome StampImageWatermark(Picture& picture, const QString& imagePath,
                                 const ImageLogoOptions& options) {
  if (imagePath.isEmpty() || !QFileInfo::exists(imagePath) || picture.IsNull())
    return StampOutcome::Nothing;
  QImage logo;
  try {
    logo = ReadLogo(imagePath);
  } catch (const std::exception& e) {
    // Any failure while reading, including PictureError from ReadLogo, is thrown again as
    // LogoError naming the path with native separators.
    throw LogoError(QStringLiteral("The logo %1 cannot be read: %2")
                        .arg(QDir::toNativeSeparators(imagePath), ErrorText(e)));
  }
  if (options.RemoveBackground) RemoveBackgroundColor(logo, options.BackgroundColor);
  const QSize pictureSize(picture.Width(), picture.Height());
  int margin = 0;
  // The size is worked out after keying out; a RelativeSize of 0 keeps the logo's own size and
  // leaves the margin at 0.
  if (options.RelativeSize > 0) {
    const QSize size = RelativeLogoSize(logo.size(), pictureSize, options.RelativeSize);
    // A logo that would be too small returns before any resampling, so the picture is untouched.
    if (size.height() < kMinLogoHeight) return StampOutcome::TooSmall;
    if (size != logo.size()) logo = ResampleLogo(logo, size);
    margin = MarkMargin(std::min(logo.width(), logo.height()));
  }
  QList<QPoint> corners;
  // Tiled placement ignores the margin; every other position goes through GetWatermarkPos with it.
  if (options.Position == WatermarkPosition::Tiled)
    corners = TileCorners(pictureSize, logo.size(), logo.size(), 0);
  else
    corners = {GetWatermarkPos(picture, logo.width(), logo.height(), options.Position, margin)};
  // Blending goes into a copy so that an exception from BlendLogo leaves picture as it was; only
  // the copy's Image is taken back.
  Picture stamped = picture;
  BlendLogo(stamped, logo, corners, options.Transparence);
  picture.Image = stamped.Image;
  return StampOutcome::Stamped;
}

namespace {

enum class LogoState { None, Missing, Folder, Unreadable, Readable };

LogoState StateOfLogo(const QString& path) {
  if (path.isEmpty()) return LogoState::None;
  const QFileInfo info(path);
  if (!info.exists()) return LogoState::Missing;
  if (info.isDir()) return LogoState::Folder;
  // Checks run from cheapest to costliest, so only an existing regular file has its header read; a
  // FileType of 0 counts as unreadable.
  return ReadHeaderFacts(path).FileType == 0 ? LogoState::Unreadable : LogoState::Readable;
}

}  // namespace

QString LogoProblem(const QString& path) {
  switch (StateOfLogo(path)) {
    case LogoState::Missing:
      return QStringLiteral("There is no file at this path; the pictures get no logo.");
    case LogoState::Folder:
      return QStringLiteral(
          "This is a folder, not a picture file; a run would fail every picture.");
    case LogoState::Unreadable:
      return QStringLiteral(
          "This file is not a picture that can be read; a run would fail every picture.");
    case LogoState::None:
    case LogoState::Readable:
      // An empty path and a readable file both fall through to the empty string.
      break;
  }
  return {};
}

bool LogoUsable(const QString& path) {
  const LogoState state = StateOfLogo(path);
  // A missing file counts as usable, since a run then stamps nothing rather than failing.
  return state != LogoState::Folder && state != LogoState::Unreadable;
}

bool AddImageWatermark(Picture& picture, const QString& imagePath,
                       const ImageLogoOptions& options) {
  try {
    // Nothing and TooSmall give false here just as a thrown LogoError or PictureError does.
    return StampImageWatermark(picture, imagePath, options) == StampOutcome::Stamped;
  } catch (const std::exception&) {
    // An unreadable logo (or no memory) leaves the picture as it was; the caller goes on.
    return false;
  }
}
