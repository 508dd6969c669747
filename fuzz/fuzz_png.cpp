// libFuzzer target: the PNG reader (header and full read) on arbitrary bytes. Almost every
// change the fuzzer makes to a chunk spoils its CRC, and the reader refuses or passes over a
// chunk whose CRC is wrong before it looks inside: an input whose chunks' CRCs do not all match
// is read as it is and read again with each whole chunk's CRC made right, so that the changes
// reach the code behind the checks. The input's last byte also picks a reduced read (see
// FuzzCodec), which decodes row by row and takes block means.
#include <zlib.h>

#include <cstring>
#include <vector>

#include "FuzzCodec.h"

namespace {

// The input with the CRC of every whole chunk after the signature set to match the chunk; empty
// when they all matched already (or there is no chunk).
std::vector<std::uint8_t> WithCrcsMadeRight(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> fixed;
  for (std::size_t at = 8; at + 12 <= size;) {
    const std::size_t length = std::size_t(data[at]) << 24 | std::size_t(data[at + 1]) << 16 |
                               std::size_t(data[at + 2]) << 8 | data[at + 3];
    if (length > size - at - 12) break;
    const uLong crc = crc32(0, data + at + 4, uInt(length + 4));
    const std::uint8_t right[4] = {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                                   std::uint8_t(crc >> 8), std::uint8_t(crc)};
    const std::size_t crcAt = at + 8 + length;
    if (std::memcmp(data + crcAt, right, 4) != 0) {
      if (fixed.empty()) fixed.assign(data, data + size);
      std::memcpy(fixed.data() + crcAt, right, 4);
    }
    at = crcAt + 4;
  }
  return fixed;
}

}  // namespace

extern "C" const char* QuillomarFuzzExtension() { return "png"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzCodec("png", data, size, true);
  const std::vector<std::uint8_t> fixed = WithCrcsMadeRight(data, size);
  if (!fixed.empty()) FuzzCodec("png", fixed.data(), fixed.size(), true);
  return 0;
}
