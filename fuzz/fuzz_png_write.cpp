// libFuzzer target: the PNG writer, round trip. The input describes a small picture of one of
// the kinds the writer takes and a compression level; the picture is written to memory, read
// back by our reader and decoded by libpng's own reader, and both must give exactly the pixels
// (and alpha) written. A failure to write or read, a pixel that differs, a crash or an exception
// other than PictureError is a finding.
//
// The input, byte by byte:
//   0      bits 0 and 1 (modulo 3), the kind: 24-bit pixels, 8-bit indexes with a colour
//          table, or 1-bit pixels; bits 2 and 3: for smooth 24-bit pixels, the neighbours a sample
//          is predicted from (the one to its left, above, their average, or left plus above less
//          above-left), so that every filter type has pictures it suits
//   1      compression level (0 to 9)
//   2..3   width, 4..5 height (at most kMaxSide each, kMaxPixels in all)
//   6      colours: the number of palette entries, or of the colours the 24-bit pixels use
//          (with kFlagFewColours), less one; for 24-bit pixels its two low bits also give the
//          samples per pixel, less one, that the params say
//   7      flags (kFlag... below) and the bits per sample asked (top three bits)
//   8..    the bytes the colours, pixels and alpha are drawn from, in turn, from the start again
//          when they run out
#include <png.h>

#include <QBuffer>
#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/CodecRegistry.h"
#include "imaging/PictureError.h"

namespace {

constexpr int kMaxSide = 320;
constexpr int kMaxPixels = 64 * 1024;

constexpr int kFlagAlpha = 1;         // an alpha plane
constexpr int kFlagAlphaByIndex = 2;  // the plane one value per colour (else free, pixel by pixel)
constexpr int kFlagSmooth = 4;        // 24-bit: each sample its neighbours' plus an input byte
constexpr int kFlagTableAlpha = 4;    // indexes: colour table entries with alpha of their own
constexpr int kFlagGrey = 8;          // 24-bit: red, green and blue equal
constexpr int kFlagFewColours = 16;   // 24-bit: pixels from a few colours only
constexpr int kBits[8] = {8, 1, 2, 4, 8, 16, 3, 8};  // the bits per sample asked

// The input's bytes after its header, in turn; zeros when there are none.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  std::uint8_t Next() {
    if (Size == 0) return 0;
    const std::uint8_t b = Data[At];
    At = (At + 1) % Size;
    return b;
  }

 private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t At = 0;
};

// The picture's pixels as red, green, blue and alpha bytes, row after row; a pixel's alpha is
// its alpha plane's, else its colour table entry's, else opaque.
std::vector<std::uint8_t> Rgba(const Picture& picture) {
  const int w = picture.Width(), h = picture.Height();
  std::vector<std::uint8_t> out(std::size_t(w) * std::size_t(h) * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, o += 4) {
      const QRgb c = picture.Image.pixel(x, y);
      o[0] = std::uint8_t(qRed(c));
      o[1] = std::uint8_t(qGreen(c));
      o[2] = std::uint8_t(qBlue(c));
      o[3] = picture.HasAlpha() ? picture.Alpha.constScanLine(y)[x] : std::uint8_t(qAlpha(c));
    }
  return out;
}

// libpng's own reading of a PNG file as RGBA bytes; empty when it fails.
std::vector<std::uint8_t> LibpngRgba(const QByteArray& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.constData(), std::size_t(file.size())))
    return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return rgba;
}

Picture PictureOf(const std::uint8_t* data, std::size_t size) {
  const int kind = (data[0] & 3) % 3;
  const int w = 1 + (data[2] | data[3] << 8) % kMaxSide;
  const int h = std::max(1, std::min(1 + (data[4] | data[5] << 8) % kMaxSide, kMaxPixels / w));
  const int colours = 1 + data[6];
  const int flags = data[7];
  Bytes bytes(data + 8, size - 8);

  Picture picture;
  picture.Params.PngLevel = data[1] % 10;
  picture.Params.BitsPerSample = kBits[flags >> 5];
  std::vector<QRgb> table;
  if (kind == 0) {
    // 24-bit pixels, with the samples per pixel a reader would give such a picture.
    picture.Params.SamplesPerPixel = 1 + (colours & 3);
    for (int i = 0; i < colours; ++i) {
      const std::uint8_t r = bytes.Next();
      table.push_back(flags & kFlagGrey ? qRgb(r, r, r) : qRgb(r, bytes.Next(), bytes.Next()));
    }
    picture.Image = QImage(w, h, QImage::Format_BGR888);
    const int predictor = (data[0] >> 2) & 3;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = picture.Image.scanLine(y);
      const std::uint8_t* above = y > 0 ? picture.Image.constScanLine(y - 1) : nullptr;
      for (int x = 0; x < w; ++x) {
        if (flags & kFlagFewColours) {
          const QRgb c = table[bytes.Next() % table.size()];
          p[3 * x] = std::uint8_t(qBlue(c));
          p[3 * x + 1] = std::uint8_t(qGreen(c));
          p[3 * x + 2] = std::uint8_t(qRed(c));
          continue;
        }
        for (int i = 0; i < 3; ++i) {
          if (i > 0 && (flags & kFlagGrey)) {
            p[3 * x + i] = p[3 * x];
            continue;
          }
          const int at = 3 * x + i;
          const int a = x > 0 ? p[at - 3] : 0, b = above ? above[at] : 0;
          const int c = x > 0 && above ? above[at - 3] : 0;
          const int predicted = predictor == 0   ? a
                                : predictor == 1 ? b
                                : predictor == 2 ? (a + b) / 2
                                                 : std::clamp(a + b - c, 0, 255);
          p[at] = flags & kFlagSmooth ? std::uint8_t(predicted + bytes.Next()) : bytes.Next();
        }
      }
    }
  } else {
    // Indexes with a colour table (entries with alpha of their own), as a colour reduction
    // leaves them; every index within the table.
    const int entries = kind == 2 ? 2 : colours;
    for (int i = 0; i < entries; ++i)
      table.push_back(qRgba(bytes.Next(), bytes.Next(), bytes.Next(),
                            flags & kFlagTableAlpha ? bytes.Next() : 255));
    picture.Params.SamplesPerPixel = 1;
    picture.Image = QImage(w, h, kind == 2 ? QImage::Format_Mono : QImage::Format_Indexed8);
    picture.Image.setColorTable(QList<QRgb>(table.begin(), table.end()));
    if (kind == 2) picture.Params.BitsPerSample = 1;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* p = picture.Image.scanLine(y);
      if (kind == 2) {
        for (int x = 0; x < (w + 7) / 8; ++x) p[x] = bytes.Next();
      } else {
        for (int x = 0; x < w; ++x) p[x] = std::uint8_t(bytes.Next() % entries);
      }
    }
  }

  if (flags & kFlagAlpha) {
    picture.Alpha = QImage(w, h, QImage::Format_Grayscale8);
    std::vector<std::uint8_t> byIndex(256);
    for (std::uint8_t& a : byIndex) a = bytes.Next();
    for (int y = 0; y < h; ++y) {
      std::uint8_t* a = picture.Alpha.scanLine(y);
      for (int x = 0; x < w; ++x) {
        if (!(flags & kFlagAlphaByIndex)) {
          a[x] = bytes.Next();
        } else if (kind == 0) {
          a[x] = byIndex[picture.Image.constScanLine(y)[3 * x + 1]];
        } else {
          a[x] = byIndex[picture.Image.pixelIndex(x, y)];
        }
      }
    }
  }
  return picture;
}

}  // namespace

// Fed its seeds alone by the replay: its inputs are no files.
extern "C" const char* QuillomarFuzzExtension() { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const Codec* codec = CodecRegistry::Instance().ForExtension(QStringLiteral("png"));
  if (!codec) std::abort();
  const Picture picture = PictureOf(data, size);
  const std::vector<std::uint8_t> expected = Rgba(picture);

  QByteArray file;
  QBuffer buffer(&file);
  buffer.open(QIODevice::WriteOnly);
  try {
    codec->Write(picture, buffer);
  } catch (const PictureError&) {
    std::abort();  // a picture of these sizes always fits in memory
  }
  buffer.close();
  const ByteView bytes(reinterpret_cast<const std::uint8_t*>(file.constData()),
                       std::size_t(file.size()));
  try {
    const HeaderFacts facts = codec->ReadHeader(bytes);
    if (facts.Width != picture.Width() || facts.Height != picture.Height()) std::abort();
    const Picture ours = codec->Read(bytes, {});
    if (ours.Image.size() != picture.Image.size() || !ours.Params.Damage.isEmpty()) std::abort();
    if (Rgba(ours) != expected) std::abort();
  } catch (const PictureError&) {
    std::abort();
  }
  if (LibpngRgba(file) != expected) std::abort();
  return 0;
}
