// Reading TIFF through libtiff: the first page of any layout libtiff reads.

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Tiff.h"
#include "imaging/codecs/TiffExif.h"
#include "imaging/codecs/TiffGlue.h"

namespace Tiff {
namespace {

// The tags of the first directory that decide how it is read and what the header reports.
struct Layout {
  std::uint32_t Width = 0, Height = 0;
  int BitsPerSample = 1, SamplesPerPixel = 1;
  int Photometric = -1;
  int Compression = COMPRESSION_NONE;
  int Planar = PLANARCONFIG_CONTIG;
  int SampleFormat = SAMPLEFORMAT_UINT;
  int AlphaKind = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
  bool HasAlpha = false;
  bool Tiled = false;
  int DpiX = kDefaultDpi, DpiY = kDefaultDpi;
};

int DpiFrom(float resolution, int unit) {
  if (!(resolution > 0) || resolution > 1e6f) return 0;
  const double perInch = unit == RESUNIT_CENTIMETER ? resolution * 2.54 : resolution;
  return int(perInch + 0.5);
}

Layout ReadLayout(TIFF* tif) {
  Layout layout;
  std::uint16_t u16 = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.Width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.Height);
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &u16)) layout.BitsPerSample = u16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &u16)) layout.SamplesPerPixel = u16;
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &u16)) layout.Photometric = u16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &u16)) layout.Compression = u16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &u16)) layout.Planar = u16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &u16)) layout.SampleFormat = u16;
  layout.Tiled = TIFFIsTiled(tif) != 0;
  if (layout.Photometric < 0)  // missing: the usual guess by the number of samples
    layout.Photometric = layout.SamplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

  std::uint16_t extraCount = 0;
  std::uint16_t* extraTypes = nullptr;
  const int colourSamples =
      layout.Photometric == PHOTOMETRIC_SEPARATED ? 4
      : (layout.Photometric == PHOTOMETRIC_RGB || layout.Photometric == PHOTOMETRIC_YCBCR ||
         layout.Photometric == PHOTOMETRIC_CIELAB)
          ? 3
          : 1;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
      extraTypes) {
    layout.AlphaKind = extraTypes[0];
    layout.HasAlpha =
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) &&
        layout.SamplesPerPixel > colourSamples;
  } else if (layout.SamplesPerPixel == colourSamples + 1 &&
             (colourSamples == 3 || colourSamples == 1) &&
             layout.Photometric != PHOTOMETRIC_PALETTE) {
    // An extra sample without its tag is taken as plain (unassociated) alpha.
    layout.HasAlpha = true;
    layout.AlphaKind = EXTRASAMPLE_UNASSALPHA;
  }

  float xRes = 0, yRes = 0;
  std::uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (unit != RESUNIT_NONE && TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes)) {
    if (!TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes)) yRes = xRes;
    const int dpiX = DpiFrom(xRes, unit), dpiY = DpiFrom(yRes, unit);
    if (dpiX > 0) {
      layout.DpiX = dpiX;
      layout.DpiY = dpiY > 0 ? dpiY : dpiX;
    }
  }
  return layout;
}

int CompressionKind(TIFF* tif, int compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return TiffCompression::None;
    case COMPRESSION_CCITTRLE:
      return TiffCompression::Ccitt1D;
    case COMPRESSION_CCITTFAX3: {
      std::uint32_t options = 0;
      TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
      return (options & GROUP3OPT_2DENCODING) ? TiffCompression::G3Fax2D : TiffCompression::G3Fax1D;
    }
    case COMPRESSION_CCITTFAX4:
      return TiffCompression::G4Fax;
    case COMPRESSION_LZW:
      return TiffCompression::Lzw;
    case COMPRESSION_OJPEG:
      return TiffCompression::OldJpeg;
    case COMPRESSION_JPEG:
      return TiffCompression::Jpeg;
    case COMPRESSION_PACKBITS:
      return TiffCompression::PackBits;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return TiffCompression::Deflate;
    default:
      return TiffCompression::Other;
  }
}

void FillParams(TIFF* tif, const Layout& layout, PictureParams& params) {
  params.FileType = PictureFileType::Tiff;
  params.FormatDescription = kDescription;
  params.Width = int(layout.Width);
  params.Height = int(layout.Height);
  params.BitsPerSample = layout.BitsPerSample;
  params.SamplesPerPixel = layout.SamplesPerPixel;
  params.DpiX = layout.DpiX;
  params.DpiY = layout.DpiY;
  params.TiffCompressionKind = CompressionKind(tif, layout.Compression);
}

inline std::uint8_t From16(std::uint16_t v) { return std::uint8_t((v * 255u + 32767u) / 65535u); }

// Un-premultiplies a colour value stored with associated alpha.
inline std::uint8_t Unpremultiply(int value, int alpha) {
  if (alpha == 0) return 0;
  return std::uint8_t(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// Whether the strips hold a layout that the row reader below converts itself: contiguous samples
// of 1-16-bit grey, 8/16-bit RGB (with or without alpha) or a 1-8-bit palette. Everything else
// goes through libtiff's RGBA reader.
bool RowReadable(const Layout& l) {
  if (l.Tiled || l.SampleFormat != SAMPLEFORMAT_UINT) return false;
  if (l.Compression == COMPRESSION_OJPEG) return false;
  if (l.Planar != PLANARCONFIG_CONTIG && l.SamplesPerPixel > 1) return false;
  const int bits = l.BitsPerSample;
  switch (l.Photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      return (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) &&
             (l.SamplesPerPixel == 1 || (bits >= 8 && l.SamplesPerPixel >= 1));
    case PHOTOMETRIC_RGB:
      return (bits == 8 || bits == 16) && l.SamplesPerPixel >= 3;
    case PHOTOMETRIC_PALETTE:
      return (bits == 1 || bits == 2 || bits == 4 || bits == 8) && l.SamplesPerPixel == 1;
    default:
      return false;
  }
}

// Reads the rows one by one and converts them to BGR (and alpha).
void ReadRows(TIFF* tif, const Layout& l, MemoryFile& file, Picture& picture) {
  const int width = int(l.Width);
  const int spp = l.SamplesPerPixel;
  const int bits = l.BitsPerSample;
  const tmsize_t rowSize = TIFFScanlineSize(tif);
  const std::uint64_t needed =
      (std::uint64_t(width) * std::uint64_t(spp) * std::uint64_t(bits) + 7) / 8;
  if (rowSize <= 0 || std::uint64_t(rowSize) < needed)
    Fail(file, QStringLiteral("Damaged TIFF file"));
  std::vector<std::uint8_t> row(std::size_t(rowSize) + 8);

  // Colour map of a palette picture, 8 bits per entry. Maps written with 8-bit values by
  // mistake (no value above 255) are taken as they are, as most readers do.
  std::vector<QRgb> palette;
  if (l.Photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
      Fail(file, QStringLiteral("The TIFF palette is missing"));
    const int entries = 1 << bits;
    bool eightBit = true;
    for (int i = 0; i < entries; ++i)
      if (red[i] > 255 || green[i] > 255 || blue[i] > 255) eightBit = false;
    const int shift = eightBit ? 0 : 8;
    for (int i = 0; i < entries; ++i)
      palette.push_back(qRgb(red[i] >> shift, green[i] >> shift, blue[i] >> shift));
  }
  const bool invert = l.Photometric == PHOTOMETRIC_MINISWHITE;
  const int maxValue = (1 << std::min(bits, 8)) - 1;

  for (std::uint32_t y = 0; y < l.Height; ++y) {
    if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
      Fail(file, QStringLiteral("Damaged TIFF file"));
    std::uint8_t* out = picture.Image.scanLine(int(y));
    std::uint8_t* alpha = picture.HasAlpha() ? picture.Alpha.scanLine(int(y)) : nullptr;
    const std::uint8_t* in = row.data();
    const auto* in16 = reinterpret_cast<const std::uint16_t*>(row.data());  // native order

    if (l.Photometric == PHOTOMETRIC_RGB) {
      for (int x = 0; x < width; ++x) {
        int r, g, b, a = 255;
        if (bits == 8) {
          const std::uint8_t* p = in + std::size_t(x) * spp;
          r = p[0], g = p[1], b = p[2];
          if (alpha) a = p[3];
        } else {
          std::uint16_t p[4];
          std::memcpy(p, in16 + std::size_t(x) * spp, sizeof(std::uint16_t) * (alpha ? 4 : 3));
          r = From16(p[0]), g = From16(p[1]), b = From16(p[2]);
          if (alpha) a = From16(p[3]);
        }
        if (alpha && l.AlphaKind == EXTRASAMPLE_ASSOCALPHA)
          r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
        out[3 * x] = std::uint8_t(b);
        out[3 * x + 1] = std::uint8_t(g);
        out[3 * x + 2] = std::uint8_t(r);
        if (alpha) alpha[x] = std::uint8_t(a);
      }
    } else if (l.Photometric == PHOTOMETRIC_PALETTE) {
      for (int x = 0; x < width; ++x) {
        const int bit = x * bits;
        const int index = (in[bit >> 3] >> (8 - bits - (bit & 7))) & maxValue;
        const QRgb c = palette[std::size_t(index)];
        out[3 * x] = std::uint8_t(qBlue(c));
        out[3 * x + 1] = std::uint8_t(qGreen(c));
        out[3 * x + 2] = std::uint8_t(qRed(c));
      }
    } else {  // grey
      for (int x = 0; x < width; ++x) {
        int v, a = 255;
        if (bits == 16) {
          std::uint16_t p[2];
          std::memcpy(p, in16 + std::size_t(x) * spp, sizeof(std::uint16_t) * (alpha ? 2 : 1));
          v = From16(p[0]);
          if (alpha) a = From16(p[1]);
        } else if (bits == 8) {
          v = in[std::size_t(x) * spp];
          if (alpha) a = in[std::size_t(x) * spp + 1];
        } else {
          const int bit = x * bits;
          v = ((in[bit >> 3] >> (8 - bits - (bit & 7))) & maxValue) * 255 / maxValue;
        }
        if (invert) v = 255 - v;
        if (alpha && l.AlphaKind == EXTRASAMPLE_ASSOCALPHA) v = Unpremultiply(v, a);
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = std::uint8_t(v);
        if (alpha) alpha[x] = std::uint8_t(a);
      }
    }
  }
}

// Any other layout (tiles, separate planes, CMYK, YCbCr, JPEG, CIE L*a*b*, ...) through libtiff's
// RGBA reader, which gives premultiplied 8-bit RGBA, top row first.
void ReadRgba(TIFF* tif, const Layout& l, MemoryFile& file, Picture& picture) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message))
    throw PictureError(
        QStringLiteral("Unsupported TIFF layout: %1").arg(QString::fromLocal8Bit(message)));
  QImage raster =
      NewPictureImage(int(l.Width), int(l.Height), QImage::Format_RGBA8888_Premultiplied);
  if (!TIFFReadRGBAImageOriented(tif, l.Width, l.Height,
                                 reinterpret_cast<std::uint32_t*>(raster.bits()),
                                 ORIENTATION_TOPLEFT, 0))
    Fail(file, QStringLiteral("Damaged TIFF file"));
  // The raster holds 32-bit values R | G << 8 | B << 16 | A << 24.
  for (int y = 0; y < int(l.Height); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(raster.constScanLine(y));
    std::uint8_t* out = picture.Image.scanLine(y);
    std::uint8_t* alpha = picture.HasAlpha() ? picture.Alpha.scanLine(y) : nullptr;
    for (int x = 0; x < int(l.Width); ++x) {
      const std::uint32_t v = in[x];
      int r = int(TIFFGetR(v)), g = int(TIFFGetG(v)), b = int(TIFFGetB(v));
      if (alpha) {
        const int a = int(TIFFGetA(v));
        r = Unpremultiply(r, a), g = Unpremultiply(g, a), b = Unpremultiply(b, a);
        alpha[x] = std::uint8_t(a);
      }
      out[3 * x] = std::uint8_t(b);
      out[3 * x + 1] = std::uint8_t(g);
      out[3 * x + 2] = std::uint8_t(r);
    }
  }
}

void ReadMetadata(TIFF* tif, ByteView data, PictureParams& params) {
  std::uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc && iccSize > 0)
    params.IccProfile = QByteArray(static_cast<const char*>(icc), qsizetype(iccSize));
  char* description = nullptr;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description && *description)
    params.Comments.append(QString::fromUtf8(description));
  params.Exif = ExifBlockFromTiff(data);
}

}  // namespace

HeaderFacts ReadTiffHeader(ByteView data) {
  MemoryFile file;
  file.Data = data.data();
  file.Size = data.size();
  TiffPtr tif = OpenTiff(file, "r");
  const Layout layout = ReadLayout(tif.get());
  if (layout.Width == 0 || layout.Height == 0) Fail(file, QStringLiteral("Damaged TIFF file"));
  HeaderFacts facts;
  facts.FileType = PictureFileType::Tiff;
  facts.FormatDescription = kDescription;
  facts.Width = int(std::min<std::uint32_t>(layout.Width, INT32_MAX));
  facts.Height = int(std::min<std::uint32_t>(layout.Height, INT32_MAX));
  facts.BitsPerSample = layout.BitsPerSample;
  facts.SamplesPerPixel = layout.SamplesPerPixel;
  facts.DpiX = layout.DpiX;
  facts.DpiY = layout.DpiY;
  return facts;
}

Picture ReadTiff(ByteView data) {
  MemoryFile file;
  file.Data = data.data();
  file.Size = data.size();
  TiffPtr tif = OpenTiff(file, "r");
  TIFF* t = tif.get();
  Layout layout = ReadLayout(t);
  CheckPictureSize(layout.Width, layout.Height);

  Picture picture;
  FillParams(t, layout, picture.Params);
  ReadMetadata(t, data, picture.Params);
  picture.Image = NewPictureImage(int(layout.Width), int(layout.Height));
  if (layout.HasAlpha)
    picture.Alpha =
        NewPictureImage(int(layout.Width), int(layout.Height), QImage::Format_Grayscale8);

  // JPEG-in-TIFF stored as YCbCr is decoded to RGB by the JPEG library itself.
  if (layout.Compression == COMPRESSION_JPEG && layout.Photometric == PHOTOMETRIC_YCBCR &&
      !layout.Tiled && layout.BitsPerSample == 8 && layout.Planar == PLANARCONFIG_CONTIG &&
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    layout.Photometric = PHOTOMETRIC_RGB;

  if (RowReadable(layout))
    ReadRows(t, layout, file, picture);
  else
    ReadRgba(t, layout, file, picture);
  if (picture.HasAlpha()) {
    // A plane that is opaque everywhere carries nothing.
    bool opaque = true;
    for (int y = 0; y < picture.Alpha.height() && opaque; ++y) {
      const std::uint8_t* a = picture.Alpha.constScanLine(y);
      opaque = std::all_of(a, a + picture.Alpha.width(), [](std::uint8_t v) { return v == 255; });
    }
    if (opaque) picture.Alpha = QImage();
  }
  return picture;
}

}  // namespace Tiff
