// What the chunks of a PNG file say besides the pixels: resolution, metadata (eXIf, iCCP, XMP,
// the text chunks and the raw profiles other programs keep in them), the eXIf orientation and
// the animation control, for the reader (PngRead.cpp) and the codec's header read.

#include "imaging/codecs/PngChunks.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/Orientation.h"
#include "imaging/codecs/Png.h"
#include "imaging/codecs/PngGlue.h"

namespace Png {

namespace {

constexpr char kRawProfileKey[] = "Raw profile type ";

// ImageMagick and GraphicsMagick keep profiles in text chunks named "Raw profile type NAME":
// a line with the name, a line with the byte count, then the bytes in hexadecimal. Returns the
// bytes, or nothing when the text is not in that form.
QByteArray DecodeRawProfile(const QByteArray& text) {
  const QList<QByteArray> parts = text.simplified().split(' ');
  if (parts.size() < 3) return {};
  bool ok = false;
  const qsizetype length = parts[1].toLongLong(&ok);
  if (!ok || length <= 0) return {};
  const QByteArray hex = parts.mid(2).join();
  if (hex.size() < length * 2) return {};
  return QByteArray::fromHex(hex.left(length * 2));
}

// Puts a raw profile where it belongs; other raw profiles are dropped rather than shown as
// comments.
void TakeRawProfile(const char* key, const QByteArray& text, PictureParams& params) {
  const QByteArray name = QByteArray(key).mid(int(sizeof kRawProfileKey) - 1).toLower();
  QByteArray data = DecodeRawProfile(text);
  if (data.isEmpty()) return;
  if (name == "exif" || name == "app1") {
    if (data.startsWith(QByteArray("Exif\0\0", 6))) data.remove(0, 6);
    if (params.Exif.isEmpty() && (data.startsWith("II") || data.startsWith("MM")))
      params.Exif = data;
  } else if ((name == "icc" || name == "icm") && params.IccProfile.isEmpty()) {
    params.IccProfile = data;
  } else if (name == "xmp" && params.Xmp.isEmpty()) {
    params.Xmp = data;
  }
}

void ReadText(png_structp png, png_infop info, PictureParams& params) {
  png_textp texts = nullptr;
  const int count = png_get_text(png, info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    const png_text& t = texts[i];
    // iTXt is UTF-8; tEXt and zTXt are Latin-1.
    const bool international = t.compression >= PNG_ITXT_COMPRESSION_NONE;
    const std::size_t length = international ? t.itxt_length : t.text_length;
    const QByteArray bytes(t.text ? t.text : "", t.text ? qsizetype(length) : 0);
    if (qstrcmp(t.key, kXmpKey) == 0) {
      if (params.Xmp.isEmpty()) params.Xmp = bytes;
      continue;
    }
    if (t.key && qstrncmp(t.key, kRawProfileKey, sizeof kRawProfileKey - 1) == 0) {
      TakeRawProfile(t.key, bytes, params);
      continue;
    }
    params.Comments << (international ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes));
  }
}

}  // namespace

// Dots per inch from pHYs when it is given in pixels per metre.
std::pair<int, int> PhysDpi(png_structp png, png_infop info) {
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (!png_get_pHYs(png, info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER || x == 0 || y == 0)
    return {kDefaultDpi, kDefaultDpi};
  return {int(std::clamp(std::lround(x * kMetresPerInch), 1L, 1000000L)),
          int(std::clamp(std::lround(y * kMetresPerInch), 1L, 1000000L))};
}

void ReadMetadata(png_structp png, png_infop info, PictureParams& params) {
  png_bytep exif = nullptr;
  png_uint_32 exifLength = 0;
  if (params.Exif.isEmpty() && png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
    params.Exif = QByteArray(reinterpret_cast<const char*>(exif), qsizetype(exifLength));
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (params.IccProfile.isEmpty() &&
      png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile)
    params.IccProfile =
        QByteArray(reinterpret_cast<const char*>(profile), qsizetype(profileLength));
  ReadText(png, info, params);
}

// The orientation of the file's eXIf chunk, found by walking the chunk headers (no pixel data is
// decoded); kUpright when there is none.
int ExifChunkOrientation(ByteView data) {
  std::size_t at = sizeof kSignature;
  while (at + 12 <= data.size()) {
    const std::uint32_t length = png_get_uint_32(data.data() + at);
    const std::uint8_t* type = data.data() + at + 4;
    if (length > data.size() - at - 12) break;
    if (std::memcmp(type, "eXIf", 4) == 0)
      return ExifOrientation(
          QByteArray(reinterpret_cast<const char*>(data.data() + at + 8), qsizetype(length)));
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + std::size_t(length);
  }
  return kUpright;
}

// The chunk headers are walked up to the image data, where the animation control must stand.
FrameCount AnimationFrames(ByteView data) {
  std::size_t at = sizeof kSignature;
  std::uint32_t frames = 0;
  bool controlBeforeData = false;
  while (at + 12 <= data.size()) {
    const std::uint32_t length = png_get_uint_32(data.data() + at);
    const std::uint8_t* type = data.data() + at + 4;
    if (length > data.size() - at - 12) break;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
    if (std::memcmp(type, "acTL", 4) == 0 && length >= 8)
      frames = png_get_uint_32(data.data() + at + 8);
    if (std::memcmp(type, "fcTL", 4) == 0) controlBeforeData = true;
    at += 12 + std::size_t(length);
  }
  if (frames == 0) return {};
  const std::uint64_t count = std::uint64_t(frames) + (controlBeforeData ? 0 : 1);
  return {int(std::min<std::uint64_t>(count, INT32_MAX)), false};
}

}  // namespace Png
