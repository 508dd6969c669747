// libFuzzer target: the metadata reader and editor (imaging/Metadata.h) on arbitrary blocks.
// The input is cut in three at the offsets its first four bytes give: an EXIF block, an XMP
// packet and IPTC records, as a reader hands them over. Each goes through EditMetadata twice
// (kept as they are, for a JPEG file; private data removed, author and copyright stamped),
// and the whole input through the TIFF file reader, the TIFF writer's EXIF pass and the
// Photoshop resources reader (the input after its first four bytes). A crash, a sanitizer report, a
// hang or an exception is a finding.
#include <cstddef>
#include <cstdint>

#include "imaging/Metadata.h"

// The replay (fuzz_replay) feeds this target its seeds and, from other folders, the files of
// this extension: TIFF files, whose whole bytes go through the TIFF EXIF reader and writer.
extern "C" const char* QuillomarFuzzExtension() { return "tif"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t rest = size - 4;
  const std::size_t a = rest == 0 ? 0 : (std::size_t(data[0]) << 8 | data[1]) % (rest + 1);
  const std::size_t b = rest == 0 ? 0 : a + (std::size_t(data[2]) << 8 | data[3]) % (rest - a + 1);
  const char* body = reinterpret_cast<const char*>(data + 4);
  PictureParams params;
  params.Exif = QByteArray(body, qsizetype(a));
  params.Xmp = QByteArray(body + a, qsizetype(b - a));
  params.Iptc = QByteArray(body + b, qsizetype(rest - b));

  PictureParams kept = params;
  MetadataEdit asIs;
  asIs.ForJpeg = true;
  EditMetadata(kept, asIs);

  MetadataEdit edit;
  edit.RemovePrivate = true;
  edit.Author = QStringLiteral("Fuzz Author");
  edit.Copyright = QStringLiteral("\u00A9 Fuzz");
  EditMetadata(params, edit);

  const ByteView whole(data + 4, rest);
  const QByteArray exif = ExifBlockOfTiffFile(whole);
  TiffFileWithExif(QByteArray(body, qsizetype(rest)), exif, params.Xmp);
  IptcFromPhotoshopResources(data + 4, rest);
  return 0;
}
