// Reading TIFF through libtiff: the first page of any layout libtiff reads, and the count of
// the pages.

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "imaging/Damage.h"
#include "imaging/Metadata.h"
#include "imaging/Orientation.h"
#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"
#include "imaging/codecs/Tiff.h"
#include "imaging/codecs/TiffDecode.h"
#include "imaging/codecs/TiffGlue.h"

namespace Tiff {
namespace {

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
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &u16)) layout.InkSet = u16;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &u16) && u16 >= 1 && u16 <= 8)
    layout.Orientation = u16;
  layout.Tiled = TIFFIsTiled(tif) != 0;
  if (layout.Photometric < 0)  // missing: the usual guess by the number of samples
    layout.Photometric = layout.SamplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

  std::uint16_t extraCount = 0;
  std::uint16_t* extraTypes = nullptr;
  const int colourSamples = layout.ColourSamples();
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

// The facts of the directory read into layout, with the picture's size given.
HeaderFacts FactsOf(const Layout& layout, QSize size) {
  return {.FileType = PictureFileType::Tiff,
          .FormatDescription = kDescription,
          .Width = size.width(),
          .Height = size.height(),
          .BitsPerSample = layout.BitsPerSample,
          .SamplesPerPixel = layout.SamplesPerPixel,
          .DpiX = layout.DpiX,
          .DpiY = layout.DpiY,
          .Frames = {}};
}

// Un-premultiplies a colour value stored with associated alpha.
inline std::uint8_t Unpremultiply(int value, int alpha) {
  if (alpha == 0) return 0;
  return std::uint8_t(std::min(255, (value * 255 + alpha / 2) / alpha));
}

// The layouts the sample decoder does not take (YCbCr without JPEG, old-style JPEG, LogLuv, ...)
// through libtiff's RGBA reader, which gives premultiplied 8-bit RGBA. Asking for the file's own
// orientation keeps the rows as stored; the orientation is applied afterwards, as for the
// other layouts.
void ReadRgba(TIFF* tif, const Layout& l, MemoryFile& file, Picture& picture) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message))
    throw PictureError(
        QStringLiteral("Unsupported TIFF layout: %1").arg(QString::fromLocal8Bit(message)));
  QImage raster =
      NewPictureImage(int(l.Width), int(l.Height), QImage::Format_RGBA8888_Premultiplied);
  if (!TIFFReadRGBAImageOriented(tif, l.Width, l.Height,
                                 reinterpret_cast<std::uint32_t*>(raster.bits()), l.Orientation, 0))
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
  std::uint32_t size = 0;
  void* bytes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &size, &bytes) && bytes && size > 0)
    params.Xmp = QByteArray(static_cast<const char*>(bytes), qsizetype(size));
  if (params.Xmp.size() <= kMaxXmpWithTiffExif) params.Exif = ExifBlockOfTiffFile(data);
  // IPTC in its own tag (libtiff gives its bytes whether the file says LONG or UNDEFINED),
  // else among Photoshop's resources.
  if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &size, &bytes) && bytes && size > 0)
    params.Iptc = QByteArray(static_cast<const char*>(bytes), qsizetype(size));
  if (params.Iptc.isEmpty() && TIFFGetField(tif, TIFFTAG_PHOTOSHOP, &size, &bytes) && bytes)
    params.Iptc = IptcFromPhotoshopResources(static_cast<const std::uint8_t*>(bytes), size);
}

// A directory whose RowsPerStrip says one strip (more rows than the picture has) but which lists
// more strips than that, as many for each plane: Pillow's test files hold one whose 39 strips
// of 29 rows are all there under a RowsPerStrip of 2147483649. libtiff believes the tag and
// reads only the first strip of each plane; the strips are the truth. The rows of a strip that
// the strip count gives, when it gives a whole number of strips each, else 0.
std::uint32_t RowsPerStripFromStrips(std::uint64_t strips, const Layout& l) {
  const std::uint64_t planes =
      l.Planar == PLANARCONFIG_SEPARATE ? std::uint64_t(std::max(1, l.SamplesPerPixel)) : 1;
  if (strips < 2 * planes || strips % planes != 0 || l.Height == 0) return 0;
  const std::uint64_t perPlane = strips / planes;
  if (perPlane > l.Height) return 0;
  const std::uint64_t rows = (l.Height + perPlane - 1) / perPlane;
  return (l.Height + rows - 1) / rows == perPlane ? std::uint32_t(rows) : 0;
}

// The first directory's raw entries, as the file holds them (libtiff does not say how many
// strip offsets the file lists, only how many it uses).
class RawDirectory {
 public:
  explicit RawDirectory(ByteView data) : Data(data) {
    if (data.size() < 8) return;
    Little = data[0] == 'I';
    if ((data[0] != 'I' && data[0] != 'M') || data[1] != data[0]) return;
    const std::uint64_t magic = Number(2, 2);
    Big = magic == 43;
    if (magic != 42 && !Big) return;
    const std::uint64_t at = Big ? Number(8, 8) : Number(4, 4);
    const std::uint64_t count = Big ? Number(at, 8) : Number(at, 2);
    const std::uint64_t entrySize = Big ? 20 : 12;
    First = at + (Big ? 8 : 2);
    if (at == 0 || First > data.size() || count > (data.size() - First) / entrySize) return;
    Count = count;
  }

  // The count of values of tag's entry, and where its value lies when it is held in the entry;
  // false when the directory has no such entry.
  bool Find(int tag, std::uint64_t* values, std::uint64_t* valueAt, int* type) const {
    const std::uint64_t entrySize = Big ? 20 : 12;
    for (std::uint64_t i = 0; i < Count; ++i) {
      const std::uint64_t entry = First + i * entrySize;
      if (Number(entry, 2) != std::uint64_t(tag)) continue;
      *type = int(Number(entry + 2, 2));
      *values = Big ? Number(entry + 4, 8) : Number(entry + 4, 4);
      *valueAt = entry + (Big ? 12 : 8);
      return true;
    }
    return false;
  }

  // Writes value (of bytes bytes) at at in data, in the file's byte order.
  void Put(QByteArray& data, std::uint64_t at, std::uint64_t value, int bytes) const {
    for (int i = 0; i < bytes; ++i)
      data[qsizetype(at) + (Little ? i : bytes - 1 - i)] = char((value >> (8 * i)) & 0xFF);
  }

 private:
  std::uint64_t Number(std::uint64_t at, int bytes) const {
    if (at > Data.size() || Data.size() - at < std::uint64_t(bytes)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= std::uint64_t(Data[std::size_t(at) + (Little ? i : bytes - 1 - i)]) << (8 * i);
    return v;
  }

  ByteView Data;
  bool Little = true, Big = false;
  std::uint64_t First = 0, Count = 0;
};

// The file with its RowsPerStrip set to what its strips show (see RowsPerStripFromStrips), or
// an empty array when the directory needs no such repair or cannot have it.
QByteArray WithRowsPerStripOfItsStrips(ByteView data, TIFF* tif, const Layout& l) {
  if (l.Tiled) return {};
  std::uint32_t rowsPerStrip = 0;
  if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip < l.Height)
    return {};
  const RawDirectory directory(data);
  std::uint64_t strips = 0, rowsAt = 0, unused = 0;
  int rowsType = 0, offsetsType = 0;
  if (!directory.Find(TIFFTAG_STRIPOFFSETS, &strips, &unused, &offsetsType) ||
      strips <= TIFFNumberOfStrips(tif) ||
      !directory.Find(TIFFTAG_ROWSPERSTRIP, &unused, &rowsAt, &rowsType) || unused != 1)
    return {};
  const std::uint32_t rows = RowsPerStripFromStrips(strips, l);
  const int bytes = rowsType == TIFF_SHORT ? 2 : rowsType == TIFF_LONG ? 4 : 0;
  if (rows == 0 || bytes == 0 || (bytes == 2 && rows > 0xFFFF)) return {};
  QByteArray repaired(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
  directory.Put(repaired, rowsAt, rows, bytes);
  return repaired;
}

}  // namespace

// The pages of the file: the directories of its main chain, each found through the one before
// it, without those that hold a reduced copy of another page (a thumbnail or preview, marked by
// bit 0 of NewSubfileType, or by the older SubfileType 2). Of each directory the walk reads its
// entry count, its entries up to tag 255 (the entries are sorted, and the two subfile tags are
// the lowest a directory holds) and the next directory's offset; it stops at an offset of 0,
// one outside the file or one seen before (a loop), and after kMaxCountedPages directories,
// saying AtLeast.
constexpr int kMaxCountedPages = 65536;

FrameCount CountPages(ByteView data) {
  if (data.size() < 8 || (data[0] != 'I' && data[0] != 'M') || data[1] != data[0]) return {};
  const bool little = data[0] == 'I';
  const auto number = [&](std::uint64_t at, int bytes) -> std::uint64_t {
    if (at > data.size() || data.size() - at < std::uint64_t(bytes)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= std::uint64_t(data[std::size_t(at) + (little ? i : bytes - 1 - i)]) << (8 * i);
    return v;
  };
  const std::uint64_t magic = number(2, 2);
  if (magic != 42 && magic != 43) return {};
  const bool big = magic == 43;
  const int countBytes = big ? 8 : 2, offsetBytes = big ? 8 : 4;
  const std::uint64_t entrySize = big ? 20 : 12;
  FrameCount pages{0, false};
  std::set<std::uint64_t> seen;
  bool first = true;
  for (std::uint64_t at = number(big ? 8 : 4, offsetBytes); at != 0;) {
    if (pages.Count >= kMaxCountedPages) {
      pages.AtLeast = true;
      break;
    }
    if (!seen.insert(at).second || at > data.size() || data.size() - at < std::uint64_t(countBytes))
      break;
    const std::uint64_t entries = number(at, countBytes);
    const std::uint64_t firstEntry = at + std::uint64_t(countBytes);
    if (entries > (data.size() - firstEntry) / entrySize) break;
    bool reduced = false;
    for (std::uint64_t i = 0; i < entries; ++i) {
      const std::uint64_t entry = firstEntry + i * entrySize;
      const std::uint64_t tag = number(entry, 2);
      if (tag > 255) break;
      const std::uint64_t type = number(entry + 2, 2);
      const std::uint64_t valueAt = entry + (big ? 12 : 8);
      const std::uint64_t value = type == TIFF_SHORT ? number(valueAt, 2) : number(valueAt, 4);
      if (tag == TIFFTAG_SUBFILETYPE) reduced = (value & FILETYPE_REDUCEDIMAGE) != 0;
      if (tag == TIFFTAG_OSUBFILETYPE) reduced = value == OFILETYPE_REDUCEDIMAGE;
    }
    if (first || !reduced) ++pages.Count;
    first = false;
    at = number(firstEntry + entries * entrySize, offsetBytes);
  }
  pages.Count = std::max(pages.Count, 1);
  return pages;
}

HeaderFacts ReadTiffHeader(ByteView data) {
  MemoryFile file;
  file.Data = data.data();
  file.Size = data.size();
  TiffPtr tif = OpenTiff(file, "r");
  const Layout layout = ReadLayout(tif.get());
  if (layout.Width == 0 || layout.Height == 0) Fail(file, QStringLiteral("Damaged TIFF file"));
  const QSize upright = UprightSize(QSize(int(std::min<std::uint32_t>(layout.Width, INT32_MAX)),
                                          int(std::min<std::uint32_t>(layout.Height, INT32_MAX))),
                                    layout.Orientation);
  HeaderFacts facts = FactsOf(layout, upright);
  facts.Frames = CountPages(data);
  return facts;
}

Picture ReadTiff(ByteView data) {
  MemoryFile file;
  file.Data = data.data();
  file.Size = data.size();
  TiffPtr tif = OpenTiff(file, "r");
  Layout layout = ReadLayout(tif.get());
  CheckPictureSize(layout.Width, layout.Height);
  const QByteArray repaired = WithRowsPerStripOfItsStrips(data, tif.get(), layout);
  if (!repaired.isEmpty()) {
    tif.reset();
    file = MemoryFile();
    file.Data = reinterpret_cast<const std::uint8_t*>(repaired.constData());
    file.Size = std::uint64_t(repaired.size());
    tif = OpenTiff(file, "r");
    layout = ReadLayout(tif.get());
  }
  TIFF* t = tif.get();

  Picture picture;
  picture.Params.Facts() = FactsOf(layout, QSize(int(layout.Width), int(layout.Height)));
  picture.Params.Frames = CountPages(data);
  picture.Params.TiffCompressionKind = CompressionKind(t, layout.Compression);
  ReadMetadata(t, data, picture.Params);
  picture.Image = NewPictureImage(int(layout.Width), int(layout.Height));
  if (layout.HasAlpha)
    picture.Alpha =
        NewPictureImage(int(layout.Width), int(layout.Height), QImage::Format_Grayscale8);

  // JPEG-in-TIFF stored as YCbCr is decoded to RGB by the JPEG library itself.
  if (layout.Compression == COMPRESSION_JPEG && layout.Photometric == PHOTOMETRIC_YCBCR &&
      layout.BitsPerSample == 8 && layout.Planar == PLANARCONFIG_CONTIG &&
      TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
    layout.Photometric = PHOTOMETRIC_RGB;

  if (SamplesDecodable(layout)) {
    const DecodeLoss loss = DecodeSamples(t, layout, file, picture, picture.Params.IccProfile);
    const long long pixels = (long long)layout.Width * layout.Height;
    if (loss.MissingPixels >= pixels)
      Fail(file, QStringLiteral("Damaged TIFF file: no part of the picture can be decoded"));
    if (loss.MissingPixels > 0)
      picture.Params.Damage = loss.EndsEarly ? EndsEarlyDamage(loss.MissingPixels, pixels)
                                             : CorruptDamage(loss.MissingPixels, pixels);
    // The pixels are sRGB now; a CMYK or L*a*b* profile no longer describes them.
    if (layout.Photometric == PHOTOMETRIC_SEPARATED || layout.Photometric == PHOTOMETRIC_CIELAB ||
        layout.Photometric == PHOTOMETRIC_ICCLAB)
      picture.Params.IccProfile.clear();
  } else {
    ReadRgba(t, layout, file, picture);
  }
  if (picture.HasAlpha()) {
    // A plane that is opaque everywhere carries nothing.
    bool opaque = true;
    for (int y = 0; y < picture.Alpha.height() && opaque; ++y) {
      const std::uint8_t* a = picture.Alpha.constScanLine(y);
      opaque = std::all_of(a, a + picture.Alpha.width(), [](std::uint8_t v) { return v == 255; });
    }
    if (opaque) picture.Alpha = QImage();
  }
  OrientUpright(picture, layout.Orientation);
  return picture;
}

}  // namespace Tiff
