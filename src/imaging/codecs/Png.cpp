// PNG reading and writing through libpng.
//
// libpng reports errors through an error function that must not return; ours longjmps to the
// setjmp placed by Protected(), and the C++ side throws PictureError. Every libpng call that can
// fail runs inside a Protected() lambda holding only trivially destructible locals, so the jump
// never skips a destructor. Warnings are dropped.

#include <png.h>

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "imaging/ColorReduce.h"
#include "imaging/Damage.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/PngImageData.h"

namespace {

const QString kDescription = QStringLiteral("PNG image");
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr char kXmpKey[] = "XML:com.adobe.xmp";
constexpr char kCommentKey[] = "Comment";
constexpr char kRawProfileKey[] = "Raw profile type ";
constexpr double kMetresPerInch = 0.0254;

struct ErrorState {
  char Message[200] = {};
};

void ErrorFn(png_structp png, png_const_charp message) {
  if (auto* state = static_cast<ErrorState*>(png_get_error_ptr(png)))
    std::snprintf(state->Message, sizeof state->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void WarningFn(png_structp, png_const_charp) {}

// Runs f with png's jump buffer armed; false when libpng failed inside it. f must not own
// objects with destructors.
template <typename F>
bool Protected(png_structp png, F&& f) {
  if (setjmp(png_jmpbuf(png))) return false;
  f();
  return true;
}

// The bytes libpng reads: the file, or pieces of it read one after the other.
struct MemorySource {
  ByteView Parts[3];
  int PartCount = 0;
  int Part = 0;
  std::size_t Pos = 0;     // within the part
  bool Exhausted = false;  // libpng asked for bytes past the end
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  while (length > 0) {
    if (src->Part >= src->PartCount) {
      src->Exhausted = true;
      png_error(png, "The file is truncated.");
    }
    const ByteView part = src->Parts[src->Part];
    const std::size_t n = std::min<std::size_t>(length, part.size() - src->Pos);
    std::memcpy(out, part.data() + src->Pos, n);
    out += n;
    length -= n;
    src->Pos += n;
    if (src->Pos == part.size()) {
      ++src->Part;
      src->Pos = 0;
    }
  }
}

// Owns a libpng reader and its two info structs.
struct Reader {
  ErrorState Err;
  MemorySource Source;
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  png_infop End = nullptr;

  explicit Reader(ByteView data) {
    if (data.size() < sizeof kSignature || std::memcmp(data.data(), kSignature, 8) != 0)
      throw PictureError(QStringLiteral("Cannot read the PNG picture: not a PNG file."));
    Source.Parts[0] = data;
    Source.PartCount = 1;
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Err, ErrorFn, WarningFn);
    if (Png) Info = png_create_info_struct(Png);
    if (Info) End = png_create_info_struct(Png);
    if (!End) throw PictureError(QStringLiteral("Not enough memory to read the PNG picture."));
  }
  ~Reader() { png_destroy_read_struct(&Png, &Info, &End); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  [[noreturn]] void Fail() const {
    throw PictureError(
        QStringLiteral("Cannot read the PNG picture: %1").arg(QString::fromLocal8Bit(Err.Message)));
  }
};

struct HeaderInfo {
  png_uint_32 Width = 0;
  png_uint_32 Height = 0;
  int BitDepth = 0;
  int ColorType = 0;
  int Interlace = 0;
};

// Reads the chunks before the pixel data; false when libpng failed.
bool TryReadInfo(Reader& r, HeaderInfo& h) {
  return Protected(r.Png, [&] {
    png_set_read_fn(r.Png, &r.Source, ReadFromMemory);
    png_read_info(r.Png, r.Info);
    png_get_IHDR(r.Png, r.Info, &h.Width, &h.Height, &h.BitDepth, &h.ColorType, &h.Interlace,
                 nullptr, nullptr);
  });
}

// Reads the chunks before the pixel data. Throws PictureError.
HeaderInfo ReadInfo(Reader& r) {
  HeaderInfo h;
  if (!TryReadInfo(r, h)) r.Fail();
  return h;
}

int SamplesOf(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:  // grey, palette
      return 1;
  }
}

// Dots per inch from pHYs when it is given in pixels per metre.
void PhysToDpi(png_structp png, png_infop info, int& dpiX, int& dpiY) {
  dpiX = dpiY = kDefaultDpi;
  png_uint_32 x = 0, y = 0;
  int unit = PNG_RESOLUTION_UNKNOWN;
  if (!png_get_pHYs(png, info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER || x == 0 || y == 0)
    return;
  dpiX = int(std::clamp(std::lround(x * kMetresPerInch), 1L, 1000000L));
  dpiY = int(std::clamp(std::lround(y * kMetresPerInch), 1L, 1000000L));
}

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

// Share of the pixels of each of the seven Adam7 passes, in 64ths.
constexpr int kAdam7Share[7] = {1, 1, 2, 4, 8, 16, 32};

// How many of the picture's pixels a read that stopped at row of pass left undecoded.
long long PixelsMissing(long long width, long long height, int passes, int pass, int row) {
  const long long pixels = width * height;
  if (passes <= 1) return (height - row) * width;
  long long share64 = 0;  // in 64ths of the picture, times the height
  for (int p = pass; p < 7; ++p) share64 += kAdam7Share[p] * (p == pass ? height - row : height);
  return std::min(pixels, pixels * share64 / (64 * height));
}

// Moves the alpha bytes of BGRA rows into their own plane.
void SplitAlpha(const png_byte* bgra, uchar* bgr, uchar* alpha, int width) {
  for (int x = 0; x < width; ++x, bgra += 4, bgr += 3) {
    bgr[0] = bgra[0];
    bgr[1] = bgra[1];
    bgr[2] = bgra[2];
    alpha[x] = bgra[3];
  }
}

// The params of a picture read, from the chunks libpng read (those after the pixel data only
// when endRead).
void FillParams(Reader& r, const HeaderInfo& h, bool endRead, PictureParams& params) {
  params.FileType = PictureFileType::Png;
  params.FormatDescription = kDescription;
  params.Width = int(h.Width);
  params.Height = int(h.Height);
  params.BitsPerSample = h.BitDepth;
  params.SamplesPerPixel = SamplesOf(h.ColorType);
  PhysToDpi(r.Png, r.Info, params.DpiX, params.DpiY);
  ReadMetadata(r.Png, r.Info, params);
  if (endRead) ReadMetadata(r.Png, r.End, params);
}

const QString kEndsAfterPicture = QStringLiteral(
    "the file ends early after the picture, what followed it in the file is missing");

// Chunks libpng does not know (and the empty IDAT chunk below) are passed over.
int SkipChunk(png_structp, png_unknown_chunkp) { return 1; }

// A whole intact file of 8-bit samples, not interlaced, read without libpng's row reader: the
// image data is decompressed in one piece by libdeflate into the memory of the picture itself
// (at its end, so that each row written over the front never reaches a row still to be read),
// and there unfiltered and brought to blue-green-red row by row. libpng reads every other chunk
// as usual, from the file with its image data replaced by one empty IDAT chunk. Any other file,
// and any damage, gives nothing: the caller then reads the file row by row through libpng,
// which reads what a damaged file holds.
std::optional<Picture> ReadInOnePiece(ByteView data) {
  PngImageData::Chunks chunks;
  if (!PngImageData::FindChunks(data, chunks)) return std::nullopt;
  static const std::vector<std::uint8_t> kEmptyIdat = PngImageData::EmptyChunk("IDAT");
  Reader r(data);
  r.Source.Parts[0] = data.first(chunks.Begin);
  r.Source.Parts[1] = ByteView(kEmptyIdat.data(), kEmptyIdat.size());
  r.Source.Parts[2] = data.subspan(chunks.End);
  r.Source.PartCount = 3;
  HeaderInfo h;
  if (!Protected(r.Png,
                 [&] {
                   static const png_byte kIdat[5] = {'I', 'D', 'A', 'T', '\0'};
                   png_set_keep_unknown_chunks(r.Png, PNG_HANDLE_CHUNK_NEVER, kIdat, 1);
                   png_set_read_user_chunk_fn(r.Png, nullptr, SkipChunk);
                 }) ||
      !TryReadInfo(r, h))
    return std::nullopt;
  const bool transparency = png_get_valid(r.Png, r.Info, PNG_INFO_tRNS);
  if (h.BitDepth != 8 || h.Interlace != PNG_INTERLACE_NONE ||
      (transparency && h.ColorType != PNG_COLOR_TYPE_PALETTE))
    return std::nullopt;
  CheckPictureSize(h.Width, h.Height);

  // The palette as blue-green-red and alpha; entries the file does not give are black.
  std::uint8_t lut[256][3] = {};
  std::uint8_t lutAlpha[256];
  std::memset(lutAlpha, 255, sizeof lutAlpha);
  if (h.ColorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(r.Png, r.Info, &palette, &count) || !palette) return std::nullopt;
    for (int i = 0; i < std::min(count, 256); ++i) {
      lut[i][0] = palette[i].blue;
      lut[i][1] = palette[i].green;
      lut[i][2] = palette[i].red;
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (transparency && png_get_tRNS(r.Png, r.Info, &alpha, &alphaCount, nullptr) && alpha)
      std::memcpy(lutAlpha, alpha, std::size_t(std::clamp(alphaCount, 0, 256)));
  }

  const int width = int(h.Width);
  const int height = int(h.Height);
  const int channels = SamplesOf(h.ColorType);
  const bool hasAlpha = (h.ColorType & PNG_COLOR_MASK_ALPHA) || transparency;
  const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
  const std::size_t size = (rowBytes + 1) * std::size_t(height);
  const std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  const std::size_t lead =
      stride > rowBytes + 1 ? (stride - rowBytes - 1) * std::size_t(height) : 0;
  const std::size_t total = std::max(stride * std::size_t(height), lead + size);
  std::unique_ptr<std::uint8_t, void (*)(void*)> buffer(
      static_cast<std::uint8_t*>(std::malloc(total)), std::free);
  if (!buffer)
    throw PictureError(
        QStringLiteral("Not enough memory for a %1 x %2 picture.").arg(width).arg(height));
  PreferHugePages(buffer.get(), total);
  if (!PngImageData::Decompress(chunks, buffer.get() + lead, size)) return std::nullopt;

  Picture picture;
  if (hasAlpha) picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(rowBytes),
                                       std::vector<std::uint8_t>(rowBytes, 0)};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* filtered = buffer.get() + lead + (rowBytes + 1) * std::size_t(y);
    std::uint8_t* raw = rows[y & 1].data();
    if (!PngImageData::Unfilter(filtered[0], filtered + 1, rows[(y + 1) & 1].data(), raw, rowBytes,
                                channels))
      return std::nullopt;
    std::uint8_t* bgr = buffer.get() + stride * std::size_t(y);
    std::uint8_t* alpha = hasAlpha ? picture.Alpha.scanLine(y) : nullptr;
    switch (h.ColorType) {
      case PNG_COLOR_TYPE_RGB:
        for (int x = 0; x < width; ++x, raw += 3, bgr += 3) {
          bgr[0] = raw[2];
          bgr[1] = raw[1];
          bgr[2] = raw[0];
        }
        break;
      case PNG_COLOR_TYPE_RGB_ALPHA:
        for (int x = 0; x < width; ++x, raw += 4, bgr += 3) {
          bgr[0] = raw[2];
          bgr[1] = raw[1];
          bgr[2] = raw[0];
          alpha[x] = raw[3];
        }
        break;
      case PNG_COLOR_TYPE_GRAY:
        for (int x = 0; x < width; ++x, bgr += 3) bgr[0] = bgr[1] = bgr[2] = raw[x];
        break;
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (int x = 0; x < width; ++x, raw += 2, bgr += 3) {
          bgr[0] = bgr[1] = bgr[2] = raw[0];
          alpha[x] = raw[1];
        }
        break;
      default:  // palette
        for (int x = 0; x < width; ++x, bgr += 3) {
          std::memcpy(bgr, lut[raw[x]], 3);
          if (alpha) alpha[x] = lutAlpha[raw[x]];
        }
        break;
    }
  }
  // Room the compressed rows needed beyond the picture is given back.
  std::uint8_t* bits = buffer.release();
  if (total > stride * std::size_t(height))
    if (auto* shrunk = static_cast<std::uint8_t*>(std::realloc(bits, stride * std::size_t(height))))
      bits = shrunk;
  picture.Image =
      QImage(bits, width, height, qsizetype(stride), QImage::Format_BGR888, std::free, bits);
  if (picture.Image.isNull()) {
    std::free(bits);
    throw PictureError(
        QStringLiteral("Not enough memory for a %1 x %2 picture.").arg(width).arg(height));
  }

  // Chunks after the pixels (text, eXIf) are a bonus: damage there keeps the picture.
  const bool endRead = Protected(r.Png, [&] { png_read_end(r.Png, r.End); });
  FillParams(r, h, endRead, picture.Params);
  if (!endRead && r.Source.Exhausted) picture.Params.Damage = kEndsAfterPicture;
  OrientUpright(picture, ExifChunkOrientation(data));
  return picture;
}

// --- writing ---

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

// The image data: every row filtered as libpng would (adaptively, except for palettes and
// depths below 8 bits), then compressed in one piece and written after the chunks before it.
void WriteImageRows(const WritePlan& plan, int pngLevel, QIODevice& out) {
  const int width = plan.Image.width();
  const int height = plan.Image.height();
  const int bits = SamplesOf(plan.Kind) * plan.BitDepth;
  const std::size_t rowBytes = (std::size_t(width) * std::size_t(bits) + 7) / 8;
  const std::size_t size = (rowBytes + 1) * std::size_t(height);
  std::unique_ptr<std::uint8_t[]> filtered(new (std::nothrow) std::uint8_t[size]);
  if (!filtered) throw PictureError(QStringLiteral("Not enough memory to write the PNG picture."));
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(rowBytes),
                                       std::vector<std::uint8_t>(rowBytes)};
  PngImageData::RowFilter filter(rowBytes, std::max(1, bits / 8),
                                 plan.Kind != Layout::Palette && plan.BitDepth >= 8);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows[y & 1].data();
    FileRow(plan, y, row);
    filter.Filter(row, y > 0 ? rows[(y - 1) & 1].data() : nullptr,
                  filtered.get() + (rowBytes + 1) * std::size_t(y));
  }
  PngImageData::WriteImageData(out, filtered.get(), size, pngLevel);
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

class PngCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Png; }
  QString Description() const override { return kDescription; }
  QStringList Extensions() const override { return {QStringLiteral("png")}; }

  bool MatchesSignature(ByteView head) const override {
    return head.size() >= sizeof kSignature && std::memcmp(head.data(), kSignature, 8) == 0;
  }

  HeaderFacts ReadHeader(ByteView data) const override {
    Reader r(data);
    const HeaderInfo h = ReadInfo(r);
    HeaderFacts facts;
    facts.FileType = PictureFileType::Png;
    facts.FormatDescription = kDescription;
    const QSize upright =
        UprightSize(QSize(int(h.Width), int(h.Height)), ExifChunkOrientation(data));
    facts.Width = upright.width();
    facts.Height = upright.height();
    facts.BitsPerSample = h.BitDepth;
    facts.SamplesPerPixel = SamplesOf(h.ColorType);
    PhysToDpi(r.Png, r.Info, facts.DpiX, facts.DpiY);
    return facts;
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    if (std::optional<Picture> whole = ReadInOnePiece(data)) return std::move(*whole);
    Reader r(data);
    const HeaderInfo h = ReadInfo(r);
    CheckPictureSize(h.Width, h.Height);
    const int width = int(h.Width);
    const int height = int(h.Height);
    const bool hasAlpha =
        (h.ColorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.Png, r.Info, PNG_INFO_tRNS);
    const bool interlaced = h.Interlace != PNG_INTERLACE_NONE;

    // Every layout becomes 8-bit blue-green-red, with alpha last when the file has any.
    png_size_t rowBytes = 0;
    int passes = 1;
    if (!Protected(r.Png, [&] {
          png_set_expand(r.Png);    // palette to RGB, low grey depths to 8, tRNS to alpha
          png_set_strip_16(r.Png);  // 16-bit samples keep their high byte, as in Pillow
          png_set_gray_to_rgb(r.Png);
          png_set_bgr(r.Png);
          passes = png_set_interlace_handling(r.Png);
          png_read_update_info(r.Png, r.Info);
          rowBytes = png_get_rowbytes(r.Png, r.Info);
        }))
      r.Fail();
    const png_size_t pixelBytes = hasAlpha ? 4 : 3;
    if (rowBytes != png_size_t(width) * pixelBytes)
      throw PictureError(QStringLiteral("Cannot read the PNG picture: unexpected layout."));

    Picture picture;
    picture.Image = NewPictureImage(width, height);
    if (hasAlpha) picture.Alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
    // Rows with alpha go through a buffer and are split; an interlaced file needs all of them,
    // since each pass adds pixels to every row. What a damaged file does not deliver stays
    // black and transparent.
    std::vector<png_byte> buffer;
    if (hasAlpha)
      buffer.assign(rowBytes * (interlaced ? std::size_t(height) : 1), 0);
    else if (interlaced)
      picture.Image.fill(0);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
      rows[std::size_t(y)] = !hasAlpha    ? picture.Image.scanLine(y)
                             : interlaced ? buffer.data() + rowBytes * std::size_t(y)
                                          : buffer.data();
    std::vector<uchar*> imageRows, alphaRows;
    if (hasAlpha)
      for (int y = 0; y < height; ++y) {
        imageRows.push_back(picture.Image.scanLine(y));
        alphaRows.push_back(picture.Alpha.scanLine(y));
      }

    // Where the reading stopped when libpng failed: the pass and the row within it.
    volatile int pass = 0, row = 0;
    const bool complete = Protected(r.Png, [&] {
      for (pass = 0; pass < passes; ++pass) {
        for (row = 0; row < height; ++row) {
          const std::size_t y = std::size_t(row);
          png_read_row(r.Png, rows[y], nullptr);
          if (hasAlpha && !interlaced) SplitAlpha(buffer.data(), imageRows[y], alphaRows[y], width);
        }
      }
    });
    if (!complete && pass == 0 && row == 0) r.Fail();  // not a single row: nothing to show
    if (hasAlpha && interlaced)
      for (int y = 0; y < height; ++y)
        SplitAlpha(rows[std::size_t(y)], imageRows[std::size_t(y)], alphaRows[std::size_t(y)],
                   width);
    if (!complete && !interlaced) {
      for (int y = row; y < height; ++y) {
        std::memset(picture.Image.scanLine(y), 0, std::size_t(width) * 3);
        if (hasAlpha) std::memset(picture.Alpha.scanLine(y), 0, std::size_t(width));
      }
    }
    // Chunks after the pixels (text, eXIf) are a bonus: damage there keeps the picture.
    const bool endRead = complete && Protected(r.Png, [&] { png_read_end(r.Png, r.End); });

    PictureParams& params = picture.Params;
    FillParams(r, h, endRead, params);
    if (!complete) {
      const long long missing = PixelsMissing(width, height, passes, pass, row);
      params.Damage = r.Source.Exhausted ? EndsEarlyDamage(missing, (long long)width * height)
                                         : CorruptDamage(missing, (long long)width * height);
    } else if (!endRead && r.Source.Exhausted) {
      params.Damage = kEndsAfterPicture;
    }
    OrientUpright(picture, ExifChunkOrientation(data));
    return picture;
  }

  bool CanWrite() const override { return true; }
  bool CarriesIccProfile() const override { return true; }
  bool CarriesMetadata() const override { return true; }

  void Write(const Picture& picture, QIODevice& out) const override {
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
      t.compression =
          chunks[i].International ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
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
        throw PictureError(
            QStringLiteral("Cannot write the PNG picture: %1").arg(out.errorString()));
      throw PictureError(QStringLiteral("Cannot write the PNG picture: %1")
                             .arg(QString::fromLocal8Bit(w.Err.Message)));
    }
    WriteImageRows(plan, params.PngLevel, out);
  }
};

}  // namespace

std::unique_ptr<Codec> MakePngCodec() { return std::make_unique<PngCodec>(); }
