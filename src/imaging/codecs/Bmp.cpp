// Windows bitmaps (.bmp, .dib, .rle): the file header around the DIB (Dib.h) that the DIB
// reader decodes, and our own writer of 1, 4, 8 and 24-bit uncompressed files.

#include <QIODevice>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/ColorReduce.h"
#include "imaging/Dither.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Codecs.h"
#include "imaging/codecs/Dib.h"

using namespace Dib;

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

void PutU16(QByteArray& b, std::uint16_t v) {
  b.append(char(v & 0xFF));
  b.append(char(v >> 8));
}

void PutU32(QByteArray& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

int PelsPerMeterFromDpi(int dpi) {
  if (dpi <= 0) return 0;
  return static_cast<int>(std::lround(dpi / 0.0254));
}

class BmpCodec final : public Codec {
 public:
  int FileType() const override { return PictureFileType::Bmp; }
  QString Description() const override { return QStringLiteral("Windows Bitmap"); }
  QStringList Extensions() const override {
    return {QStringLiteral("bmp"), QStringLiteral("dib"), QStringLiteral("rle")};
  }

  bool MatchesSignature(ByteView head) const override {
    if (head.size() < 2 || head[0] != 'B' || head[1] != 'M') return false;
    if (head.size() < 18) return true;
    const std::uint32_t size = U32(head, 14);
    return size == 12 || (size >= 16 && size <= 124);
  }

  HeaderFacts ReadHeader(ByteView data) const override { return FactsOf(DibOf(data)); }

  // The reader decodes straight into the picture.
  qint64 ReadMemoryEstimate(ByteView, const HeaderFacts& facts, const ReadOptions&) const override {
    return PictureBytes(facts.Width, facts.Height, MayHaveAlpha(facts));
  }

  Picture Read(ByteView data, const ReadOptions&) const override {
    const ByteView dib = DibOf(data);
    std::size_t pixelOffset = kPixelsFollowPalette;  // a bare DIB's pixels follow its palette
    if (dib.data() != data.data()) {
      const std::uint32_t offBits = U32(data, 10);
      if (offBits < kFileHeaderSize) Fail(QStringLiteral("The bitmap's pixel offset is invalid."));
      pixelOffset = offBits - kFileHeaderSize;
    }
    Picture picture = DecodeDib(dib, DibKind::BitmapFile, pixelOffset);
    picture.Params.Facts() = FactsOf(dib);
    return picture;
  }

  bool CanWrite() const override { return true; }
  // The rows as they are (32 bits a pixel with alpha), in the device's buffer.
  qint64 WriteMemoryEstimate(int width, int height, bool alpha) const override {
    return (qint64(width) * (alpha ? 4 : 3) + 3) * height + (64 << 10);
  }

  // Bits per pixel of the file, from the params' bits per sample x samples per pixel: 16 or
  // more gives 24-bit; less gives 1-bit for a black-and-white picture and 4- or 8-bit for a
  // palette picture (4 when at most 4 bits are asked for and the colours fit). A true-colour
  // picture asked for 1 bit is dithered, for 2-4 bits reduced to 16 colours, for 5-8 bits to
  // 256. The alpha plane is not written.
  void Write(const Picture& picture, QIODevice& out) const override {
    QImage image = picture.Image;
    int requested = picture.Params.BitsPerSample * picture.Params.SamplesPerPixel;
    if (requested <= 0) requested = 24;
    if (image.format() == QImage::Format_MonoLSB)
      image = image.convertToFormat(QImage::Format_Mono);
    if (requested < 16 && image.format() != QImage::Format_Mono &&
        image.format() != QImage::Format_Indexed8) {
      // A true-colour picture whose params ask for few bits: reduce it here.
      if (requested <= 1)
        image = DitherToBlackAndWhite(image);
      else
        image = ReduceColors(image, requested <= 4 ? 16 : 256);
    }
    int bits = 24;
    if (requested < 16 && image.format() == QImage::Format_Mono) {
      bits = 1;
    } else if (requested < 16 && image.format() == QImage::Format_Indexed8) {
      bits = requested <= 4 && LargestIndex(image) < 16 ? 4 : 8;
    }
    if (bits == 24 && image.format() != QImage::Format_BGR888)
      image = image.convertToFormat(QImage::Format_BGR888);
    if (image.isNull()) Fail(QStringLiteral("There is no picture to write."));

    const int width = image.width();
    const int height = image.height();
    QList<QRgb> colors;
    if (bits == 1) {
      colors = image.colorTable();
      if (colors.size() < 2) colors = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
      colors.resize(2);
    } else if (bits <= 8) {
      colors = image.colorTable();
      const int needed = LargestIndex(image) + 1;
      if (colors.size() < needed) colors.resize(needed, qRgb(0, 0, 0));
      if (colors.size() > (1 << bits)) colors.resize(1 << bits);
    }
    const std::uint32_t rowBytes = (std::uint32_t(width) * std::uint32_t(bits) + 31) / 32 * 4;
    const std::uint32_t imageSize = rowBytes * std::uint32_t(height);
    const std::uint32_t offBits =
        std::uint32_t(kFileHeaderSize) + kInfoHeaderSize + std::uint32_t(colors.size()) * 4;

    QByteArray head;
    head.append("BM");
    PutU32(head, offBits + imageSize);
    PutU32(head, 0);
    PutU32(head, offBits);
    PutU32(head, kInfoHeaderSize);
    PutU32(head, std::uint32_t(width));
    PutU32(head, std::uint32_t(height));  // positive: bottom-up rows
    PutU16(head, 1);
    PutU16(head, std::uint16_t(bits));
    PutU32(head, kBiRgb);
    PutU32(head, imageSize);
    PutU32(head, std::uint32_t(PelsPerMeterFromDpi(picture.Params.DpiX)));
    PutU32(head, std::uint32_t(PelsPerMeterFromDpi(picture.Params.DpiY)));
    PutU32(head, std::uint32_t(colors.size()));
    PutU32(head, 0);
    for (QRgb c : colors) {
      head.append(char(qBlue(c)));
      head.append(char(qGreen(c)));
      head.append(char(qRed(c)));
      head.append(char(0));
    }
    WriteAll(out, head);

    QByteArray row(qsizetype(rowBytes), '\0');
    for (int y = height - 1; y >= 0; --y) {
      const uchar* src = image.constScanLine(y);
      std::memset(row.data(), 0, rowBytes);
      auto* dst = reinterpret_cast<std::uint8_t*>(row.data());
      switch (bits) {
        case 1:  // Format_Mono has the same layout: most significant bit first
          std::memcpy(dst, src, (std::size_t(width) + 7) / 8);
          if (width % 8) dst[width / 8] &= std::uint8_t(0xFF << (8 - width % 8));
          break;
        case 4:
          for (int x = 0; x < width; ++x) dst[x / 2] |= std::uint8_t(src[x] << ((x & 1) ? 0 : 4));
          break;
        case 8:
          std::memcpy(dst, src, std::size_t(width));
          break;
        default:  // Format_BGR888 is already blue, green, red
          std::memcpy(dst, src, std::size_t(width) * 3);
          break;
      }
      WriteAll(out, row);
    }
  }

 private:
  // Whether data is a DIB without the bitmap file header, as the clipboard holds one and some
  // programs save it (.dib): it begins with the size of one of the DIB headers.
  static bool IsBareDib(ByteView data) {
    if (data.size() < 16 || (data[0] == 'B' && data[1] == 'M')) return false;
    const std::uint32_t size = U32(data, 0);
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
           size == 124;
  }

  HeaderFacts FactsOf(ByteView dib) const {
    HeaderFacts facts = DibFacts(ReadDibHeader(dib));
    facts.FileType = FileType();
    facts.FormatDescription = Description();
    return facts;
  }

  // The DIB part of a bitmap file, after checking the file header; a bare DIB is its own.
  static ByteView DibOf(ByteView data) {
    if (IsBareDib(data)) return data;
    if (data.size() < kFileHeaderSize + 4) Truncated();
    if (data[0] != 'B' || data[1] != 'M') Fail(QStringLiteral("This is not a Windows bitmap."));
    return data.subspan(kFileHeaderSize);
  }

  static int LargestIndex(const QImage& image) {
    int largest = 0;
    for (int y = 0; y < image.height(); ++y) {
      const uchar* p = image.constScanLine(y);
      for (int x = 0; x < image.width(); ++x) largest = std::max<int>(largest, p[x]);
    }
    return largest;
  }

  static void WriteAll(QIODevice& out, const QByteArray& bytes) {
    if (out.write(bytes) != bytes.size())
      Fail(QStringLiteral("Cannot write the bitmap: %1").arg(out.errorString()));
  }
};

}  // namespace

std::unique_ptr<Codec> MakeBmpCodec() { return std::make_unique<BmpCodec>(); }
