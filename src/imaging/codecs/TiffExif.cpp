// EXIF: the block kept with a picture is a small TIFF structure of its own. Reading copies the
// directories out of the file's bytes; writing hands each entry to libtiff's EXIF directory.

#include "imaging/codecs/TiffExif.h"

#include <algorithm>
#include <vector>

namespace Tiff {
namespace {

// Tags of the first directory whose single LONG or IFD value is the offset of the EXIF or GPS
// directory; the interoperability pointer is dropped when the EXIF directory is copied.
constexpr std::uint16_t kExifIfdTag = 0x8769;
constexpr std::uint16_t kGpsIfdTag = 0x8825;
constexpr std::uint16_t kInteropIfdTag = 0xA005;
constexpr std::uint16_t kOrientationTag = 0x0112;

// Descriptive tags of the image directory that travel with the EXIF block.
constexpr std::uint16_t kImageTags[] = {
    0x010F /* Make */,     0x0110 /* Model */,  kOrientationTag, 0x0131 /* Software */,
    0x0132 /* DateTime */, 0x013B /* Artist */, 0x8298 /* Copyright */};

// One directory entry whose value bytes are copied out, whether they sat inside the entry or at an
// offset, so Value holds exactly TypeSize(Type) * Count bytes.
struct IfdEntry {
  std::uint16_t Tag = 0;
  std::uint16_t Type = 0;
  std::uint32_t Count = 0;
  QByteArray Value;  // Count values of Type, in the block's byte order
};

// BigEndian is the byte order of the source structure; the copied values stay in it, so writing
// and decoding must use the same flag.
struct ExifIfds {
  bool BigEndian = false;
  std::vector<IfdEntry> Image, Exif, Gps;
};

// Byte size of one value of a TIFF type; an unknown type gives 0, which makes ReadIfd skip the
// entry.
int TypeSize(std::uint16_t type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// Bounds-checked access to a TIFF structure in memory.
class TiffBytes {
 public:
  TiffBytes(ByteView data, bool bigEndian) : Data(data), BigEndian(bigEndian) {}
  // offset is compared with the size before it is subtracted, so offset + length is never formed
  // and cannot overflow: with 100 bytes, offset 90 and length 12, 12 > 10 gives false.
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= Data.size() && length <= Data.size() - offset;
  }
  // U16 and U32 check no bounds; every caller first establishes the range with Has or reads within
  // a Value of known size.
  std::uint16_t U16(std::uint64_t at) const {
    const std::uint8_t* p = Data.data() + at;
    return BigEndian ? std::uint16_t(p[0] << 8 | p[1]) : std::uint16_t(p[1] << 8 | p[0]);
  }
  std::uint32_t U32(std::uint64_t at) const {
    const std::uint8_t* p = Data.data() + at;
    return BigEndian ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                           std::uint32_t(p[2]) << 8 | p[3]
                     : std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 |
                           std::uint32_t(p[1]) << 8 | p[0];
  }
  const char* At(std::uint64_t at) const { return reinterpret_cast<const char*>(Data.data() + at); }

 private:
  ByteView Data;
  bool BigEndian;
};

// The entries of the directory at offset; entries whose values lie outside the data, or of an
// unknown type, are skipped.
std::vector<IfdEntry> ReadIfd(const TiffBytes& bytes, std::uint32_t offset) {
  std::vector<IfdEntry> entries;
  // An offset below 8 would point into the header; the entry count is capped at 1024, so a damaged
  // count cannot drive a long loop.
  if (offset < 8 || !bytes.Has(offset, 2)) return entries;
  int count = bytes.U16(offset);
  count = std::min(count, 1024);
  for (int i = 0; i < count; ++i) {
    // Each entry takes 12 bytes after the 2-byte count: tag, type, count, then the value or its
    // offset.
    const std::uint64_t at = std::uint64_t(offset) + 2 + 12 * std::uint64_t(i);
    if (!bytes.Has(at, 12)) break;
    IfdEntry entry;
    entry.Tag = bytes.U16(at);
    entry.Type = bytes.U16(at + 2);
    entry.Count = bytes.U32(at + 4);
    // The product is formed in 64 bits, so a count near 2^32 times 8 cannot wrap; values larger
    // than 16 MiB are skipped.
    const std::uint64_t size = std::uint64_t(TypeSize(entry.Type)) * entry.Count;
    if (size == 0 || size > (16u << 20)) continue;
    // Values of at most 4 bytes sit in the entry itself, otherwise the field is an offset: 3
    // SHORTs give 6 bytes, so they are read from the offset.
    const std::uint64_t valueAt = size <= 4 ? at + 8 : bytes.U32(at + 8);
    if (!bytes.Has(valueAt, size)) continue;
    entry.Value = QByteArray(bytes.At(valueAt), qsizetype(size));
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The directories of a classic TIFF structure (a file or an EXIF block); false when it is not one.
bool ReadExifIfds(ByteView data, ExifIfds& ifds) {
  // The header is "II" then 42 for little-endian, or "MM" then 42 for big-endian; bytes 4 to 7
  // hold the first directory's offset.
  if (data.size() < 8) return false;
  if (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0)
    ifds.BigEndian = false;
  else if (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42)
    ifds.BigEndian = true;
  else
    return false;
  const TiffBytes bytes(data, ifds.BigEndian);
  std::uint32_t exifOffset = 0, gpsOffset = 0;
  for (IfdEntry& entry : ReadIfd(bytes, bytes.U32(4))) {
    // Only a single LONG or IFD value counts as a pointer; its 4 Value bytes are read back in the
    // block's order.
    const bool pointer = (entry.Type == TIFF_LONG || entry.Type == TIFF_IFD) && entry.Count == 1;
    if (entry.Tag == kExifIfdTag && pointer) {
      exifOffset =
          TiffBytes(ByteView(reinterpret_cast<const std::uint8_t*>(entry.Value.constData()), 4),
                    ifds.BigEndian)
              .U32(0);
    } else if (entry.Tag == kGpsIfdTag && pointer) {
      gpsOffset =
          TiffBytes(ByteView(reinterpret_cast<const std::uint8_t*>(entry.Value.constData()), 4),
                    ifds.BigEndian)
              .U32(0);
    } else if (std::find(std::begin(kImageTags), std::end(kImageTags), entry.Tag) !=
               std::end(kImageTags)) {
      ifds.Image.push_back(std::move(entry));
    }
  }
  if (exifOffset) {
    for (IfdEntry& entry : ReadIfd(bytes, exifOffset))
      if (entry.Tag != kInteropIfdTag) ifds.Exif.push_back(std::move(entry));
  }
  // A GPS pointer equal to the EXIF pointer is not read, so the same directory is not copied
  // twice.
  if (gpsOffset && gpsOffset != exifOffset) ifds.Gps = ReadIfd(bytes, gpsOffset);
  return true;
}

// Serialises the directories as a TIFF-structured block: header, image directory (with pointers
// to the other two), EXIF directory, GPS directory, each followed by its long values.
QByteArray WriteExifIfds(ExifIfds ifds) {
  // With nothing to write the result is empty, the same result ExifBlockFromTiff gives for a file
  // without EXIF data.
  if (ifds.Image.empty() && ifds.Exif.empty() && ifds.Gps.empty()) return {};
  const bool big = ifds.BigEndian;
  auto u16 = [big](std::uint16_t v) {
    const char b[2] = {char(big ? v >> 8 : v), char(big ? v : v >> 8)};
    return QByteArray(b, 2);
  };
  auto u32 = [big](std::uint32_t v) {
    const char b[4] = {char(big ? v >> 24 : v), char(big ? v >> 16 : v >> 8),
                       char(big ? v >> 8 : v >> 16), char(big ? v : v >> 24)};
    return QByteArray(b, 4);
  };
  // Bytes of out-of-line values, each padded to even length: a 5-byte value takes 6.
  auto dataSize = [](const std::vector<IfdEntry>& entries) {
    std::uint32_t n = 0;
    for (const IfdEntry& e : entries)
      if (e.Value.size() > 4) n += std::uint32_t(e.Value.size() + (e.Value.size() & 1));
    return n;
  };
  auto ifdSize = [&](const std::vector<IfdEntry>& entries) {
    // Count field (2), 12 per entry, next-directory offset (4), then the out-of-line data.
    return std::uint32_t(2 + 12 * entries.size() + 4) + dataSize(entries);
  };
  auto pointer = [&](std::uint16_t tag, std::uint32_t offset) {
    return IfdEntry{tag, TIFF_LONG, 1, u32(offset)};
  };

  // Layout: 8-byte header, image directory at 8, then the EXIF and GPS directories in that order.
  // With 2 inline image tags and EXIF only, imageEntries is 3 and exifAt is 8 + 2 + 36 + 4 = 50.
  const std::uint32_t imageAt = 8;
  // The image directory gains up to two pointer entries; reserve their room first.
  const std::uint32_t imageEntries =
      std::uint32_t(ifds.Image.size() + (ifds.Exif.empty() ? 0 : 1) + (ifds.Gps.empty() ? 0 : 1));
  const std::uint32_t exifAt = imageAt + 2 + 12 * imageEntries + 4 + dataSize(ifds.Image);
  const std::uint32_t gpsAt = exifAt + (ifds.Exif.empty() ? 0 : ifdSize(ifds.Exif));
  // The pointers are added only after the offsets are fixed; their values are inline, so dataSize
  // of the image directory does not change.
  if (!ifds.Exif.empty()) ifds.Image.push_back(pointer(kExifIfdTag, exifAt));
  if (!ifds.Gps.empty()) ifds.Image.push_back(pointer(kGpsIfdTag, gpsAt));

  QByteArray block = big ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
  block += u32(imageAt);
  auto append = [&](std::vector<IfdEntry>& entries) {
    // Entries are written in ascending tag order as TIFF requires; sorting leaves the sizes
    // counted above unchanged.
    std::sort(entries.begin(), entries.end(),
              [](const IfdEntry& a, const IfdEntry& b) { return a.Tag < b.Tag; });
    // Out-of-line values start right after this directory's next-offset field; because the
    // directories are appended in the order the offsets were computed, this matches exifAt and
    // gpsAt.
    std::uint32_t dataAt = std::uint32_t(block.size()) + 2 + 12 * std::uint32_t(entries.size()) + 4;
    QByteArray data;
    block += u16(std::uint16_t(entries.size()));
    for (const IfdEntry& e : entries) {
      block += u16(e.Tag) + u16(e.Type) + u32(e.Count);
      if (e.Value.size() <= 4) {
        // Inline values are left-justified and zero-padded to the 4-byte field.
        block += e.Value + QByteArray(4 - e.Value.size(), '\0');
      } else {
        block += u32(dataAt + std::uint32_t(data.size()));
        data += e.Value;
        if (e.Value.size() & 1) data += '\0';
      }
    }
    // Every next-directory offset is 0: the EXIF and GPS directories are reached only through the
    // pointer tags.
    block += u32(0);
    block += data;
  };
  append(ifds.Image);
  if (!ifds.Exif.empty()) append(ifds.Exif);
  if (!ifds.Gps.empty()) append(ifds.Gps);
  return block;
}

// The values of an entry, decoded from the block's byte order.
struct EntryValues {
  QByteArray Bytes;                   // BYTE, SBYTE, UNDEFINED, ASCII
  std::vector<std::uint16_t> Shorts;  // SHORT, SSHORT
  std::vector<std::uint32_t> Longs;   // LONG, SLONG
  std::vector<double> Reals;          // RATIONAL, SRATIONAL
};

// Value holds exactly Count values of Type, so every indexed read stays inside it. A rational such
// as 72/1 becomes 72.0 and a zero denominator gives 0.0; FLOAT and DOUBLE are not decoded, leaving
// Reals empty so that SetEntry skips them.
EntryValues DecodeValues(const IfdEntry& e, bool bigEndian) {
  EntryValues v;
  const TiffBytes bytes(ByteView(reinterpret_cast<const std::uint8_t*>(e.Value.constData()),
                                 std::size_t(e.Value.size())),
                        bigEndian);
  for (std::uint32_t i = 0; i < e.Count; ++i) {
    switch (e.Type) {
      case TIFF_SHORT:
      case TIFF_SSHORT:
        v.Shorts.push_back(bytes.U16(2 * i));
        break;
      case TIFF_LONG:
      case TIFF_SLONG:
        v.Longs.push_back(bytes.U32(4 * i));
        break;
      case TIFF_RATIONAL: {
        const std::uint32_t d = bytes.U32(8 * i + 4);
        v.Reals.push_back(d ? double(bytes.U32(8 * i)) / d : 0.0);
        break;
      }
      case TIFF_SRATIONAL: {
        const auto d = std::int32_t(bytes.U32(8 * i + 4));
        v.Reals.push_back(d ? double(std::int32_t(bytes.U32(8 * i))) / d : 0.0);
        break;
      }
      default:
        break;
    }
  }
  if (TypeSize(e.Type) == 1) v.Bytes = e.Value;
  return v;
}

// Sets one entry in libtiff's current directory, in the form libtiff expects for the tag.
// Entries whose type or count does not fit libtiff's definition of the tag are left out.
void SetEntry(TIFF* tif, const IfdEntry& e, bool bigEndian) {
  // The tag is looked up in the current directory's field set (image, EXIF or GPS); a tag libtiff
  // does not know there is skipped.
  const TIFFField* field = TIFFFindField(tif, e.Tag, TIFF_ANY);
  if (!field) return;
  const TIFFDataType type = TIFFFieldDataType(field);
  const bool passCount = TIFFFieldPassCount(field) != 0;
  const int readCount = TIFFFieldReadCount(field);
  const int valueSize = TIFFFieldSetGetSize(field);
  const EntryValues v = DecodeValues(e, bigEndian);
  // Clamped to 65535 for the one-byte case below, where it is compared with libtiff's fixed count
  // or passed as the count.
  const int count = int(std::min<std::uint32_t>(e.Count, 65535));

  switch (type) {
    case TIFF_ASCII: {
      // libtiff takes a C string, so the text is cut at its first NUL.
      if (e.Type != TIFF_ASCII) return;
      QByteArray text = v.Bytes;
      const qsizetype nul = text.indexOf('\0');
      if (nul >= 0) text.truncate(nul);
      TIFFSetField(tif, e.Tag, text.constData());
      return;
    }
    case TIFF_SHORT:
    case TIFF_SSHORT:
    case TIFF_LONG:
    case TIFF_SLONG: {
      // SHORT and LONG sources are merged into one list, so a tag stored as SHORT in the block can
      // be set where libtiff keeps LONG, and the reverse.
      std::vector<std::uint32_t> values(v.Longs);
      for (std::uint16_t s : v.Shorts) values.push_back(s);
      if (values.empty()) return;
      // A single fixed value is passed by value rather than as an array.
      if (!passCount && readCount == 1) {
        TIFFSetField(tif, e.Tag, values[0]);
      } else if (TIFFFieldSetGetSize(field) == 2) {
        std::vector<std::uint16_t> shorts(values.begin(), values.end());
        if (passCount)
          TIFFSetField(tif, e.Tag, int(shorts.size()), shorts.data());
        else if (readCount == int(shorts.size()))
          TIFFSetField(tif, e.Tag, shorts.data());
      } else if (valueSize == 4) {
        if (passCount)
          TIFFSetField(tif, e.Tag, int(values.size()), values.data());
        else if (readCount == int(values.size()))
          TIFFSetField(tif, e.Tag, values.data());
      }
      return;
    }
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
    case TIFF_DOUBLE: {
      if (v.Reals.empty()) return;
      if (!passCount && readCount == 1) {
        TIFFSetField(tif, e.Tag, v.Reals[0]);  // passed as double whatever libtiff stores
      } else if (valueSize == 4) {
        // libtiff stores 4-byte reals for this tag, so the array is narrowed to float.
        std::vector<float> floats(v.Reals.begin(), v.Reals.end());
        if (passCount)
          TIFFSetField(tif, e.Tag, int(floats.size()), floats.data());
        else if (readCount == int(floats.size()))
          TIFFSetField(tif, e.Tag, floats.data());
      } else if (valueSize == 8) {
        if (passCount)
          TIFFSetField(tif, e.Tag, int(v.Reals.size()), v.Reals.data());
        else if (readCount == int(v.Reals.size()))
          TIFFSetField(tif, e.Tag, v.Reals.data());
      }
      return;
    }
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED: {
      // Both the source type and libtiff's storage must be one byte per value.
      if (TypeSize(e.Type) != 1 || valueSize != 1) return;
      if (passCount)
        TIFFSetField(tif, e.Tag, count, v.Bytes.constData());
      else if (readCount == count)
        TIFFSetField(tif, e.Tag, v.Bytes.constData());
      return;
    }
    default:
      return;
  }
}

}  // namespace

// A block that is not TIFF-structured is ignored; only the descriptive image tags are applied
// here.
void SetExifImageTags(TIFF* tif, const QByteArray& block) {
  ExifIfds ifds;
  if (!ReadExifIfds(ByteView(reinterpret_cast<const std::uint8_t*>(block.constData()),
                             std::size_t(block.size())),
                    ifds))
    return;
  for (const IfdEntry& e : ifds.Image) SetEntry(tif, e, ifds.BigEndian);
}

ExifOffsets WriteExifDirectories(TIFF* tif, const QByteArray& block) {
  ExifOffsets offsets;
  ExifIfds ifds;
  if (!ReadExifIfds(ByteView(reinterpret_cast<const std::uint8_t*>(block.constData()),
                             std::size_t(block.size())),
                    ifds) ||
      (ifds.Exif.empty() && ifds.Gps.empty()))
    return offsets;
  // create returns 0 on success; TIFFWriteCustomDirectory stores the directory's file offset in
  // *offset, which is reset to 0 if writing fails.
  auto write = [&](const std::vector<IfdEntry>& entries, int (*create)(TIFF*),
                   std::uint64_t* offset) {
    if (entries.empty() || create(tif) != 0) return;
    for (const IfdEntry& e : entries) SetEntry(tif, e, ifds.BigEndian);
    if (!TIFFWriteCustomDirectory(tif, offset)) *offset = 0;
    TIFFFreeDirectory(tif);  // creating the next directory does not release this one's values
  };
  write(ifds.Exif, TIFFCreateEXIFDirectory, &offsets.Exif);
  write(ifds.Gps, TIFFCreateGPSDirectory, &offsets.Gps);
  // Leaves a fresh image directory on the handle for the caller to fill after the custom
  // directories.
  TIFFCreateDirectory(tif);
  return offsets;
}

// The file's own bytes are parsed by the same reader and re-serialised, so the block keeps the
// file's byte order.
QByteArray ExifBlockFromTiff(ByteView tiffFile) {
  ExifIfds ifds;
  if (!ReadExifIfds(tiffFile, ifds)) return {};
  return WriteExifIfds(std::move(ifds));
}

}  // namespace Tiff
