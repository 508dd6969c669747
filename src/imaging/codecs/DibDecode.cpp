// The pixels of a Windows device-independent bitmap: 1/2/4/8-bit palette pixels, 16- and
// 32-bit pixels with channel masks, 24-bit pixels, RLE8 and RLE4, bottom-up and top-down, and
// an icon's AND mask.

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Dib.h"

using namespace Dib;

namespace {

// One colour channel of a 16- or 32-bit pixel, scaled to 0..255 the way common decoders
// scale it (value * 255 / largest value, truncated).
class Channel {
 public:
  explicit Channel(std::uint32_t mask) : Mask(mask) {
    if (mask) {
      Shift = std::countr_zero(mask);
      Max = mask >> Shift;
    }
  }
  bool Present() const { return Max != 0; }
  std::uint8_t Get(std::uint32_t pixel) const {
    if (!Max) return 0;
    const std::uint32_t v = (pixel & Mask) >> Shift;
    if (Max == 255) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>(std::uint64_t(v) * 255 / Max);
  }

 private:
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint32_t Max = 0;
};

struct Bgr {
  std::uint8_t B = 0, G = 0, R = 0;
};

// Expands RLE8 or RLE4 data, calling put(x, row, index) for every pixel it sets, rows counted
// in stored order. Pixels the data skips (end of line, delta) are left alone. Runs beyond the
// right edge are clipped; data that runs past the last row or ends in the middle of the picture
// is an error.
template <typename Put>
void DecodeRle(ByteView src, int width, int height, bool rle4, Put&& put) {
  std::size_t pos = 0;
  long long x = 0;
  long long y = 0;
  auto next = [&](std::uint8_t index) {
    if (x < width) put(int(x++), int(y), index);
  };
  for (;;) {
    if (!Has(src, pos, 2)) {
      if (y >= height) break;
      Fail(QStringLiteral("The compressed bitmap data ends early."));
    }
    const int count = src[pos];
    const std::uint8_t code = src[pos + 1];
    pos += 2;
    if (count > 0) {
      if (y >= height) Fail(QStringLiteral("A compressed run lies past the end of the picture."));
      for (int i = 0; i < count && x < width; ++i)
        next(rle4 ? std::uint8_t((i & 1) ? (code & 0x0F) : (code >> 4)) : code);
    } else if (code == 0) {  // end of line
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // delta: move right and up (in stored row order)
      if (!Has(src, pos, 2)) Fail(QStringLiteral("The compressed bitmap data ends early."));
      x = std::min<long long>(x + src[pos], width);
      y += src[pos + 1];
      pos += 2;
      if (y > height) Fail(QStringLiteral("A compressed run lies past the end of the picture."));
    } else {  // absolute run of `code` pixels, padded to a 16-bit boundary
      const std::size_t bytes = rle4 ? (std::size_t(code) + 1) / 2 : code;
      if (!Has(src, pos, bytes)) Fail(QStringLiteral("The compressed bitmap data ends early."));
      if (y >= height) Fail(QStringLiteral("A compressed run lies past the end of the picture."));
      for (int i = 0; i < code && x < width; ++i) {
        const std::uint8_t b = src[pos + (rle4 ? std::size_t(i) / 2 : std::size_t(i))];
        next(rle4 ? std::uint8_t((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      pos += bytes + (bytes & 1);
    }
  }
}

// A fully opaque alpha plane is dropped: a null plane means opaque.
void DropOpaqueAlpha(QImage& alpha) {
  if (alpha.isNull()) return;
  for (int y = 0; y < alpha.height(); ++y) {
    const uchar* p = alpha.constScanLine(y);
    for (int x = 0; x < alpha.width(); ++x)
      if (p[x] != 255) return;
  }
  alpha = QImage();
}

}  // namespace

Picture DecodeDib(ByteView dib, DibKind kind, std::size_t pixelOffset) {
  const DibHeader h = ReadDibHeader(dib);
  const bool icon = kind == DibKind::Icon;
  const int width = h.Width;
  const int height = icon ? h.Height / 2 : h.Height;
  if (height <= 0) Fail(QStringLiteral("The icon has no pixels."));
  const int bits = h.BitCount;
  const bool rle = h.Compression == kBiRle8 || h.Compression == kBiRle4;
  if (icon && rle) Fail(QStringLiteral("Compressed icon bitmaps are not supported."));

  // Palette: as many entries as the header says and the depth allows, as far as the data goes.
  // The pixels may begin before its end: some writers count fewer colours than they use
  // entries for, and readers take the palette whole and the pixels from their offset.
  const bool pixelsFollowPalette = pixelOffset == kPixelsFollowPalette;
  if (!pixelsFollowPalette && (pixelOffset < h.PaletteOffset || pixelOffset > dib.size()))
    Fail(QStringLiteral("The bitmap's pixel offset is invalid."));
  std::vector<Bgr> palette;
  std::size_t paletteEnd = h.PaletteOffset;
  if (bits <= 8) {
    const std::size_t most = std::size_t(1) << bits;
    std::size_t count = h.ColorsUsed ? std::min<std::size_t>(h.ColorsUsed, most) : most;
    if (h.PaletteOffset > dib.size()) Truncated();
    count = std::min(count, (dib.size() - h.PaletteOffset) / std::size_t(h.PaletteEntrySize));
    if (count == 0) Fail(QStringLiteral("The bitmap has no palette."));
    palette.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = h.PaletteOffset + i * std::size_t(h.PaletteEntrySize);
      palette[i] = Bgr{dib[at], dib[at + 1], dib[at + 2]};
    }
    paletteEnd = h.PaletteOffset + count * std::size_t(h.PaletteEntrySize);
  }
  if (pixelsFollowPalette) pixelOffset = paletteEnd;
  if (!Has(dib, 0, paletteEnd) || pixelOffset > dib.size()) Truncated();
  const ByteView pixels = dib.subspan(pixelOffset);

  // Uncompressed pixels must all be there before the picture is allocated. The last row may
  // lack its padding; an icon's mask follows whole rows.
  const std::uint64_t rowBytes = (std::uint64_t(width) * std::uint64_t(bits) + 31) / 32 * 4;
  if (!rle) {
    const std::uint64_t lastRow = (std::uint64_t(width) * std::uint64_t(bits) + 7) / 8;
    const std::uint64_t needed =
        icon ? rowBytes * std::uint64_t(height) : rowBytes * std::uint64_t(height - 1) + lastRow;
    if (pixels.size() < needed) Truncated();
  } else if (pixels.size() < 2) {
    Truncated();
  }

  Picture picture;
  picture.Image = NewPictureImage(width, height);
  QImage& image = picture.Image;
  auto rowOf = [&](int stored) { return h.TopDown ? stored : height - 1 - stored; };
  auto color = [&](std::size_t index) -> const Bgr& {
    if (index >= palette.size())
      Fail(QStringLiteral("A pixel refers to colour %1 of a %2-colour palette.")
               .arg(index)
               .arg(palette.size()));
    return palette[index];
  };

  QImage alpha;
  bool anyAlpha = false;  // some pixel has a nonzero alpha value

  if (rle) {
    // Skipped pixels keep the first palette colour.
    const Bgr& first = color(0);
    for (int y = 0; y < height; ++y) {
      uchar* dst = image.scanLine(y);
      for (int x = 0; x < width; ++x) {
        dst[3 * x] = first.B;
        dst[3 * x + 1] = first.G;
        dst[3 * x + 2] = first.R;
      }
    }
    uchar* const base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    DecodeRle(pixels, width, height, h.Compression == kBiRle4,
              [&](int x, int stored, std::uint8_t index) {
                const Bgr& c = color(index);
                uchar* dst = base + stride * rowOf(stored) + 3 * x;
                dst[0] = c.B;
                dst[1] = c.G;
                dst[2] = c.R;
              });
  } else {
    // The fourth byte of plain 32-bit pixels is padding in a bitmap file and alpha in an icon;
    // bit fields say themselves whether they hold alpha.
    const bool paddingByte = !icon && bits == 32 && h.Compression == kBiRgb;
    const Channel red(h.RedMask), green(h.GreenMask), blue(h.BlueMask),
        alphaChannel(paddingByte ? 0 : h.AlphaMask);
    if ((bits == 16 || bits == 32) && alphaChannel.Present())
      alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);

    for (int r = 0; r < height; ++r) {
      const std::uint8_t* src = pixels.data() + std::size_t(r) * std::size_t(rowBytes);
      const int y = rowOf(r);
      uchar* dst = image.scanLine(y);
      uchar* dstAlpha = alpha.isNull() ? nullptr : alpha.scanLine(y);
      switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const int perByte = 8 / bits;
          const unsigned mask = (1u << bits) - 1;
          for (int x = 0; x < width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            const Bgr& c = color((src[x / perByte] >> shift) & mask);
            dst[3 * x] = c.B;
            dst[3 * x + 1] = c.G;
            dst[3 * x + 2] = c.R;
          }
          break;
        }
        case 24:
          std::memcpy(dst, src, std::size_t(width) * 3);
          break;
        case 16:
        case 32: {
          const int step = bits / 8;
          for (int x = 0; x < width; ++x) {
            const std::uint8_t* s = src + std::size_t(x) * std::size_t(step);
            std::uint32_t p = std::uint32_t(s[0]) | (std::uint32_t(s[1]) << 8);
            if (step == 4) p |= (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[3]) << 24);
            dst[3 * x] = blue.Get(p);
            dst[3 * x + 1] = green.Get(p);
            dst[3 * x + 2] = red.Get(p);
            if (dstAlpha) {
              const std::uint8_t a = alphaChannel.Get(p);
              dstAlpha[x] = a;
              anyAlpha = anyAlpha || a != 0;
            }
          }
          break;
        }
      }
    }
  }
  // An alpha channel that is zero everywhere was never written: the picture is opaque.
  if (!anyAlpha) alpha = QImage();

  if (icon && alpha.isNull()) {
    // The AND mask: 1 bit per pixel, rows padded to 32 bits, in the colour rows' order. A
    // 32-bit icon whose mask is missing is taken as opaque.
    const std::uint64_t maskRowBytes = (std::uint64_t(width) + 31) / 32 * 4;
    const std::uint64_t maskOffset = rowBytes * std::uint64_t(height);
    if (Has(pixels, maskOffset, maskRowBytes * std::uint64_t(height))) {
      alpha = NewPictureImage(width, height, QImage::Format_Grayscale8);
      for (int r = 0; r < height; ++r) {
        const std::uint8_t* src =
            pixels.data() + maskOffset + std::size_t(r) * std::size_t(maskRowBytes);
        uchar* dst = alpha.scanLine(rowOf(r));
        for (int x = 0; x < width; ++x) dst[x] = ((src[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
      }
    } else if (bits != 32) {
      Truncated();
    }
  }
  DropOpaqueAlpha(alpha);
  picture.Alpha = alpha;
  return picture;
}
