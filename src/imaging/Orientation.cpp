#include "imaging/Orientation.h"

#include <QRegularExpression>
#include <cstdint>
#include <cstring>

#include "imaging/PictureLimits.h"

namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Where the value of the Orientation entry of the first directory lies in a TIFF-structured
// block, with the block's byte order; -1 when there is none.
qsizetype OrientationValueAt(const QByteArray& exif, bool& bigEndian) {
  const auto* d = reinterpret_cast<const std::uint8_t*>(exif.constData());
  const qsizetype size = exif.size();
  if (size < 8) return -1;
  if (d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0)
    bigEndian = false;
  else if (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42)
    bigEndian = true;
  else
    return -1;
  const auto u16 = [&](qsizetype at) {
    return bigEndian ? std::uint16_t(d[at] << 8 | d[at + 1])
                     : std::uint16_t(d[at + 1] << 8 | d[at]);
  };
  const auto u32 = [&](qsizetype at) {
    return bigEndian ? std::uint32_t(d[at]) << 24 | std::uint32_t(d[at + 1]) << 16 |
                           std::uint32_t(d[at + 2]) << 8 | d[at + 3]
                     : std::uint32_t(d[at + 3]) << 24 | std::uint32_t(d[at + 2]) << 16 |
                           std::uint32_t(d[at + 1]) << 8 | d[at];
  };
  const std::uint32_t ifd = u32(4);
  if (ifd < 8 || qsizetype(ifd) > size - 2) return -1;
  const int count = u16(ifd);
  for (int i = 0; i < count; ++i) {
    const qsizetype at = qsizetype(ifd) + 2 + 12 * qsizetype(i);
    if (at > size - 12) break;
    if (u16(at) == kOrientationTag && u16(at + 2) == kShortType && u32(at + 4) >= 1)
      return at + 8;  // one SHORT fits the entry itself
  }
  return -1;
}

// Copies the pixels of src (bytes per pixel bpp) into the upright picture dst: each row of dst
// walks src from a corner along a row or a column.
void Reorient(const QImage& src, QImage& dst, int orientation, int bpp) {
  const int w = dst.width(), h = dst.height();
  const qsizetype line = src.bytesPerLine();
  const int sw = src.width(), sh = src.height();
  for (int y = 0; y < h; ++y) {
    // The source pixel of (0, y) and the step in bytes from one pixel of the row to the next.
    int sx = 0, sy = 0;
    qsizetype step = bpp;
    switch (orientation) {
      case 2:
        sx = sw - 1, sy = y, step = -bpp;
        break;
      case 3:
        sx = sw - 1, sy = sh - 1 - y, step = -bpp;
        break;
      case 4:
        sx = 0, sy = sh - 1 - y, step = bpp;
        break;
      case 5:
        sx = y, sy = 0, step = line;
        break;
      case 6:
        sx = y, sy = sh - 1, step = -line;
        break;
      case 7:
        sx = sw - 1 - y, sy = sh - 1, step = -line;
        break;
      case 8:
        sx = sw - 1 - y, sy = 0, step = line;
        break;
      default:
        sx = 0, sy = y, step = bpp;
        break;
    }
    const std::uint8_t* in = src.constScanLine(sy) + qsizetype(sx) * bpp;
    std::uint8_t* out = dst.scanLine(y);
    if (bpp == 3) {
      for (int x = 0; x < w; ++x, in += step, out += 3) std::memcpy(out, in, 3);
    } else {
      for (int x = 0; x < w; ++x, in += step) out[x] = *in;
    }
  }
}

QImage Reoriented(const QImage& src, int orientation) {
  if (src.isNull()) return src;
  const bool swap = SwapsSides(orientation);
  const int bpp = src.depth() / 8;
  QImage dst = NewPictureImage(swap ? src.height() : src.width(), swap ? src.width() : src.height(),
                               src.format());
  Reorient(src, dst, orientation, bpp);
  return dst;
}

}  // namespace

int ExifOrientation(const QByteArray& exif) {
  bool bigEndian = false;
  const qsizetype at = OrientationValueAt(exif, bigEndian);
  if (at < 0) return kUpright;
  const auto* d = reinterpret_cast<const std::uint8_t*>(exif.constData()) + at;
  const int value = bigEndian ? d[0] << 8 | d[1] : d[1] << 8 | d[0];
  return value >= 1 && value <= 8 ? value : kUpright;
}

int ExifOrientationValue(const QByteArray& exif) {
  bool bigEndian = false;
  const qsizetype at = OrientationValueAt(exif, bigEndian);
  if (at < 0) return -1;
  const auto* d = reinterpret_cast<const std::uint8_t*>(exif.constData()) + at;
  return bigEndian ? d[0] << 8 | d[1] : d[1] << 8 | d[0];
}

bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

QSize UprightSize(QSize stored, int orientation) {
  return SwapsSides(orientation) ? stored.transposed() : stored;
}

void MarkExifUpright(QByteArray& exif) {
  bool bigEndian = false;
  const qsizetype at = OrientationValueAt(exif, bigEndian);
  if (at < 0) return;
  char* d = exif.data() + at;
  d[bigEndian ? 0 : 1] = 0;
  d[bigEndian ? 1 : 0] = char(kUpright);
}

void OrientUpright(Picture& picture, int orientation) {
  if (orientation >= 2 && orientation <= 8) {
    // Anything other than 24-bit pixels and 8-bit planes is brought to those first.
    if (picture.Image.format() != QImage::Format_BGR888)
      picture.Image = picture.Image.convertToFormat(QImage::Format_BGR888);
    if (picture.HasAlpha() && picture.Alpha.format() != QImage::Format_Grayscale8)
      picture.Alpha = picture.Alpha.convertToFormat(QImage::Format_Grayscale8);
    picture.Image = Reoriented(picture.Image, orientation);
    picture.Alpha = Reoriented(picture.Alpha, orientation);
    if (SwapsSides(orientation)) std::swap(picture.Params.Width, picture.Params.Height);
  }
  MarkUpright(picture.Params);
}

void MarkUpright(PictureParams& params) {
  MarkExifUpright(params.Exif);
  if (params.Xmp.contains("tiff:Orientation")) {
    // Both forms of the property: an attribute tiff:Orientation="6" and an element
    // <tiff:Orientation>6</tiff:Orientation>. The value is one digit either way.
    static const QRegularExpression property(
        QStringLiteral(R"(tiff:Orientation\s*(?:=\s*["']|>\s*)([1-8])\s*["'<])"));
    QByteArray& xmp = params.Xmp;
    const QString text = QString::fromLatin1(xmp);  // one byte a character, as the offsets need
    for (auto it = property.globalMatch(text); it.hasNext();) xmp[it.next().capturedStart(1)] = '1';
  }
}
