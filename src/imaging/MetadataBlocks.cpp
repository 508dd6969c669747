// The metadata blocks as the containers hold them: the EXIF of a TIFF file, read and written,
// and IPTC inside Photoshop's image resources; through Exiv2.

#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <iterator>

#include "imaging/Metadata.h"
#include "imaging/MetadataLibrary.h"

namespace {

// Descriptive tags of a TIFF file's first directory that travel with its EXIF block; the rest
// of that directory describes the file's own pixels.
constexpr std::uint16_t kImageTags[] = {0x010F /* Make */,
                                        0x0110 /* Model */,
                                        0x0112 /* Orientation */,
                                        0x0131 /* Software */,
                                        0x0132 /* DateTime */,
                                        0x013B /* Artist */,
                                        0x8298 /* Copyright */};

bool IsImageTag(const Exiv2::Exifdatum& datum) {
  return datum.groupName() == "Image" && std::find(std::begin(kImageTags), std::end(kImageTags),
                                                   datum.tag()) != std::end(kImageTags);
}

// Reads a TIFF structure (a file or an EXIF block); empty data when it cannot be read.
Exiv2::ByteOrder Decode(const std::uint8_t* data, std::size_t size, Exiv2::ExifData& exif) {
  MetadataLibrary::ErrorCount quiet;
  if (size == 0 || size > 0xFFFFFFFFu) return Exiv2::invalidByteOrder;
  try {
    // A TIFF file's XMP is decoded along with its tags, by the XMP toolkit.
    return MetadataLibrary::WithXmpToolkit(
        [&] { return Exiv2::ExifParser::decode(exif, data, std::uint32_t(size)); });
  } catch (const std::exception&) {
    exif.clear();
    return Exiv2::invalidByteOrder;
  }
}

}  // namespace

QByteArray ExifBlockOfTiffFile(ByteView file) {
  Exiv2::ExifData all;
  const Exiv2::ByteOrder order = Decode(file.data(), file.size(), all);
  if (order == Exiv2::invalidByteOrder) return {};
  // The maker note goes as the library read it, so that it is written back with its offsets
  // made to fit the new block.
  Exiv2::ExifData kept;
  for (const Exiv2::Exifdatum& datum : all) {
    const std::string group = datum.groupName();
    if (datum.size() > 0 &&
        (IsImageTag(datum) || group == "Photo" || group == "GPSInfo" || group == "Iop" ||
         group == "MakerNote" || Exiv2::ExifTags::isMakerGroup(group)))
      kept.add(datum);
  }
  const bool descriptive = std::any_of(kept.begin(), kept.end(), [](const Exiv2::Exifdatum& d) {
    return d.groupName() != "Image" || d.tag() != 0x0112;
  });
  if (!descriptive) return {};  // an orientation alone is the file's own business
  try {
    MetadataLibrary::ErrorCount quiet;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, nullptr, 0, order, kept);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
  } catch (const std::exception&) {
    return {};
  }
}

QByteArray TiffFileWithExif(const QByteArray& tiffFile, const QByteArray& exif,
                            const QByteArray& xmp) {
  Exiv2::ExifData block;
  if (Decode(reinterpret_cast<const std::uint8_t*>(exif.constData()), std::size_t(exif.size()),
             block) == Exiv2::invalidByteOrder)
    return tiffFile;
  MetadataLibrary::ErrorCount quiet;
  try {
    return MetadataLibrary::WithXmpToolkit([&] {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
          reinterpret_cast<const Exiv2::byte*>(tiffFile.constData()), long(tiffFile.size()));
      if (!image.get() || image->imageType() != Exiv2::ImageType::tiff) return tiffFile;
      image->readMetadata();
      Exiv2::ExifData& target = image->exifData();
      bool added = false;
      for (const Exiv2::Exifdatum& datum : block) {
        const std::string group = datum.groupName();
        if (datum.size() == 0) continue;
        if (IsImageTag(datum)) {
          if (datum.tag() == 0x0112) continue;  // the file's own orientation: upright
          target[datum.key()].setValue(&datum.value());
        } else if (group == "Photo" || group == "GPSInfo" || group == "MakerNote" ||
                   Exiv2::ExifTags::isMakerGroup(group)) {
          target.add(datum);
        } else {
          continue;
        }
        added = true;
      }
      if (!added) return tiffFile;
      // The XMP packet goes back as it is: parsed and written again it could lose what the XMP
      // toolkit does not take.
      image->writeXmpFromPacket(true);
      image->xmpPacket() = std::string(xmp.constData(), std::size_t(xmp.size()));
      image->writeMetadata();
      Exiv2::BasicIo& io = image->io();
      if (io.open() != 0) return tiffFile;
      const Exiv2::DataBuf bytes = io.read(io.size());
      io.close();
      if (bytes.size_ <= 0) return tiffFile;
      return QByteArray(reinterpret_cast<const char*>(bytes.pData_), qsizetype(bytes.size_));
    });
  } catch (const std::exception&) {
    return tiffFile;
  }
}

QByteArray IptcFromPhotoshopResources(const std::uint8_t* data, std::size_t size) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return {};
  MetadataLibrary::ErrorCount quiet;
  const Exiv2::byte* record = nullptr;
  std::uint32_t header = 0, length = 0;
  try {
    if (Exiv2::Photoshop::locateIptcIrb(data, long(size), &record, &header, &length) != 0 ||
        !record)
      return {};
  } catch (const std::exception&) {
    return {};
  }
  // The library has checked the record against the data.
  return QByteArray(reinterpret_cast<const char*>(record + header), qsizetype(length));
}

QByteArray PhotoshopResourcesWithIptc(const QByteArray& iptc) {
  if (iptc.isEmpty()) return {};
  MetadataLibrary::ErrorCount quiet;
  try {
    Exiv2::IptcData records;
    if (Exiv2::IptcParser::decode(records, reinterpret_cast<const Exiv2::byte*>(iptc.constData()),
                                  std::uint32_t(iptc.size())) != 0 ||
        records.empty())
      return {};
    const Exiv2::DataBuf resources = Exiv2::Photoshop::setIptcIrb(nullptr, 0, records);
    return QByteArray(reinterpret_cast<const char*>(resources.pData_), qsizetype(resources.size_));
  } catch (const std::exception&) {
    return {};
  }
}
