#include "editor/EditorClipboard.h"

#include <QMimeData>
#include <QtEndian>
#include <exception>

#include "imaging/PictureIO.h"
#include "util/Errors.h"

const QString kAlphaBlockMimeType = QStringLiteral("application/x-quillomar-alpha");
const QString kPngMimeType = QStringLiteral("image/png");

namespace {

QImage Argb32(const QImage& picture) {
  QImage argb = picture.format() == QImage::Format_ARGB32
                    ? picture
                    : picture.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull() && !picture.isNull())
    throw QuillomarError(QStringLiteral("Not enough memory for the picture."));
  return argb;
}

// A PNG file's bytes as Format_ARGB32 with the file's alpha; null when they cannot be read.
QImage PngWithAlpha(const QByteArray& bytes) {
  try {
    const Picture png = ReadPictureFromMemory(
        ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        QStringLiteral("png"));
    QImage argb = Argb32(png.Image);
    if (!png.HasAlpha() || png.Alpha.size() != argb.size()) return argb;
    // Each pixel's alpha byte as the file has it, the colours untouched (painting the alpha in
    // would round the colours of pixels that are not fully opaque).
    const QImage alpha = png.Alpha.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
      const uchar* a = alpha.constScanLine(y);
      if (!row || !a) return {};
      for (int x = 0; x < argb.width(); ++x) row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(a[x]) << 24);
    }
    return argb;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

QByteArray AlphaBlock(const QImage& picture) {
  const QImage argb = Argb32(picture);
  const qsizetype count = qsizetype(argb.width()) * argb.height();
  QByteArray block(4 + count, Qt::Uninitialized);
  qToLittleEndian(quint32(count), block.data());
  char* out = block.data() + 4;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) *out++ = char(qAlpha(row[x]));
  }
  return block;
}

void RestoreAlpha(QImage& picture, const QByteArray& block) {
  const qsizetype pixels = qsizetype(picture.width()) * picture.height();
  const qsizetype count = block.size() >= 4 ? qFromLittleEndian<quint32>(block.constData()) : -1;
  if (count != pixels)
    throw QuillomarError(QStringLiteral(
        "Alpha count does not match Bitmap pixel count, PasteBitmap32FromClipboard(const Dest: "
        "TBitmap32); (uImageEditor)"));
  if (block.size() - 4 < count)
    throw QuillomarError(
        QStringLiteral("The transparency on the clipboard is shorter than its picture."));
  QImage argb = Argb32(picture);
  const auto* in = reinterpret_cast<const uchar*>(block.constData()) + 4;
  for (int y = 0; y < argb.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(argb.scanLine(y));
    if (!row) throw QuillomarError(QStringLiteral("Not enough memory for the picture."));
    for (int x = 0; x < argb.width(); ++x) row[x] = (row[x] & 0x00FFFFFFu) | (QRgb(*in++) << 24);
  }
  picture = argb;
}

QMimeData* ClipboardDataFor(const QImage& picture) {
  const QImage argb = Argb32(picture);
  // The standard picture carries the colours only, fully opaque: converting a (not
  // premultiplied) 32-bit picture to RGB32 drops the alpha and keeps the colours as they are,
  // also under transparent pixels.
  const QImage colours = argb.convertToFormat(QImage::Format_RGB32);
  if (colours.isNull() && !argb.isNull())
    throw QuillomarError(QStringLiteral("Not enough memory for the picture."));
  auto* data = new QMimeData;
  data->setImageData(colours);
  data->setData(kAlphaBlockMimeType, AlphaBlock(argb));
  return data;
}

std::optional<QImage> PictureFromClipboard(const QMimeData* data) {
  if (!data) return std::nullopt;
  const bool ownCopy = data->hasFormat(kAlphaBlockMimeType);
  // Another program's PNG: its own bytes, since the standard picture that the clipboard makes
  // of them may have lost the alpha on the way.
  if (!ownCopy && data->hasFormat(kPngMimeType)) {
    const QImage png = PngWithAlpha(data->data(kPngMimeType));
    if (!png.isNull()) return png;
  }
  if (!data->hasImage()) return std::nullopt;
  QImage picture = qvariant_cast<QImage>(data->imageData());
  if (picture.isNull()) return std::nullopt;
  picture = Argb32(picture);
  if (ownCopy) RestoreAlpha(picture, data->data(kAlphaBlockMimeType));
  return picture;
}
