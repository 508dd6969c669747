/*
 * Reads metadata out of saved JPEG segments and builds the segment payloads that write it back.
 * ReadJpegMetadata walks the marker list once. It takes the first EXIF, XMP and Photoshop block by
 * prefix and every comment, then rebuilds the colour profile through JpegIccProfile, which orders
 * the APP2 chunks by their number. JpegMetadataPayloads goes the other way in a fixed order,
 * adding the same prefixes back. JfifPayload builds the APP0 body on its own.
 */
#include "imaging/JpegMarkers.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "imaging/Metadata.h"
#include "imaging/Orientation.h"

namespace {

// The literal's own terminator makes sizeof 7, so subtracting one leaves exactly the two explicit
// NULs in the 6-byte prefix.
constexpr char kExifPrefix[] = "Exif\0\0";                     // 6 bytes
constexpr char kXmpPrefix[] = "http://ns.adobe.com/xap/1.0/";  // followed by a NUL
constexpr char kPhotoshopPrefix[] = "Photoshop 3.0";           // followed by a NUL
constexpr char kIccPrefix[] = "ICC_PROFILE";                   // followed by a NUL

constexpr std::size_t kExifPrefixLength = sizeof kExifPrefix - 1;
constexpr std::size_t kXmpPrefixLength = sizeof kXmpPrefix;              // with its NUL
constexpr std::size_t kPhotoshopPrefixLength = sizeof kPhotoshopPrefix;  // with its NUL
constexpr std::size_t kIccPrefixLength = sizeof kIccPrefix;              // with its NUL
// An ICC chunk: the prefix, its number from 1 and the number of chunks, then the data.
constexpr std::size_t kIccOverhead = kIccPrefixLength + 2;
// The prefix is 12 bytes with its NUL, so the overhead is 14 and a chunk carries at most 65533 -
// 14 = 65519 bytes of profile.
constexpr int kMaxIccChunkData = kMaxJpegSegmentData - int(kIccOverhead);

bool StartsWith(const JpegMarkerData& m, const char* prefix, std::size_t length) {
  // The length test comes first, so memcmp never reads past the end of a short segment.
  return m.Length >= length && std::memcmp(m.Data, prefix, length) == 0;
}

QByteArray Bytes(const JpegMarkerData& m, std::size_t skip) {
  // Callers only pass a skip that StartsWith or the overhead check has already proven fits within
  // Length.
  return QByteArray(reinterpret_cast<const char*>(m.Data) + skip, qsizetype(m.Length - skip));
}

// Comment text: UTF-8 when it is valid UTF-8, Latin-1 otherwise; trailing NULs dropped.
QString CommentText(QByteArray bytes) {
  while (bytes.endsWith('\0')) bytes.chop(1);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(bytes);
  // Latin-1 maps every byte, so the fallback cannot fail.
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// prefix followed by body, or nothing when it does not fit in one segment.
QByteArray Payload(const char* prefix, std::size_t prefixLength, const QByteArray& body) {
  // For example, the 29-byte XMP prefix plus a 65505-byte body makes 65534, which returns empty,
  // and the caller's add then drops it.
  if (body.isEmpty() || qsizetype(prefixLength) + body.size() > kMaxJpegSegmentData) return {};
  return QByteArray(prefix, qsizetype(prefixLength)) + body;
}

}  // namespace

QByteArray JpegIccProfile(std::span<const JpegMarkerData> markers) {
  int count = 0;
  std::vector<const JpegMarkerData*> chunks;
  for (const JpegMarkerData& m : markers) {
    if (m.Marker != kJpegApp2 || !StartsWith(m, kIccPrefix, kIccPrefixLength)) continue;
    // A segment that has the prefix but lacks the number and count bytes spoils the whole profile.
    if (m.Length < kIccOverhead) return {};
    const int number = m.Data[kIccPrefixLength];
    const int total = m.Data[kIccPrefixLength + 1];
    // The first chunk fixes the count, and every later chunk must agree with it.
    if (total == 0 || (count != 0 && total != count)) return {};
    if (count == 0) {
      count = total;
      chunks.assign(std::size_t(count), nullptr);
    }
    // A number outside 1..count, or one already seen, rejects the profile.
    if (number < 1 || number > count || chunks[std::size_t(number - 1)]) return {};
    chunks[std::size_t(number - 1)] = &m;
  }
  QByteArray profile;
  // A null slot is a missing chunk. With no chunks at all the loop does not run and the empty
  // array is returned.
  for (const JpegMarkerData* chunk : chunks) {
    if (!chunk) return {};
    profile += Bytes(*chunk, kIccOverhead);
  }
  return profile;
}

void ReadJpegMetadata(std::span<const JpegMarkerData> markers, PictureParams& params) {
  for (const JpegMarkerData& m : markers) {
    if (m.Marker == kJpegApp1) {
      // The isEmpty tests keep only the first block of each kind.
      if (params.Exif.isEmpty() && StartsWith(m, kExifPrefix, kExifPrefixLength))
        params.Exif = Bytes(m, kExifPrefixLength);
      else if (params.Xmp.isEmpty() && StartsWith(m, kXmpPrefix, kXmpPrefixLength))
        params.Xmp = Bytes(m, kXmpPrefixLength);
    } else if (m.Marker == kJpegApp13) {
      if (params.Iptc.isEmpty() && StartsWith(m, kPhotoshopPrefix, kPhotoshopPrefixLength))
        params.Iptc = IptcFromPhotoshopResources(m.Data + kPhotoshopPrefixLength,
                                                 m.Length - kPhotoshopPrefixLength);
    } else if (m.Marker == kJpegCom) {
      params.Comments << CommentText(Bytes(m, 0));
    }
  }
  params.IccProfile = JpegIccProfile(markers);
}

std::vector<JpegPayload> JpegMetadataPayloads(const PictureParams& params, bool markUpright) {
  std::vector<JpegPayload> payloads;
  const auto add = [&payloads](std::uint8_t marker, QByteArray data) {
    if (!data.isEmpty()) payloads.push_back({marker, std::move(data)});
  };
  QByteArray exif = params.Exif;
  if (markUpright) MarkExifUpright(exif);
  add(kJpegApp1, Payload(kExifPrefix, kExifPrefixLength, exif));
  add(kJpegApp1, Payload(kXmpPrefix, kXmpPrefixLength, params.Xmp));
  const QByteArray& icc = params.IccProfile;
  // This is a ceiling division: a 70000-byte profile gives (70000 + 65518) / 65519 = 2 chunks, and
  // an empty profile gives 0.
  const int chunks = int((icc.size() + kMaxIccChunkData - 1) / kMaxIccChunkData);
  // The count must fit in one byte, so a larger profile is left out entirely.
  if (chunks <= 255) {
    for (int i = 0; i < chunks; ++i) {
      QByteArray chunk(kIccPrefix, qsizetype(kIccPrefixLength));
      chunk += char(i + 1);
      chunk += char(chunks);
      chunk += icc.mid(qsizetype(i) * kMaxIccChunkData, kMaxIccChunkData);
      add(kJpegApp2, std::move(chunk));
    }
  }
  add(kJpegApp13,
      Payload(kPhotoshopPrefix, kPhotoshopPrefixLength, PhotoshopResourcesWithIptc(params.Iptc)));
  for (const QString& comment : params.Comments)
    add(kJpegCom, comment.toUtf8().left(kMaxJpegSegmentData));
  return payloads;
}

QByteArray JfifPayload(const PictureParams& params) {
  // Each density is stored in two bytes. Values of zero or below become 1.
  const int x = std::clamp(params.DpiX, 1, 65535);
  const int y = std::clamp(params.DpiY, 1, 65535);
  // The bytes are the identifier with its NUL, version 1.01, unit 1 (dots per inch), big-endian
  // densities (300 gives 0x01 0x2C), and a 0×0 thumbnail.
  const char bytes[] = {'J', 'F',          'I',           'F',          '\0',          1, 1,
                        1,   char(x >> 8), char(x & 255), char(y >> 8), char(y & 255), 0, 0};
  return QByteArray(bytes, sizeof bytes);
}
