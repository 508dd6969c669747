// Writing PNG files: the picture planned into one of PNG's layouts, every chunk written by
// libpng before the image data, and the image data filtered and compressed in one piece
// (PngImageData).

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "imaging/ColorReduce.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/Png.h"
#include "imaging/codecs/PngGlue.h"
#include "imaging/codecs/PngImageData.h"

namespace Png {

namespace {

constexpr char kCommentKey[] = "Comment";

struct DeviceSink {
  QIODevice* Device = nullptr;
  bool Failed = false;
};

void WriteToDevice(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<DeviceSink*>(png_get_io_ptr(png));
  bool ok = false;
  try {  // no C++ exception may cross libpng's C frames
    ok = sink->Device->write(reinterpret_cast<const char*>(data), qint64(length)) == qint64(length);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    sink->Failed = true;
    png_error(png, "write error");
  }
}

void FlushDevice(png_structp) {}

struct Writer {
  ErrorState Err;
  DeviceSink Sink;
  png_structp Png = nullptr;
  png_infop Info = nullptr;

  explicit Writer(QIODevice& device) {
    Sink.Device = &device;
    Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Err, ErrorFn, WarningFn);
    if (Png) Info = png_create_info_struct(Png);
    if (!Info) throw PictureError(QStringLiteral("Not enough memory to write the PNG picture."));
  }
  ~Writer() { png_destroy_write_struct(&Png, &Info); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
};

enum class Layout { Palette, Grey, GreyAlpha, Rgb, Rgba };

// Everything the encoder needs, prepared before libpng is called.
struct WritePlan {
  Layout Kind = Layout::Rgb;
  QImage Image;  // BGR888, Indexed8 (one index a byte) or Mono (packed, most significant first)
  QImage Alpha;  // Grayscale8 of the same size, for GreyAlpha and Rgba
  int BitDepth = 8;
  bool PackIndexes = false;  // Indexed8 written below 8 bits: libpng packs the bytes
  std::vector<png_color> Palette;
  std::vector<png_byte> Transparency;  // alpha per palette entry, trailing opaque ones trimmed
};

bool IsGreyBgr(const QImage& bgr) {
  for (int y = 0; y < bgr.height(); ++y) {
    const uchar* p = bgr.constScanLine(y);
    for (int x = 0; x < bgr.width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

int SmallestDepthFor(int entries) {
  for (int depth : {1, 2, 4})
    if ((1 << depth) >= entries) return depth;
  return 8;
}

// Palette, depth and transparency for an Indexed8 or Mono image; false when the alpha plane
// cannot be expressed per palette entry (then the picture is written as RGBA).
bool PlanPalette(const Picture& picture, const QImage& alpha, WritePlan& plan) {
  QImage image = picture.Image;
  const bool mono =
      image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
  if (image.format() == QImage::Format_MonoLSB) image = image.convertToFormat(QImage::Format_Mono);
  const int width = image.width();

  int entries = mono ? 2 : std::max(1, int(image.colorCount()));
  if (!mono) {
    int highest = 0;
    for (int y = 0; y < image.height(); ++y) {
      const uchar* p = image.constScanLine(y);
      for (int x = 0; x < width; ++x) highest = std::max(highest, int(p[x]));
    }
    entries = std::max(entries, highest + 1);
  }

  std::vector<int> entryAlpha(std::size_t(entries), -1);
  for (int i = 0; i < entries; ++i) {
    QRgb c = i < image.colorCount() ? image.color(i)
                                    : (mono && i == 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    plan.Palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
    entryAlpha[std::size_t(i)] = qAlpha(c);
  }
  if (!alpha.isNull()) {
    // The plane must agree with one alpha per entry; it replaces the palette's own alpha.
    std::vector<int> seen(std::size_t(entries), -1);
    for (int y = 0; y < image.height(); ++y) {
      const uchar* p = image.constScanLine(y);
      const uchar* a = alpha.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        const int index = mono ? (p[x >> 3] >> (7 - (x & 7))) & 1 : p[x];
        int& s = seen[std::size_t(index)];
        if (s < 0)
          s = a[x];
        else if (s != a[x])
          return false;
      }
    }
    for (int i = 0; i < entries; ++i)
      if (seen[std::size_t(i)] >= 0) entryAlpha[std::size_t(i)] = seen[std::size_t(i)];
  }
  int lastTransparent = -1;
  for (int i = 0; i < entries; ++i)
    if (entryAlpha[std::size_t(i)] < 255) lastTransparent = i;
  for (int i = 0; i <= lastTransparent; ++i)
    plan.Transparency.push_back(png_byte(entryAlpha[std::size_t(i)]));

  plan.Kind = Layout::Palette;
  plan.Image = image;
  if (mono) {
    plan.BitDepth = 1;
  } else {
    const int wanted = picture.Params.BitsPerSample;
    const bool fits =
        (wanted == 1 || wanted == 2 || wanted == 4 || wanted == 8) && (1 << wanted) >= entries;
    plan.BitDepth = fits ? wanted : SmallestDepthFor(entries);
    plan.PackIndexes = plan.BitDepth < 8;
  }
  return true;
}

WritePlan PlanFor(const Picture& picture) {
  WritePlan plan;
  QImage alpha;
  if (picture.HasAlpha() && picture.Alpha.size() == picture.Image.size())
    alpha = picture.Alpha.format() == QImage::Format_Grayscale8
                ? picture.Alpha
                : picture.Alpha.convertToFormat(QImage::Format_Grayscale8);

  const QImage::Format format = picture.Image.format();
  if ((format == QImage::Format_Indexed8 || format == QImage::Format_Mono ||
       format == QImage::Format_MonoLSB) &&
      PlanPalette(picture, alpha, plan))
    return plan;

  plan.Image = format == QImage::Format_BGR888
                   ? picture.Image
                   : picture.Image.convertToFormat(QImage::Format_BGR888);

  // Params of one sample of fewer than 8 bits, or an 8-bit palette (a black-and-white or
  // palette picture read from a file, or asked for by the colour options), keep that depth
  // when the pixels still fit it; 8-bit grey stays grey. Pixels that no longer fit (a resized
  // picture has new shades) are written in grey or colour rather than reduced here.
  const int bits = picture.Params.BitsPerSample;
  if (picture.Params.SamplesPerPixel == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
      !(bits == 8 && IsGreyBgr(plan.Image)) && CountColors(plan.Image, 1 << bits) <= (1 << bits)) {
    Picture indexed = picture;
    indexed.Image = ReduceColors(plan.Image, 1 << bits, false);
    WritePlan palettePlan;
    if (PlanPalette(indexed, alpha, palettePlan)) return palettePlan;
  }

  // A picture read as grey (with or without alpha) that is still grey stays grey.
  const int samples = picture.Params.SamplesPerPixel;
  const bool grey = samples <= 2 && IsGreyBgr(plan.Image);
  if (!alpha.isNull()) {
    plan.Alpha = alpha;
    plan.Kind = grey ? Layout::GreyAlpha : Layout::Rgba;
  } else {
    plan.Kind = grey ? Layout::Grey : Layout::Rgb;
  }
  return plan;
}

// Row y in the file's layout: samples in the file's order (red first), indexes packed below 8
// bits, most significant first.
void FileRow(const WritePlan& plan, int y, std::uint8_t* row) {
  const uchar* p = plan.Image.constScanLine(y);
  const int width = plan.Image.width();
  switch (plan.Kind) {
    case Layout::Palette:
      if (plan.PackIndexes) {
        const int depth = plan.BitDepth;
        const int mask = (1 << depth) - 1;
        std::memset(row, 0, (std::size_t(width) * std::size_t(depth) + 7) / 8);
        for (int x = 0; x < width; ++x) {
          const int bit = x * depth;
          row[bit >> 3] |= std::uint8_t((p[x] & mask) << (8 - depth - (bit & 7)));
        }
      } else {  // one index a byte, or a 1-bit picture packed already
        std::memcpy(row, p, (std::size_t(width) * std::size_t(plan.BitDepth) + 7) / 8);
      }
      return;
    case Layout::Rgb:
      for (int x = 0; x < width; ++x, p += 3, row += 3) {
        row[0] = p[2];
        row[1] = p[1];
        row[2] = p[0];
      }
      return;
    case Layout::Grey:
      for (int x = 0; x < width; ++x) row[x] = p[3 * x + 1];
      return;
    case Layout::GreyAlpha: {
      const uchar* a = plan.Alpha.constScanLine(y);
      for (int x = 0; x < width; ++x) {
        row[2 * x] = p[3 * x + 1];
        row[2 * x + 1] = a[x];
      }
      return;
    }
    case Layout::Rgba: {
      const uchar* a = plan.Alpha.constScanLine(y);
      for (int x = 0; x < width; ++x, p += 3, row += 4) {
        row[0] = p[2];
        row[1] = p[1];
        row[2] = p[0];
        row[3] = a[x];
      }
      return;
    }
  }
}

int SamplesOf(Layout kind) {
  switch (kind) {
    case Layout::GreyAlpha:
      return 2;
    case Layout::Rgb:
      return 3;
    case Layout::Rgba:
      return 4;
    default:
      return 1;
  }
}

// The image data: every row filtered (adaptively, except for palettes and depths below 8 bits,
// whose rows stay unfiltered as libpng leaves them), then compressed in one piece and written
// after the chunks before it.
void WriteImageRows(const WritePlan& plan, int pngLevel, QIODevice& out) {
  const int width = plan.Image.width();
  const int height = plan.Image.height();
  const int bits = SamplesOf(plan.Kind) * plan.BitDepth;
  const std::size_t rowBytes = (std::size_t(width) * std::size_t(bits) + 7) / 8;
  const std::size_t size = (rowBytes + 1) * std::size_t(height);
  std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[size]);
  if (!filtered) throw PictureError(QStringLiteral("Not enough memory to write the PNG picture."));
  const bool adaptive = plan.Kind != Layout::Palette && plan.BitDepth >= 8;
  PngImageData::FilterRows(
      rowBytes, std::max(1, bits / 8), height,
      adaptive ? PngImageData::AdaptiveChoice(pngLevel) : PngImageData::FilterChoice::None,
      [&plan](int y, std::uint8_t* row) { FileRow(plan, y, row); }, filtered.get());
  PngImageData::WriteImageData(out, std::move(filtered), size, pngLevel);
}

int ColorTypeOf(Layout kind) {
  switch (kind) {
    case Layout::Palette:
      return PNG_COLOR_TYPE_PALETTE;
    case Layout::Grey:
      return PNG_COLOR_TYPE_GRAY;
    case Layout::GreyAlpha:
      return PNG_COLOR_TYPE_GRAY_ALPHA;
    case Layout::Rgb:
      return PNG_COLOR_TYPE_RGB;
    case Layout::Rgba:
      return PNG_COLOR_TYPE_RGB_ALPHA;
  }
  return PNG_COLOR_TYPE_RGB;
}

// A text chunk's strings, kept alive until libpng has copied them.
struct TextChunk {
  QByteArray Key;
  QByteArray Text;
  bool International = false;
};
}  // namespace

void WritePng(const Picture& picture, QIODevice& out) {
  if (picture.IsNull()) throw PictureError(QStringLiteral("There is no picture to write."));
  const PictureParams& params = picture.Params;
  const WritePlan plan = PlanFor(picture);
  const int width = plan.Image.width();
  const int height = plan.Image.height();

  std::vector<TextChunk> chunks;
  for (const QString& comment : params.Comments) {
    bool latin1 = std::all_of(comment.begin(), comment.end(),
                              [](QChar c) { return c.unicode() > 0 && c.unicode() < 256; });
    chunks.push_back({kCommentKey, latin1 ? comment.toLatin1() : comment.toUtf8(), !latin1});
  }
  if (!params.Xmp.isEmpty()) chunks.push_back({kXmpKey, params.Xmp, true});
  std::vector<png_text> texts(chunks.size());
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    png_text& t = texts[i];
    std::memset(&t, 0, sizeof t);
    t.compression = chunks[i].International ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
    t.key = chunks[i].Key.data();
    t.text = chunks[i].Text.data();
    if (chunks[i].International)
      t.itxt_length = std::size_t(chunks[i].Text.size());
    else
      t.text_length = std::size_t(chunks[i].Text.size());
  }
  // libpng accepts eXIf only in its TIFF form, starting with a byte-order mark.
  // The picture is upright: the written EXIF block says so, whatever the source's said.
  QByteArray exif = params.Exif;
  MarkExifUpright(exif);
  const bool writeExif = exif.size() >= 8 && (exif.startsWith("II") || exif.startsWith("MM"));
  const QByteArray& icc = params.IccProfile;
  const png_uint_32 ppmX = png_uint_32(std::lround(std::max(1, params.DpiX) / kMetresPerInch));
  const png_uint_32 ppmY = png_uint_32(std::lround(std::max(1, params.DpiY) / kMetresPerInch));

  Writer w(out);
  const bool ok = Protected(w.Png, [&] {
    png_set_write_fn(w.Png, &w.Sink, WriteToDevice, FlushDevice);
    // A profile libpng finds inconsistent is left out with a warning instead of failing.
    png_set_benign_errors(w.Png, 1);
    png_set_IHDR(w.Png, w.Info, png_uint_32(width), png_uint_32(height), plan.BitDepth,
                 ColorTypeOf(plan.Kind), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (plan.Kind == Layout::Palette) {
      png_set_PLTE(w.Png, w.Info, plan.Palette.data(), int(plan.Palette.size()));
      if (!plan.Transparency.empty())
        png_set_tRNS(w.Png, w.Info, plan.Transparency.data(), int(plan.Transparency.size()),
                     nullptr);
    }
    png_set_pHYs(w.Png, w.Info, ppmX, ppmY, PNG_RESOLUTION_METER);
    if (!icc.isEmpty())
      png_set_iCCP(w.Png, w.Info, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                   reinterpret_cast<png_const_bytep>(icc.constData()), png_uint_32(icc.size()));
    if (writeExif)
      png_set_eXIf_1(w.Png, w.Info, png_uint_32(exif.size()),
                     reinterpret_cast<png_bytep>(const_cast<char*>(exif.constData())));
    if (!texts.empty()) png_set_text(w.Png, w.Info, texts.data(), int(texts.size()));
    // Every chunk is written here, before the image data (libpng would write none after it).
    png_write_info(w.Png, w.Info);
  });
  if (!ok) {
    if (w.Sink.Failed)
      throw PictureError(QStringLiteral("Cannot write the PNG picture: %1").arg(out.errorString()));
    throw PictureError(QStringLiteral("Cannot write the PNG picture: %1")
                           .arg(QString::fromLocal8Bit(w.Err.Message)));
  }
  WriteImageRows(plan, params.PngLevel, out);
}

qint64 WritePngMemoryEstimate(int width, int height, bool alpha) {
  // The filtered rows (up to four samples a pixel and a filter byte a row), and the compressed
  // stream, which for rows deflate cannot shrink is as large; the device's copy of that stream
  // is taken after the rows are freed. A palette's reduction is far smaller than these; the
  // compressor's own state takes a few megabytes.
  const qint64 rows = (qint64(width) * (alpha ? 4 : 3) + 1) * height;
  return 2 * rows + (8 << 20);
}

}  // namespace Png
