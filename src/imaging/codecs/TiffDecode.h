#pragma once

// The TIFF sample decoder: strips or tiles, contiguous or separate planes, of grey, RGB, palette,
// CMYK and CIE L*a*b* pictures with 1 to 32 bits per sample, unsigned, signed or floating point,
// turned into the 24-bit picture (and alpha plane) the program works on. A strip or tile that
// cannot be decoded is left black and counted, so that a damaged file still gives the rest.

#include <tiffio.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "imaging/Picture.h"
#include "imaging/codecs/TiffGlue.h"

namespace Tiff {

// The tags of the first directory that decide how it is read and what the header reports.
struct Layout {
  std::uint32_t Width = 0, Height = 0;  // as stored (before the orientation)
  int BitsPerSample = 1, SamplesPerPixel = 1;
  int Photometric = -1;
  int Compression = COMPRESSION_NONE;
  int Planar = PLANARCONFIG_CONTIG;
  int SampleFormat = SAMPLEFORMAT_UINT;
  int InkSet = INKSET_CMYK;
  int AlphaKind = EXTRASAMPLE_UNSPECIFIED;  // of the first extra sample
  bool HasAlpha = false;
  bool Tiled = false;
  int Orientation = ORIENTATION_TOPLEFT;  // 1 to 8
  int DpiX = kDefaultDpi, DpiY = kDefaultDpi;

  // Samples of the colour itself, before any extra (alpha) sample.
  int ColourSamples() const;
};

// Whether DecodeSamples reads this layout; the others go through libtiff's RGBA reader.
bool SamplesDecodable(const Layout& layout);

// What DecodeSamples could not decode.
struct DecodeLoss {
  long long MissingPixels = 0;
  bool EndsEarly = false;  // some missing block lies (partly) beyond the end of the file
};

// Decodes the first directory into picture.Image (and picture.Alpha when the layout has alpha),
// both already of the stored size, rows as stored. icc is the file's ICC profile (for CMYK).
// Throws PictureError when the layout cannot be read at all; damage within the data is
// returned, never thrown.
DecodeLoss DecodeSamples(TIFF* tif, const Layout& layout, MemoryFile& file, Picture& picture,
                         const QByteArray& icc);

}  // namespace Tiff
