#include "imaging/codecs/TiffDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ColorConversion.h"
#include "imaging/PictureError.h"

namespace Tiff {
namespace {

inline std::uint8_t To8(std::uint32_t v16) { return std::uint8_t((v16 * 255u + 32767u) / 65535u); }

// Un-premultiplies a colour value stored with associated alpha.
inline std::uint8_t Unpremultiply(int value, int alpha) {
  if (alpha == 0) return 0;
  return std::uint8_t(std::min(255, (value * 255 + alpha / 2) / alpha));
}

float HalfToFloat(std::uint16_t h) {
  const int exponent = (h >> 10) & 31, mantissa = h & 1023;
  const float sign = (h & 0x8000) ? -1.0f : 1.0f;
  if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
  if (exponent == 31) return mantissa ? 0.0f : sign * INFINITY;
  return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
}

inline std::uint16_t FromUnit(double v) {  // 0..1 to 0..65535; NaN gives 0
  return v > 0 ? std::uint16_t(std::min(v, 1.0) * 65535.0 + 0.5) : 0;
}

// Turns count samples of a stored row into 16-bit values, every stride-th entry of out. With
// raw, unsigned samples of up to 16 bits keep their stored value (palette indexes, L*a*b*);
// otherwise each becomes a value from 0 (none) to 65535 (full): unsigned samples scaled from
// their largest value, signed ones of 16 and 32 bits from signedTop (negatives are 0),
// floating-point ones taken as 0 to 1. Signed 8-bit samples are read as their bytes, as
// libtiff's own reader and GraphicsMagick read them: the files that say so hold bytes.
void UnpackRow(const std::uint8_t* in, int count, const Layout& l, bool raw, double signedTop,
               std::uint16_t* out, int stride) {
  const int bits = l.BitsPerSample;
  const int format = l.SampleFormat;
  if (format == SAMPLEFORMAT_IEEEFP) {
    for (int i = 0; i < count; ++i, out += stride) {
      double v = 0;
      if (bits == 16) {
        std::uint16_t h;
        std::memcpy(&h, in + 2 * std::size_t(i), 2);
        v = HalfToFloat(h);
      } else if (bits == 32) {
        float f;
        std::memcpy(&f, in + 4 * std::size_t(i), 4);
        v = f;
      } else {
        std::memcpy(&v, in + 8 * std::size_t(i), 8);
      }
      *out = FromUnit(v);
    }
    return;
  }
  if (format == SAMPLEFORMAT_INT && !raw && bits != 8) {
    const double top = signedTop;
    for (int i = 0; i < count; ++i, out += stride) {
      std::int64_t v;
      if (bits == 16) {
        std::int16_t s;
        std::memcpy(&s, in + 2 * std::size_t(i), 2);
        v = s;
      } else {
        std::int32_t s;
        std::memcpy(&s, in + 4 * std::size_t(i), 4);
        v = s;
      }
      *out = FromUnit(double(v) / top);
    }
    return;
  }
  // Unsigned (or raw or 8-bit signed) samples. 8, 16 and 32 bits are stored in whole native units
  // (libtiff has swapped the bytes); every other depth is packed, most significant bit first.
  if (bits == 8) {
    for (int i = 0; i < count; ++i, out += stride) *out = raw ? in[i] : std::uint16_t(in[i] * 257);
  } else if (bits == 16) {
    for (int i = 0; i < count; ++i, out += stride) std::memcpy(out, in + 2 * std::size_t(i), 2);
  } else if (bits == 32) {
    for (int i = 0; i < count; ++i, out += stride) {
      std::uint32_t v;
      std::memcpy(&v, in + 4 * std::size_t(i), 4);
      *out = std::uint16_t((std::uint64_t(v) * 65535u + 0x7FFFFFFFu) / 0xFFFFFFFFu);
    }
  } else {
    // Packed: the bits go through an accumulator, a byte at a time, never past the last byte
    // the samples need. 1, 2 and 4 bits scale by a whole factor (65535 / largest value).
    const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
    const std::uint64_t factor = 65535u % max == 0 ? 65535u / max : 0;
    std::uint64_t bitsIn = 0;
    int have = 0;
    for (int i = 0; i < count; ++i, out += stride) {
      while (have < bits) bitsIn = bitsIn << 8 | *in++, have += 8;
      have -= bits;
      const std::uint64_t v = (bitsIn >> have) & max;
      *out = raw      ? std::uint16_t(v)
             : factor ? std::uint16_t(v * factor)
                      : std::uint16_t((v * 65535u + max / 2) / max);
    }
  }
}

// Turns rows of 16-bit samples (SamplesPerPixel a pixel) into blue-green-red and alpha.
class RowConverter {
 public:
  RowConverter(TIFF* tif, const Layout& l, MemoryFile& file, const QByteArray& icc) : L(l) {
    const int photometric = l.Photometric;
    if (photometric == PHOTOMETRIC_PALETTE) {
      std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
      if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        Fail(file, QStringLiteral("The TIFF palette is missing"));
      // Maps written with 8-bit values by mistake (no value above 255) are taken as they are,
      // as most readers do.
      const int entries = 1 << l.BitsPerSample;
      bool eightBit = true;
      for (int i = 0; i < entries; ++i)
        if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
      const int shift = eightBit ? 0 : 8;
      for (int i = 0; i < entries; ++i)
        Palette.push_back(qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift));
    } else if (photometric == PHOTOMETRIC_SEPARATED) {
      Colour = std::make_unique<SrgbConverter>(SourceSpace::Cmyk16, icc);
    } else if (photometric == PHOTOMETRIC_CIELAB || photometric == PHOTOMETRIC_ICCLAB) {
      Colour = std::make_unique<SrgbConverter>(SourceSpace::Lab, QByteArray());
    }
    Scratch.resize(std::size_t(l.Width) * 4);
  }

  // Raw stored values are wanted for palettes and L*a*b*.
  static bool WantsRaw(const Layout& l) {
    return l.Photometric == PHOTOMETRIC_PALETTE || l.Photometric == PHOTOMETRIC_CIELAB ||
           l.Photometric == PHOTOMETRIC_ICCLAB;
  }

  void Convert(const std::uint16_t* s, std::uint8_t* out, std::uint8_t* alpha) {
    const int width = int(L.Width), spp = L.SamplesPerPixel, colour = L.ColourSamples();
    const bool assoc = L.AlphaKind == EXTRASAMPLE_ASSOCALPHA;
    switch (L.Photometric) {
      case PHOTOMETRIC_PALETTE:
        for (int x = 0; x < width; ++x) {
          const QRgb c = Palette[std::size_t(s[std::size_t(x) * spp]) % Palette.size()];
          out[3 * x] = std::uint8_t(qBlue(c));
          out[3 * x + 1] = std::uint8_t(qGreen(c));
          out[3 * x + 2] = std::uint8_t(qRed(c));
        }
        break;
      case PHOTOMETRIC_SEPARATED: {
        std::uint16_t* cmyk = Scratch.data();
        for (int x = 0; x < width; ++x)
          std::memcpy(cmyk + 4 * x, s + std::size_t(x) * spp, 4 * sizeof(std::uint16_t));
        Colour->Convert(cmyk, out, width);
        break;
      }
      case PHOTOMETRIC_CIELAB:
      case PHOTOMETRIC_ICCLAB: {
        const bool icc = L.Photometric == PHOTOMETRIC_ICCLAB;
        const bool sixteen = L.BitsPerSample == 16;
        std::vector<double>& lab = LabRow;
        lab.resize(std::size_t(width) * 3);
        for (int x = 0; x < width; ++x) {
          const std::uint16_t* p = s + std::size_t(x) * spp;
          lab[3 * x] = p[0] * 100.0 / (sixteen ? 65535.0 : 255.0);
          for (int c = 1; c < 3; ++c) {
            const double v = sixteen ? (icc ? p[c] - 32768.0 : double(std::int16_t(p[c]))) / 256.0
                                     : (icc ? p[c] - 128.0 : double(std::int8_t(p[c])));
            lab[3 * x + c] = v;
          }
        }
        Colour->Convert(lab.data(), out, width);
        break;
      }
      case PHOTOMETRIC_RGB:
        for (int x = 0; x < width; ++x) {
          const std::uint16_t* p = s + std::size_t(x) * spp;
          out[3 * x] = To8(p[2]);
          out[3 * x + 1] = To8(p[1]);
          out[3 * x + 2] = To8(p[0]);
        }
        break;
      default: {  // grey
        const bool invert = L.Photometric == PHOTOMETRIC_MINISWHITE;
        for (int x = 0; x < width; ++x) {
          std::uint8_t v = To8(s[std::size_t(x) * spp]);
          if (invert) v = std::uint8_t(255 - v);
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        break;
      }
    }
    if (!alpha) return;
    for (int x = 0; x < width; ++x) {
      const int a = To8(s[std::size_t(x) * spp + colour]);
      alpha[x] = std::uint8_t(a);
      if (assoc)
        for (int c = 0; c < 3; ++c) out[3 * x + c] = Unpremultiply(out[3 * x + c], a);
    }
  }

 private:
  const Layout& L;
  std::vector<QRgb> Palette;
  std::unique_ptr<SrgbConverter> Colour;
  std::vector<std::uint16_t> Scratch;  // one row of C, M, Y, K
  std::vector<double> LabRow;
};

// One strip or tile as decoded: its bytes and how many of its rows it holds.
struct Block {
  std::vector<std::uint8_t> Bytes;
  std::uint32_t Rows = 0;
};

// The value that signed samples of 16 or 32 bits are read as full: their largest positive
// value; but 32-bit samples that all lie within 0 to 65535 are 16-bit values in a wider word
// (how Pillow writes its 32-bit integer pictures, a 16-bit grey photo opened by it among them),
// which the full range would turn black. Looking costs a read of the blocks, and only such
// files pay it.
double SignedTop(TIFF* tif, const Layout& l, std::uint32_t blocks, tmsize_t blockBytes) {
  const double full = std::ldexp(1.0, l.BitsPerSample - 1) - 1;
  if (l.SampleFormat != SAMPLEFORMAT_INT || l.BitsPerSample != 32) return full;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(blockBytes));
  bool any = false;
  for (std::uint32_t i = 0; i < blocks; ++i) {
    const tmsize_t got = l.Tiled ? TIFFReadEncodedTile(tif, i, bytes.data(), blockBytes)
                                 : TIFFReadEncodedStrip(tif, i, bytes.data(), blockBytes);
    for (tmsize_t at = 0; at + 4 <= got; at += 4) {
      std::int32_t v;
      std::memcpy(&v, bytes.data() + at, 4);
      if (v < 0 || v > 65535) return full;
      any = true;
    }
  }
  return any ? 65535.0 : full;
}

// Whether the block's stored bytes reach past the end of the file.
bool BeyondEnd(TIFF* tif, const MemoryFile& file, std::uint32_t index) {
  const std::uint64_t offset = TIFFGetStrileOffset(tif, index);
  const std::uint64_t count = TIFFGetStrileByteCount(tif, index);
  return offset > file.Size || count > file.Size - offset || (offset == 0 && count == 0);
}

}  // namespace

int Layout::ColourSamples() const {
  switch (Photometric) {
    case PHOTOMETRIC_SEPARATED:
      return 4;
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return 3;
    default:
      return 1;
  }
}

bool SamplesDecodable(const Layout& l) {
  if (l.Compression == COMPRESSION_OJPEG) return false;
  const int bits = l.BitsPerSample;
  const int spp = l.SamplesPerPixel;
  // Colour and alpha take at most five samples; a few more extra samples are skipped, but a
  // directory claiming thousands is a hostile one.
  if (spp < l.ColourSamples() || spp > 16) return false;
  switch (l.SampleFormat) {
    case SAMPLEFORMAT_UINT:
      if (bits < 1 || bits > 32) return false;
      break;
    case SAMPLEFORMAT_INT:
      if (bits != 8 && bits != 16 && bits != 32) return false;
      break;
    case SAMPLEFORMAT_IEEEFP:
      if (bits != 16 && bits != 32 && bits != 64) return false;
      break;
    default:
      return false;
  }
  const bool integer = l.SampleFormat != SAMPLEFORMAT_IEEEFP;
  switch (l.Photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_RGB:
      return true;
    case PHOTOMETRIC_PALETTE:
      return l.SampleFormat == SAMPLEFORMAT_UINT && bits <= 16 && spp == 1;
    case PHOTOMETRIC_SEPARATED:
      return l.InkSet == INKSET_CMYK;
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
      return integer && (bits == 8 || bits == 16);
    default:
      return false;
  }
}

DecodeLoss DecodeSamples(TIFF* tif, const Layout& l, MemoryFile& file, Picture& picture,
                         const QByteArray& icc) {
  const std::uint32_t width = l.Width, height = l.Height;
  const int spp = l.SamplesPerPixel;
  const bool separate = l.Planar == PLANARCONFIG_SEPARATE && spp > 1;
  // Of separate planes only those of the colour and the alpha are read: an extra sample that
  // means nothing to the picture may be missing from the file without harm to it.
  const int planes = separate ? std::min(spp, l.ColourSamples() + (l.HasAlpha ? 1 : 0)) : 1;
  const int samplesInBlock = separate ? 1 : spp;  // per pixel of one block

  std::uint32_t blockWidth = width, blockHeight = height;
  tmsize_t rowBytes = 0, blockBytes = 0;
  if (l.Tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockHeight);
    rowBytes = TIFFTileRowSize(tif);
    blockBytes = TIFFTileSize(tif);
  } else {
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockHeight);
    blockHeight = std::clamp<std::uint32_t>(blockHeight, 1, height);
    rowBytes = TIFFScanlineSize(tif);
    blockBytes = TIFFStripSize(tif);
  }
  const std::uint64_t needed =
      (std::uint64_t(blockWidth) * std::uint64_t(samplesInBlock) * std::uint64_t(l.BitsPerSample) +
       7) /
      8;
  // A block far larger than the picture it covers is a hostile header, not a picture.
  const std::uint64_t pictureBytes =
      std::uint64_t(width) * height * std::uint64_t(spp) * std::uint64_t(l.BitsPerSample) / 8;
  if (blockWidth == 0 || blockHeight == 0 || rowBytes <= 0 || std::uint64_t(rowBytes) < needed ||
      blockBytes <= 0 || std::uint64_t(blockBytes) < std::uint64_t(rowBytes) ||
      std::uint64_t(blockBytes) > std::max<std::uint64_t>(4 * pictureBytes, 1 << 24))
    Fail(file, QStringLiteral("Damaged TIFF file"));

  // A file none of whose blocks lies within it holds no picture: refused before any work.
  const std::uint32_t blocks = l.Tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  bool anyData = false;
  for (std::uint32_t i = 0; i < blocks && !anyData; ++i) anyData = !BeyondEnd(tif, file, i);
  if (!anyData) Fail(file, QStringLiteral("Damaged TIFF file: the picture data is missing"));

  const bool raw = RowConverter::WantsRaw(l);
  const double signedTop = SignedTop(tif, l, blocks, blockBytes);
  RowConverter converter(tif, l, file, icc);
  const std::uint32_t across = (width + blockWidth - 1) / blockWidth;
  std::vector<Block> band(std::size_t(across) * std::size_t(planes));
  std::vector<std::uint16_t> samples(std::size_t(width) * std::size_t(spp));
  DecodeLoss loss;

  for (std::uint32_t top = 0; top < height; top += blockHeight) {
    const std::uint32_t rows = std::min(blockHeight, height - top);
    for (int plane = 0; plane < planes; ++plane) {
      for (std::uint32_t column = 0; column < across; ++column) {
        Block& block = band[std::size_t(plane) * across + column];
        const std::uint32_t index =
            l.Tiled ? TIFFComputeTile(tif, column * blockWidth, top, 0, std::uint16_t(plane))
                    : TIFFComputeStrip(tif, top, std::uint16_t(plane));
        block.Bytes.resize(std::size_t(blockBytes));
        const tmsize_t got = l.Tiled
                                 ? TIFFReadEncodedTile(tif, index, block.Bytes.data(), blockBytes)
                                 : TIFFReadEncodedStrip(tif, index, block.Bytes.data(), blockBytes);
        block.Rows = got <= 0 ? 0 : std::min<std::uint32_t>(rows, std::uint32_t(got / rowBytes));
        if (block.Rows < rows) {
          const std::uint32_t covered = std::min(blockWidth, width - column * blockWidth);
          // Each plane of a missing block counts once: the picture's pixels are what is lost.
          if (plane == 0 || band[column].Rows == rows)
            loss.MissingPixels += std::int64_t(rows - block.Rows) * covered;
          loss.EndsEarly = loss.EndsEarly || BeyondEnd(tif, file, index);
        }
      }
    }
    bool anyBlock = false;
    for (const Block& block : band) anyBlock = anyBlock || block.Rows > 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
      const int y = int(top + r);
      std::uint8_t* out = picture.Image.scanLine(y);
      std::uint8_t* alpha = picture.HasAlpha() ? picture.Alpha.scanLine(y) : nullptr;
      if (!anyBlock) {  // nothing of this band could be decoded
        std::memset(out, 0, 3 * std::size_t(width));
        if (alpha) std::memset(alpha, 0, width);
        continue;
      }
      bool complete = true;
      for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t column = 0; column < across; ++column) {
          const Block& block = band[std::size_t(plane) * across + column];
          const std::uint32_t x0 = column * blockWidth;
          const int count = int(std::min(blockWidth, width - x0));
          std::uint16_t* dst = samples.data() + std::size_t(x0) * spp + (separate ? plane : 0);
          if (r < block.Rows) {
            UnpackRow(block.Bytes.data() + std::size_t(r) * std::size_t(rowBytes),
                      count * samplesInBlock, l, raw, signedTop, dst, separate ? spp : 1);
          } else {
            complete = false;
            for (int i = 0; i < count * samplesInBlock; ++i) dst[i * (separate ? spp : 1)] = 0;
          }
        }
      }
      converter.Convert(samples.data(), out, alpha);
      if (complete) continue;
      // What could not be decoded is black and transparent, whatever the colour space.
      for (std::uint32_t column = 0; column < across; ++column) {
        bool missing = false;
        for (int plane = 0; plane < planes; ++plane)
          missing = missing || r >= band[std::size_t(plane) * across + column].Rows;
        if (!missing) continue;
        const std::uint32_t x0 = column * blockWidth;
        const std::uint32_t count = std::min(blockWidth, width - x0);
        std::memset(out + 3 * std::size_t(x0), 0, 3 * std::size_t(count));
        if (alpha) std::memset(alpha + x0, 0, count);
      }
    }
  }
  return loss;
}

}  // namespace Tiff
