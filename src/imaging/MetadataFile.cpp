// The EXIF block of a picture file, read without its pixels, for what names its output before
// the picture is decoded; through Exiv2.

#include <QFile>
#include <exiv2/exiv2.hpp>

#include "imaging/Metadata.h"
#include "imaging/MetadataLibrary.h"

QByteArray ReadExifBlockOfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  if (size <= 0 || size > 0x7FFFFFFF) return {};
  const uchar* data = file.map(0, size);
  if (!data) return {};
  MetadataLibrary::ErrorCount quiet;
  try {
    if (Exiv2::ImageFactory::getType(data, long(size)) == Exiv2::ImageType::tiff)
      return ExifBlockOfTiffFile(ByteView(data, std::size_t(size)));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(data, long(size));
    if (!image.get()) return {};
    // The file's XMP packet is decoded along with its EXIF, by the XMP toolkit.
    MetadataLibrary::WithXmpToolkit([&] { image->readMetadata(); });
    const Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) return {};
    Exiv2::Blob blob;
    const Exiv2::ByteOrder order =
        image->byteOrder() == Exiv2::invalidByteOrder ? Exiv2::littleEndian : image->byteOrder();
    Exiv2::ExifParser::encode(blob, order, exif);
    if (blob.empty() || qsizetype(blob.size()) > kMaxExifBytes) return {};
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
  } catch (const std::exception&) {
    return {};
  }
}
