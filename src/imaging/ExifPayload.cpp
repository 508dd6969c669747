#include "imaging/ExifPayload.h"

#include <cstring>

namespace {

bool IsTiffHeader(const std::uint8_t* p, std::size_t left) {
  return left >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                       (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
}

}  // namespace

QByteArray TiffExifFromPayload(const std::uint8_t* data, std::size_t size, ExifFraming framing) {
  if (!data) return {};
  // Some libraries hand the payload over with the offset field already taken off.
  if (IsTiffHeader(data, size))
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
  std::size_t at = 0;
  if (framing == ExifFraming::OffsetField) {
    if (size < 4) return {};
    const std::uint32_t skip = std::uint32_t(data[0]) << 24 | std::uint32_t(data[1]) << 16 |
                               std::uint32_t(data[2]) << 8 | data[3];
    // Writers disagree on what the offset counts from; where it does not lead to a TIFF
    // header, the header is looked for below.
    if (skip <= size - 4 && IsTiffHeader(data + 4 + skip, size - 4 - skip))
      return QByteArray(reinterpret_cast<const char*>(data + 4 + skip), qsizetype(size - 4 - skip));
    at = 4;
  }
  if (size - at >= 6 && std::memcmp(data + at, "Exif\0\0", 6) == 0) at += 6;
  // The header is at the start, or a few bytes on where a writer left padding.
  for (std::size_t probe = at; probe < size && probe <= at + 16; ++probe)
    if (IsTiffHeader(data + probe, size - probe))
      return QByteArray(reinterpret_cast<const char*>(data + probe), qsizetype(size - probe));
  return {};
}
