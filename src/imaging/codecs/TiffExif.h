#pragma once

// The EXIF directories of a TIFF file and the EXIF block kept with a picture (a small TIFF
// structure of its own): reading them from a file's bytes, and writing them through libtiff.

#include <tiffio.h>

#include <QByteArray>
#include <cstdint>

#include "imaging/Codec.h"

namespace Tiff {

// The EXIF block of a TIFF file: a new TIFF-structured block (byte-order mark first, in the
// file's byte order, no "Exif\0\0" prefix) holding the descriptive tags of the first directory
// (Make, Model, Orientation, Software, DateTime, Artist, Copyright) and copies of its EXIF and
// GPS directories (the interoperability directory is left out). Empty when the file holds none
// of these or is not a classic TIFF. Every offset is checked against the data; damaged entries
// are skipped. Never throws.
QByteArray ExifBlockFromTiff(ByteView tiffFile);

// Sets the descriptive tags of the image directory of an EXIF block in libtiff's current
// directory. Entries that do not fit libtiff's definition of their tag are left out.
void SetExifImageTags(TIFF* tif, const QByteArray& block);

// Offsets of the EXIF and GPS directories written ahead of the image directory; 0 for a
// directory that the block does not hold.
struct ExifOffsets {
  std::uint64_t Exif = 0;
  std::uint64_t Gps = 0;
};

// Writes the EXIF and GPS directories of the block as custom directories at the current end of
// the file. Afterwards the handle holds a fresh image directory.
ExifOffsets WriteExifDirectories(TIFF* tif, const QByteArray& block);

}  // namespace Tiff
