#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "imaging/Codec.h"
#include "imaging/Picture.h"

// The metadata blocks a picture keeps (PictureParams' EXIF, XMP and IPTC), read and edited as
// the program needs them: private data removed, author and copyright stamped, the IPTC fields
// copied into XMP, damaged blocks cut down to what can be read. The metadata library (Exiv2)
// works behind these functions alone; nothing of it shows outside imaging/Metadata*.cpp.
//
// The colour profile and the comments are not touched here, and the orientation stays what the
// readers made it (see Orientation.h): upright, written as 1.

// The largest block of each kind that is read. A larger one cannot be checked or edited: it is
// left out where it would have to be (see EditMetadata).
inline constexpr qsizetype kMaxExifBytes = qsizetype(4) << 20;
inline constexpr qsizetype kMaxXmpBytes = qsizetype(1) << 20;
inline constexpr qsizetype kMaxIptcBytes = qsizetype(1) << 20;

// What EditMetadata does besides checking the blocks.
struct MetadataEdit {
  // Remove location and private data: every GPS entry and location field (EXIF, XMP, IPTC),
  // camera and lens serial numbers, the picture's unique id (EXIF and XMP ImageUniqueID, which
  // some cameras derive from the body's serial number), the owner's name, maker notes, and the
  // EXIF and XMP thumbnails (they show the picture before it was cropped or resized).
  bool RemovePrivate = false;
  // Written as EXIF Artist, XMP dc:creator and IPTC By-line (this one only into an IPTC block
  // the picture has), replacing what was there; nothing is written for an empty text.
  QString Author;
  // Written as EXIF Copyright, XMP dc:rights and IPTC Copyright Notice, likewise.
  QString Copyright;
  // The picture is to be written as JPEG: an EXIF block or XMP packet larger than a JPEG
  // segment holds is cut down (EXIF: its previews and largest entries) or left out, and said.
  bool ForJpeg = false;
};

// Reads the EXIF, IPTC and XMP blocks of params through the metadata library, applies edit,
// copies the IPTC fields that the XMP packet lacks into it (keywords, caption, credit and the
// rest of the IPTC Core mapping, so that formats with XMP but no IPTC keep them), and puts back
// each block that changed. Blocks that need no change keep their bytes.
//
// Bad blocks never stop the picture:
// - an EXIF block with damaged entries (an offset outside the block, a directory read twice)
//   is written anew with the entries that could be read; one that cannot be read at all, or
//   larger than kMaxExifBytes, is left out;
// - an IPTC block that cannot be read, or larger than kMaxIptcBytes, is left out;
// - an XMP packet that cannot be read, or larger than kMaxXmpBytes, keeps its bytes when
//   nothing has to change in it, and is left out when something has to (private data, author
//   or copyright: a stamp then gets a packet of its own).
// Returns what was left out, in words for a details line ("damaged EXIF entries (2); the XMP
// packet (10.0 MB, more than the 1.0 MB read)"); empty when nothing was. Never throws.
QString EditMetadata(PictureParams& params, const MetadataEdit& edit);

// The EXIF block of a TIFF file: the descriptive tags of its first directory (Make, Model,
// Orientation, Software, DateTime, Artist, Copyright) with its EXIF and GPS directories, in a
// TIFF-structured block of its own. Empty when the file holds none of these or cannot be read.
// Every offset is checked against the file. Never throws. The library parses the file's XMP
// packet (tag 700) along with its tags: a reader leaves out the EXIF of a file whose packet
// passes kMaxXmpWithTiffExif, which would cost seconds and gigabytes.
QByteArray ExifBlockOfTiffFile(ByteView file);
inline constexpr qsizetype kMaxXmpWithTiffExif = qsizetype(16) << 20;

// The EXIF block of the picture file at path (TIFF-structured, as PictureParams::Exif holds it),
// read from the file's metadata without decoding its pixels: where the metadata library reads
// the format (JPEG, TIFF, PNG, WebP and the other formats it knows; not HEIF, AVIF or JPEG XL),
// empty where it does not, when the file holds no EXIF, cannot be read, or its block passes
// kMaxExifBytes. Never throws.
QByteArray ReadExifBlockOfFile(const QString& path);

// The TIFF file with the EXIF block added: the block's descriptive tags (as ExifBlockOfTiffFile
// keeps them, but the orientation, which stays the file's) set in the file's first directory,
// and its EXIF and GPS directories and maker note written as the file's own, their offsets made
// to fit. The file's pixels and its other tags stay as they are, its XMP packet is xmp (the
// one it holds: written back as it is), its IPTC records are written again by the library.
// Returns the file unchanged when the block holds nothing to add, or when the library cannot
// write it (the EXIF is then left out). Never throws.
QByteArray TiffFileWithExif(const QByteArray& tiffFile, const QByteArray& exif,
                            const QByteArray& xmp);

// The IPTC records held by Photoshop image resources (resource 0x0404); empty when they hold
// none. Every length is checked against the data. Never throws.
QByteArray IptcFromPhotoshopResources(const std::uint8_t* data, std::size_t size);

// Photoshop image resources holding the IPTC records (resource 0x0404), as JPEG's APP13 and
// TIFF's tag 34377 store them; empty for empty or unreadable records. Never throws.
QByteArray PhotoshopResourcesWithIptc(const QByteArray& iptc);
