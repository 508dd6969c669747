// Reading PNG files: libpng reads the chunks (what they say is PngChunks.cpp's), and the image
// data either in one piece through libdeflate (an intact file of 8-bit samples, not interlaced),
// row by row, which also reads what a damaged file holds, or row by row reduced.

#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/BoxReduce.h"
#include "imaging/Damage.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Png.h"
#include "imaging/codecs/PngChunks.h"
#include "imaging/codecs/PngGlue.h"
#include "imaging/codecs/PngImageData.h"

namespace Png {

namespace {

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

// The facts of the header libpng read, with the picture's size given.
HeaderFacts FactsOf(const Reader& r, const HeaderInfo& h, QSize size) {
  const auto [dpiX, dpiY] = PhysDpi(r.Png, r.Info);
  return {.FileType = PictureFileType::Png,
          .FormatDescription = kDescription,
          .Width = size.width(),
          .Height = size.height(),
          .BitsPerSample = h.BitDepth,
          .SamplesPerPixel = SamplesOf(h.ColorType),
          .DpiX = dpiX,
          .DpiY = dpiY,
          .Frames = {}};
}

// The params of a picture read, from the chunks libpng read (those after the pixel data only
// when endRead).
void FillParams(Reader& r, const HeaderInfo& h, bool endRead, PictureParams& params) {
  params.Facts() = FactsOf(r, h, QSize(int(h.Width), int(h.Height)));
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

// Reads the file row by row through libpng. What a damaged file does not deliver stays black
// (and transparent); the params say how much is missing.
Picture ReadRowByRow(ByteView data) {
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
      SplitAlpha(rows[std::size_t(y)], imageRows[std::size_t(y)], alphaRows[std::size_t(y)], width);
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

// Sums of the blocks of one row of blocks of a reduced picture, taken row by row; each full row
// of blocks (or the last one, cut short by the picture's bottom) is written out as the means
// ReduceByBoxes gives.
class BlockMeans {
 public:
  BlockMeans(Picture& reduced, int width, int height, int factor, bool alpha)
      : Out(reduced),
        Width(width),
        Height(height),
        Factor(factor),
        Channels(alpha ? 4 : 3),
        Sums(std::size_t(reduced.Image.width()) * std::size_t(alpha ? 4 : 3), 0) {}

  // Adds the next row of the picture (blue, green, red and, with alpha, alpha bytes per pixel);
  // nullptr stands for a row of zeros (black and transparent).
  void Add(const png_byte* row) {
    if (row) {
      for (int x = 0; x < Width; ++x) {
        std::uint32_t* sum = Sums.data() + std::size_t(x / Factor) * std::size_t(Channels);
        for (int c = 0; c < Channels; ++c)
          sum[c] += row[std::size_t(x) * std::size_t(Channels) + c];
      }
    }
    ++Rows;
    if (Rows % Factor == 0 || Rows == Height) Flush();
  }

  int RowsAdded() const { return Rows; }

 private:
  void Flush() {
    const int by = (Rows - 1) / Factor;
    const int rows = Rows - by * Factor;
    uchar* bgr = Out.Image.scanLine(by);
    uchar* alpha = Channels == 4 ? Out.Alpha.scanLine(by) : nullptr;
    for (int bx = 0; bx < Out.Image.width(); ++bx) {
      const std::uint32_t count =
          std::uint32_t(rows) * std::uint32_t(std::min(Factor, Width - bx * Factor));
      const std::uint32_t* sum = Sums.data() + std::size_t(bx) * std::size_t(Channels);
      for (int c = 0; c < 3; ++c) bgr[bx * 3 + c] = std::uint8_t((sum[c] + count / 2) / count);
      if (alpha) alpha[bx] = std::uint8_t((sum[3] + count / 2) / count);
    }
    std::fill(Sums.begin(), Sums.end(), 0u);
  }

  Picture& Out;
  const int Width;
  const int Height;
  const int Factor;
  const int Channels;
  std::vector<std::uint32_t> Sums;
  int Rows = 0;
};

// The file read reduced by factor (2 or more): each pixel the mean of a factor x factor block of
// the picture (see ReduceByBoxes), taken as libpng decodes the rows one by one, so that only the
// reduced picture and one row are held. An interlaced file, whose passes each add to every
// row, is read whole and then reduced. Damage is what ReadRowByRow makes of it, reduced.
Picture ReadReduced(ByteView data, int factor) {
  Reader r(data);
  const HeaderInfo h = ReadInfo(r);
  CheckPictureSize(h.Width, h.Height);
  if (h.Interlace != PNG_INTERLACE_NONE) {
    Picture whole = ReadRowByRow(data);
    Picture reduced;
    reduced.Params = whole.Params;
    reduced.Image = ReduceByBoxes(whole.Image, factor);
    if (whole.HasAlpha()) reduced.Alpha = ReduceByBoxes(whole.Alpha, factor);
    if (reduced.Image.isNull() || (whole.HasAlpha() && reduced.Alpha.isNull()))
      throw PictureError(QStringLiteral("Not enough memory to read the PNG picture."));
    return reduced;
  }
  const int width = int(h.Width);
  const int height = int(h.Height);
  const bool hasAlpha =
      (h.ColorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(r.Png, r.Info, PNG_INFO_tRNS);
  png_size_t rowBytes = 0;
  if (!Protected(r.Png, [&] {
        png_set_expand(r.Png);
        png_set_strip_16(r.Png);
        png_set_gray_to_rgb(r.Png);
        png_set_bgr(r.Png);
        png_read_update_info(r.Png, r.Info);
        rowBytes = png_get_rowbytes(r.Png, r.Info);
      }))
    r.Fail();
  if (rowBytes != png_size_t(width) * (hasAlpha ? 4 : 3))
    throw PictureError(QStringLiteral("Cannot read the PNG picture: unexpected layout."));

  Picture picture;
  const int reducedWidth = (width + factor - 1) / factor;
  const int reducedHeight = (height + factor - 1) / factor;
  picture.Image = NewPictureImage(reducedWidth, reducedHeight);
  if (hasAlpha)
    picture.Alpha = NewPictureImage(reducedWidth, reducedHeight, QImage::Format_Grayscale8);
  BlockMeans means(picture, width, height, factor, hasAlpha);
  std::vector<png_byte> buffer(rowBytes);
  volatile int row = 0;
  const bool complete = Protected(r.Png, [&] {
    for (int y = 0; y < height; ++y) {
      row = y;
      png_read_row(r.Png, buffer.data(), nullptr);
      means.Add(buffer.data());
    }
  });
  if (!complete && row == 0) r.Fail();
  // Rows a damaged file does not deliver are black and transparent, as in a whole read.
  while (means.RowsAdded() < height) means.Add(nullptr);
  const bool endRead = complete && Protected(r.Png, [&] { png_read_end(r.Png, r.End); });

  PictureParams& params = picture.Params;
  FillParams(r, h, endRead, params);
  if (!complete) {
    const long long missing = PixelsMissing(width, height, 1, 0, row);
    params.Damage = r.Source.Exhausted ? EndsEarlyDamage(missing, (long long)width * height)
                                       : CorruptDamage(missing, (long long)width * height);
  } else if (!endRead && r.Source.Exhausted) {
    params.Damage = kEndsAfterPicture;
  }
  OrientUpright(picture, ExifChunkOrientation(data));
  return picture;
}

}  // namespace

HeaderFacts ReadPngHeader(ByteView data) {
  Reader r(data);
  const HeaderInfo h = ReadInfo(r);
  HeaderFacts facts =
      FactsOf(r, h, UprightSize(QSize(int(h.Width), int(h.Height)), ExifChunkOrientation(data)));
  facts.Frames = AnimationFrames(data);
  return facts;
}

Picture ReadPng(ByteView data, int scaleDenominator) {
  Picture picture;
  if (scaleDenominator >= 2) {
    picture = ReadReduced(data, scaleDenominator);
  } else if (std::optional<Picture> whole = ReadInOnePiece(data)) {
    picture = std::move(*whole);
  } else {
    picture = ReadRowByRow(data);
  }
  picture.Params.Frames = AnimationFrames(data);
  return picture;
}

qint64 ReadPngMemoryEstimate(ByteView data, const HeaderFacts& facts, int scaleDenominator) {
  // The interlace method is the last byte of the header chunk, which follows the signature.
  const bool interlaced = data.size() > 28 && data[28] != 0;
  const bool alpha = MayHaveAlpha(facts);
  const qint64 whole = PictureBytes(facts.Width, facts.Height, alpha);
  const qint64 pixels = qint64(facts.Width) * facts.Height;
  // An EXIF orientation that turns the picture turns it into a copy.
  const bool turned = ExifChunkOrientation(data) > 1;
  if (scaleDenominator >= 2 && !interlaced) {
    const int k = scaleDenominator;
    // The reduced picture (twice when turned), a row of the file and a row of sums.
    const qint64 reduced =
        PictureBytes((facts.Width + k - 1) / k, (facts.Height + k - 1) / k, alpha);
    return (turned ? 2 : 1) * reduced + qint64(facts.Width) * 12;
  }
  // Whole: the picture, and beside it the rows as the file stores them beyond the picture's
  // room (one filter byte a row, the fourth sample of RGBA), the compressed image data joined
  // from its chunks (at most the file), or an interlaced file's rows with alpha; the turned copy;
  // reduced after an interlaced read, the reduced copy too.
  const qint64 beside =
      interlaced ? 4 * pixels : (facts.SamplesPerPixel == 4 ? pixels : 0) + facts.Height;
  const qint64 reduced =
      scaleDenominator >= 2 ? whole / (qint64(scaleDenominator) * scaleDenominator) + 1 : 0;
  return (turned ? 2 : 1) * whole + beside + qint64(data.size()) + reduced;
}

}  // namespace Png
