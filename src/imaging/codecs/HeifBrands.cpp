#include "imaging/codecs/HeifBrands.h"

#include <algorithm>
#include <cstring>

namespace {

// Brands of the file type box that name the coding. "mif1" and "msf1" say only that the file is
// HEIF; the other brands listed beside them tell which.
constexpr const char* kAvifBrands[] = {"avif", "avis"};
constexpr const char* kHeicBrands[] = {"heic", "heix", "heim", "heis",
                                       "hevc", "hevx", "hevm", "hevs"};
constexpr const char* kGenericBrands[] = {"mif1", "msf1", "miaf"};

template <std::size_t N>
bool IsOneOf(const std::uint8_t* brand, const char* const (&brands)[N]) {
  for (const char* b : brands)
    if (std::memcmp(brand, b, 4) == 0) return true;
  return false;
}

}  // namespace

std::optional<HeifFamily> HeifFamilyOf(ByteView head) {
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return std::nullopt;
  const std::uint32_t boxSize = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                std::uint32_t(head[2]) << 8 | head[3];
  if (boxSize < 16) return std::nullopt;
  const std::size_t end = std::min<std::size_t>(boxSize, head.size());
  const std::uint8_t* major = head.data() + 8;
  if (IsOneOf(major, kAvifBrands)) return HeifFamily::Avif;
  if (IsOneOf(major, kHeicBrands)) return HeifFamily::Heic;
  bool heif = IsOneOf(major, kGenericBrands);
  // Compatible brands follow the minor version.
  for (std::size_t at = 16; at + 4 <= end; at += 4) {
    const std::uint8_t* brand = head.data() + at;
    if (IsOneOf(brand, kAvifBrands)) return HeifFamily::Avif;
    if (IsOneOf(brand, kHeicBrands)) return HeifFamily::Heic;
    heif = heif || IsOneOf(brand, kGenericBrands);
  }
  if (heif) return HeifFamily::Heic;  // some other coding: libheif says whether it can decode it
  return std::nullopt;
}
