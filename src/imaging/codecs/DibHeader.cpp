// The header of a Windows device-independent bitmap: the OS/2 1.x core header, the OS/2 2.x
// header and BITMAPINFOHEADER with its V2-V5 extensions, read and checked before any pixel is
// decoded; and the facts a bitmap file reports from it.

#include <cmath>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Dib.h"

using namespace Dib;

namespace Dib {

[[noreturn]] void Fail(const QString& text) { throw PictureError(text); }
[[noreturn]] void Truncated() { Fail(QStringLiteral("The bitmap is truncated.")); }

bool Has(ByteView d, std::size_t offset, std::size_t count) {
  return offset <= d.size() && d.size() - offset >= count;
}

std::uint16_t U16(ByteView d, std::size_t offset) {
  if (!Has(d, offset, 2)) Truncated();
  return static_cast<std::uint16_t>(d[offset] | (d[offset + 1] << 8));
}

std::uint32_t U32(ByteView d, std::size_t offset) {
  if (!Has(d, offset, 4)) Truncated();
  return std::uint32_t(d[offset]) | (std::uint32_t(d[offset + 1]) << 8) |
         (std::uint32_t(d[offset + 2]) << 16) | (std::uint32_t(d[offset + 3]) << 24);
}

}  // namespace Dib

namespace {

std::int32_t S32(ByteView d, std::size_t offset) {
  return static_cast<std::int32_t>(U32(d, offset));
}

// Header sizes of Windows' own headers; every other size up to 64 is an OS/2 2.x header, whose
// compression codes 3 and 4 mean Huffman 1-D and RLE24 instead of bit fields and JPEG.
bool IsWindowsHeaderSize(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124 || size > 124;
}

}  // namespace

int DpiFromPelsPerMeter(int pelsPerMeter) {
  if (pelsPerMeter <= 0) return kDefaultDpi;
  return static_cast<int>(std::lround(pelsPerMeter * 0.0254));
}

void DibBitsToParams(int bitCount, int& bitsPerSample, int& samplesPerPixel) {
  switch (bitCount) {
    case 24:
      bitsPerSample = 8;
      samplesPerPixel = 3;
      break;
    case 32:
      bitsPerSample = 8;
      samplesPerPixel = 4;
      break;
    default:  // palette pixels and 16-bit pixels (16 x 1, "65,536" colours)
      bitsPerSample = bitCount;
      samplesPerPixel = 1;
      break;
  }
}

HeaderFacts DibFacts(const DibHeader& h) {
  HeaderFacts facts;
  facts.Width = h.Width;
  facts.Height = h.Height;
  DibBitsToParams(h.BitCount, facts.BitsPerSample, facts.SamplesPerPixel);
  facts.DpiX = DpiFromPelsPerMeter(h.XPelsPerMeter);
  facts.DpiY = h.YPelsPerMeter > 0 ? DpiFromPelsPerMeter(h.YPelsPerMeter) : facts.DpiX;
  return facts;
}

DibHeader ReadDibHeader(ByteView dib) {
  DibHeader h;
  h.HeaderSize = U32(dib, 0);
  long long height = 0;
  int planes = 1;
  bool os2v2 = false;
  if (h.HeaderSize == 12) {
    h.Width = U16(dib, 4);
    height = U16(dib, 6);
    planes = U16(dib, 8);
    h.BitCount = U16(dib, 10);
    h.PaletteEntrySize = 3;
  } else if (h.HeaderSize >= 16) {
    if (!Has(dib, 0, h.HeaderSize)) Truncated();
    os2v2 = !IsWindowsHeaderSize(h.HeaderSize);
    const std::int32_t width = S32(dib, 4);
    if (width <= 0) Fail(QStringLiteral("The bitmap has no pixels (width %1).").arg(width));
    h.Width = width;
    height = S32(dib, 8);
    planes = U16(dib, 12);
    h.BitCount = U16(dib, 14);
    auto field = [&](std::size_t offset) {
      return offset + 4 <= h.HeaderSize ? U32(dib, offset) : 0u;
    };
    h.Compression = field(16);
    h.XPelsPerMeter = static_cast<std::int32_t>(field(24));
    h.YPelsPerMeter = static_cast<std::int32_t>(field(28));
    h.ColorsUsed = field(32);
  } else {
    Fail(QStringLiteral("Unsupported bitmap header (size %1).").arg(h.HeaderSize));
  }
  (void)planes;  // some writers store 0; the pixel layout does not depend on it
  if (height < 0) {
    h.TopDown = true;
    height = -height;
  }
  CheckPictureSize(h.Width, height);
  h.Height = static_cast<int>(height);

  const int bits = h.BitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Fail(QStringLiteral("Unsupported bitmap depth (%1 bits per pixel).").arg(bits));

  switch (h.Compression) {
    case kBiRgb:
      break;
    case kBiRle8:
      if (bits != 8) Fail(QStringLiteral("RLE8 compression needs 8 bits per pixel."));
      break;
    case kBiRle4:
      if (bits != 4) Fail(QStringLiteral("RLE4 compression needs 4 bits per pixel."));
      break;
    case kBiBitfields:
    case kBiAlphaBitfields:
      if (os2v2) Fail(QStringLiteral("Unsupported OS/2 bitmap compression."));
      if (bits != 16 && bits != 32)
        Fail(QStringLiteral("Bit fields need 16 or 32 bits per pixel."));
      break;
    default:
      Fail(QStringLiteral("Unsupported bitmap compression (%1).").arg(h.Compression));
  }

  h.PaletteOffset = h.HeaderSize;
  if (h.Compression == kBiBitfields || h.Compression == kBiAlphaBitfields) {
    const bool withAlpha = h.Compression == kBiAlphaBitfields;
    if (h.HeaderSize >= 52) {
      h.RedMask = U32(dib, 40);
      h.GreenMask = U32(dib, 44);
      h.BlueMask = U32(dib, 48);
      if (h.HeaderSize >= 56) h.AlphaMask = U32(dib, 52);
    } else {
      // The masks follow a 40-byte header, before the (optional) palette.
      h.RedMask = U32(dib, h.HeaderSize);
      h.GreenMask = U32(dib, h.HeaderSize + 4);
      h.BlueMask = U32(dib, h.HeaderSize + 8);
      if (withAlpha) h.AlphaMask = U32(dib, h.HeaderSize + 12);
      h.PaletteOffset += withAlpha ? 16 : 12;
    }
  } else if (bits == 16) {
    h.RedMask = 0x7C00;
    h.GreenMask = 0x03E0;
    h.BlueMask = 0x001F;
  } else if (bits == 32) {
    // Plain 32-bit pixels are BGRX: the fourth byte is alpha in icons only (DecodeDib), and
    // even there only where some pixel sets it (many writers leave it zero).
    h.RedMask = 0x00FF0000;
    h.GreenMask = 0x0000FF00;
    h.BlueMask = 0x000000FF;
    h.AlphaMask = 0xFF000000;
  }
  return h;
}
