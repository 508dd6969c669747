// Writing TIFF through libtiff: 1-bit, palette, grey, RGB and RGBA pictures with the
// compressions the output options offer.

#include <algorithm>
#include <vector>

#include "imaging/ColorReduce.h"
#include "imaging/Dither.h"
#include "imaging/Metadata.h"
#include "imaging/PictureError.h"
#include "imaging/codecs/Tiff.h"
#include "imaging/codecs/TiffGlue.h"

namespace Tiff {
namespace {

int LibtiffCompression(int kind) {
  switch (kind) {
    case TiffCompression::Ccitt1D:
      return COMPRESSION_CCITTRLE;
    case TiffCompression::G3Fax1D:
    case TiffCompression::G3Fax2D:
      return COMPRESSION_CCITTFAX3;
    case TiffCompression::G4Fax:
      return COMPRESSION_CCITTFAX4;
    case TiffCompression::Lzw:
      return COMPRESSION_LZW;
    case TiffCompression::PackBits:
      return COMPRESSION_PACKBITS;
    default:
      return COMPRESSION_NONE;  // the JPEG and read-only kinds are not written
  }
}

bool IsFaxKind(int kind) {
  return kind == TiffCompression::Ccitt1D || kind == TiffCompression::G3Fax1D ||
         kind == TiffCompression::G3Fax2D || kind == TiffCompression::G4Fax;
}

inline bool IsDark(QRgb c) { return qGray(c) < 128; }

// Whether a 1-bit picture's two colours are black and white (in either order).
bool IsBlackAndWhite(const QImage& mono) {
  if (mono.colorCount() < 2) return true;
  auto isGreyExtreme = [](QRgb c) {
    return (qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0) ||
           (qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255);
  };
  return isGreyExtreme(mono.color(0)) && isGreyExtreme(mono.color(1));
}

bool IsGrey(const QImage& bgr) {
  for (int y = 0; y < bgr.height(); ++y) {
    const std::uint8_t* p = bgr.constScanLine(y);
    for (int x = 0; x < bgr.width(); ++x, p += 3)
      if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

void SetResolution(TIFF* tif, const PictureParams& params) {
  const int dpiX = params.DpiX > 0 ? params.DpiX : kDefaultDpi;
  const int dpiY = params.DpiY > 0 ? params.DpiY : dpiX;
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(dpiX));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(dpiY));
}

void WriteRow(TIFF* tif, MemoryFile& file, std::uint8_t* row, int y) {
  if (TIFFWriteScanline(tif, row, std::uint32_t(y), 0) < 0)
    Fail(file, QStringLiteral("Cannot write the TIFF file"));
}

// A black-and-white picture, one bit per pixel, with min-is-white for the fax compressions
// (their usual form) and min-is-black otherwise.
void WriteBilevel(TIFF* tif, MemoryFile& file, const QImage& mono, bool fax) {
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, fax ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  // Bit value of each palette index in the file: 1 means black under min-is-white.
  const bool darkZero = mono.colorCount() < 2 || IsDark(mono.color(0));
  const bool darkOne = mono.colorCount() >= 2 && IsDark(mono.color(1));
  const std::uint8_t bitForOne = std::uint8_t(fax ? darkOne : !darkOne);
  const std::uint8_t bitForZero = std::uint8_t(fax ? darkZero : !darkZero);
  const int bytes = (mono.width() + 7) / 8;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes));
  for (int y = 0; y < mono.height(); ++y) {
    const std::uint8_t* in = mono.constScanLine(y);
    for (int i = 0; i < bytes; ++i) {
      const std::uint8_t v = in[i];
      row[std::size_t(i)] = std::uint8_t((bitForOne ? v : 0) | (bitForZero ? std::uint8_t(~v) : 0));
    }
    WriteRow(tif, file, row.data(), y);
  }
}

// A palette picture with 1, 2, 4 or 8 bits per index: the requested depth rounded up to one of
// those, raised until the palette fits.
void WritePalette(TIFF* tif, MemoryFile& file, const QImage& indexed, int requestedBits) {
  const int colours = std::max(1, indexed.colorCount());
  int bits = 8;
  for (int candidate : {1, 2, 4, 8}) {
    if (candidate >= requestedBits && (1 << candidate) >= colours) {
      bits = candidate;
      break;
    }
  }
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  const int entries = 1 << bits;
  std::vector<std::uint16_t> red(std::size_t(entries), 0), green(red), blue(red);
  for (int i = 0; i < std::min(entries, indexed.colorCount()); ++i) {
    const QRgb c = indexed.color(i);
    red[std::size_t(i)] = std::uint16_t(qRed(c) * 257);
    green[std::size_t(i)] = std::uint16_t(qGreen(c) * 257);
    blue[std::size_t(i)] = std::uint16_t(qBlue(c) * 257);
  }
  TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  const int bytes = (indexed.width() * bits + 7) / 8;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes));
  for (int y = 0; y < indexed.height(); ++y) {
    const std::uint8_t* in = indexed.constScanLine(y);
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < indexed.width(); ++x) {
      const int index = in[x] < colours ? in[x] : 0;  // an index beyond the palette: entry 0
      const int bit = x * bits;
      row[std::size_t(bit >> 3)] |= std::uint8_t(index << (8 - bits - (bit & 7)));
    }
    WriteRow(tif, file, row.data(), y);
  }
}

// 8-bit grey, RGB or RGBA (alpha unassociated, as the alpha plane holds it).
void WriteColour(TIFF* tif, MemoryFile& file, const Picture& picture, const QImage& bgr, bool grey,
                 int compression) {
  const bool alpha = picture.HasAlpha() && picture.Alpha.size() == bgr.size();
  const int spp = (grey ? 1 : 3) + (alpha ? 1 : 0);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  if (alpha) {
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // The horizontal predictor makes LZW far better on photos.
  if (compression == COMPRESSION_LZW) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  const QImage alphaPlane =
      alpha ? picture.Alpha.convertToFormat(QImage::Format_Grayscale8) : QImage();
  std::vector<std::uint8_t> row(std::size_t(bgr.width()) * std::size_t(spp));
  for (int y = 0; y < bgr.height(); ++y) {
    const std::uint8_t* in = bgr.constScanLine(y);
    const std::uint8_t* a = alpha ? alphaPlane.constScanLine(y) : nullptr;
    std::uint8_t* out = row.data();
    for (int x = 0; x < bgr.width(); ++x, in += 3) {
      if (grey) {
        *out++ = in[1];
      } else {
        *out++ = in[2];
        *out++ = in[1];
        *out++ = in[0];
      }
      if (a) *out++ = a[x];
    }
    WriteRow(tif, file, row.data(), y);
  }
}

}  // namespace

void WriteTiff(const Picture& picture, QByteArray& bytes) {
  const PictureParams& params = picture.Params;
  QImage image = picture.Image;
  const int kind = params.TiffCompressionKind;
  const bool fax = IsFaxKind(kind);
  const int compression = LibtiffCompression(kind);

  // Decide the form. The fax compressions hold black and white only, so any other picture is
  // first turned into black and white by ordered dithering.
  enum class Form { Bilevel, Palette, Colour } form;
  if (fax) {
    if (image.format() != QImage::Format_Mono || !IsBlackAndWhite(image))
      image = DitherToBlackAndWhite(image);
    form = Form::Bilevel;
  } else if ((image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) &&
             IsBlackAndWhite(image)) {
    image = image.convertToFormat(QImage::Format_Mono);
    form = Form::Bilevel;
  } else if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
             image.format() == QImage::Format_MonoLSB) {
    image = image.convertToFormat(QImage::Format_Indexed8);
    form = Form::Palette;
  } else {
    if (image.format() != QImage::Format_BGR888)
      image = image.convertToFormat(QImage::Format_BGR888);
    form = Form::Colour;
    // Params of one sample of fewer than 8 bits (a black-and-white or palette picture read
    // from a file, or asked for by the colour options) keep that depth when the pixels still
    // fit it; 8-bit grey stays grey. Pixels that no longer fit (a resized picture has new
    // shades) are written in 8-bit grey or colour rather than reduced here.
    const int bits = params.BitsPerSample;
    if (params.SamplesPerPixel == 1 && bits >= 1 && bits <= 8 && !picture.HasAlpha() &&
        !(bits == 8 && IsGrey(image)) && CountColors(image, 1 << bits) <= (1 << bits)) {
      const QImage indexed = ReduceColors(image, 1 << bits, false);
      if (bits == 1 && IsBlackAndWhite(indexed)) {
        image = indexed.convertToFormat(QImage::Format_Mono);
        form = Form::Bilevel;
      } else {
        image = indexed;
        form = Form::Palette;
      }
    }
  }
  if (image.isNull()) throw PictureError(QStringLiteral("Not enough memory to write the picture."));

  MemoryFile file;
  file.Output = &bytes;
  const bool big =
      std::uint64_t(image.width()) * std::uint64_t(image.height()) * 4 > (std::uint64_t(1) << 31);
  TiffPtr tif = OpenTiff(file, big ? "w8" : "w");
  TIFF* t = tif.get();

  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(image.width()));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(image.height()));
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3)
    TIFFSetField(t, TIFFTAG_GROUP3OPTIONS,
                 kind == TiffCompression::G3Fax2D ? GROUP3OPT_2DENCODING : 0);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  SetResolution(t, params);
  if (!params.IccProfile.isEmpty())
    TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(params.IccProfile.size()),
                 params.IccProfile.constData());
  if (!params.Comments.isEmpty()) {
    const QByteArray text = params.Comments.join(QLatin1Char('\n')).toUtf8();
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, text.constData());
  }
  // XMP and IPTC have tags of their own. IPTC is padded to whole 32-bit units, which older
  // readers take it in.
  if (!params.Xmp.isEmpty())
    TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(params.Xmp.size()), params.Xmp.constData());
  if (!params.Iptc.isEmpty()) {
    QByteArray iptc = params.Iptc;
    iptc.append(QByteArray((4 - iptc.size() % 4) % 4, '\0'));
    TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(iptc.size()), iptc.constData());
  }

  switch (form) {
    case Form::Bilevel:
      WriteBilevel(t, file, image, fax);
      break;
    case Form::Palette:
      WritePalette(t, file, image, params.BitsPerSample);
      break;
    case Form::Colour: {
      const bool grey = params.SamplesPerPixel == 1 && IsGrey(image);
      WriteColour(t, file, picture, image, grey, compression);
      break;
    }
  }
  if (!TIFFWriteDirectory(t)) Fail(file, QStringLiteral("Cannot write the TIFF file"));
  TIFF* raw = tif.release();
  TIFFClose(raw);
  if (!file.Error.isEmpty()) Fail(file, QStringLiteral("Cannot write the TIFF file"));
  // The EXIF goes in through the metadata library, which writes the EXIF and GPS directories and
  // moves a maker note with its offsets made to fit (the picture stays upright). It reads the
  // file's XMP along the way: past kMaxXmpWithTiffExif, the EXIF is left out instead.
  if (!params.Exif.isEmpty() && params.Xmp.size() <= kMaxXmpWithTiffExif)
    bytes = TiffFileWithExif(bytes, params.Exif, params.Xmp);
}

}  // namespace Tiff
