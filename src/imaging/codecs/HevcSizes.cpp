#include "imaging/codecs/HevcSizes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kSpsNalType = 33;

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The boxes of data, one after another: calls f(type, content) for each that lies whole inside.
template <typename F>
void ForEachBox(ByteView data, F&& f) {
  std::size_t at = 0;
  while (data.size() - at >= 8) {
    std::uint64_t size = Be32(data.data() + at);
    std::size_t header = 8;
    if (size == 1) {
      if (data.size() - at < 16) return;
      size = std::uint64_t(Be32(data.data() + at + 8)) << 32 | Be32(data.data() + at + 12);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;  // to the end of the enclosing data
    }
    if (size < header || size > data.size() - at) return;
    f(data.data() + at + 4, data.subspan(at + header, std::size_t(size) - header));
    at += std::size_t(size);
  }
}

// Reads bits, most significant first, from a NAL unit with its emulation prevention bytes
// (0x000003) taken out.
class BitReader {
 public:
  explicit BitReader(ByteView nal) {
    int zeros = 0;
    for (const std::uint8_t b : nal) {
      if (zeros >= 2 && b == 3) {
        zeros = 0;
        continue;
      }
      zeros = b == 0 ? zeros + 1 : 0;
      Bytes.push_back(b);
    }
  }

  std::optional<std::uint32_t> Bits(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (Pos >= Bytes.size() * 8) return std::nullopt;
      v = v << 1 | ((Bytes[Pos / 8] >> (7 - Pos % 8)) & 1);
      ++Pos;
    }
    return v;
  }

  bool Skip(std::size_t n) {
    if (n > Bytes.size() * 8 - Pos) return false;
    Pos += n;
    return true;
  }

  // Unsigned Exp-Golomb code.
  std::optional<std::uint32_t> Ue() {
    int zeros = 0;
    for (;;) {
      const auto bit = Bits(1);
      if (!bit) return std::nullopt;
      if (*bit) break;
      if (++zeros > 31) return std::nullopt;
    }
    const auto rest = Bits(zeros);
    if (!rest) return std::nullopt;
    return std::uint32_t((std::uint64_t(1) << zeros) - 1 + *rest);
  }

 private:
  std::vector<std::uint8_t> Bytes;
  std::size_t Pos = 0;
};

// pic_width_in_luma_samples and pic_height_in_luma_samples of a sequence parameter set NAL
// unit (ITU-T H.265 7.3.2.2), its two-byte header included.
std::optional<QSize> SpsSize(ByteView nal) {
  BitReader r(nal);
  if (!r.Skip(16 + 4)) return std::nullopt;  // NAL header, sps_video_parameter_set_id
  const auto maxSubLayersMinus1 = r.Bits(3);
  if (!maxSubLayersMinus1 || !r.Skip(1)) return std::nullopt;  // temporal id nesting
  // profile_tier_level: the general profile and level, 96 bits.
  if (!r.Skip(96)) return std::nullopt;
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (std::uint32_t i = 0; i < *maxSubLayersMinus1; ++i) {
    const auto p = r.Bits(1), l = r.Bits(1);
    if (!p || !l) return std::nullopt;
    profilePresent[i] = *p;
    levelPresent[i] = *l;
  }
  if (*maxSubLayersMinus1 > 0 && !r.Skip(2 * (8 - *maxSubLayersMinus1))) return std::nullopt;
  for (std::uint32_t i = 0; i < *maxSubLayersMinus1; ++i)
    if (!r.Skip((profilePresent[i] ? 88 : 0) + (levelPresent[i] ? 8 : 0))) return std::nullopt;
  if (!r.Ue()) return std::nullopt;  // sps_seq_parameter_set_id
  const auto chromaFormat = r.Ue();
  if (!chromaFormat) return std::nullopt;
  if (*chromaFormat == 3 && !r.Skip(1)) return std::nullopt;  // separate_colour_plane_flag
  const auto width = r.Ue(), height = r.Ue();
  if (!width || !height || *width > 0x7FFFFFFF || *height > 0x7FFFFFFF) return std::nullopt;
  return QSize(int(*width), int(*height));
}

// The SPS sizes of one hvcC box's content (ISO/IEC 14496-15 8.3.3.1); the bytes of the NAL unit
// lengths in the item data that the box gives are added to lengthSizes.
void ReadHvcC(ByteView c, std::vector<QSize>& sizes, std::vector<int>& lengthSizes) {
  constexpr std::size_t kFixed = 22;
  if (c.size() < kFixed + 1) return;
  const int lengthSize = (c[21] & 3) + 1;
  if (std::find(lengthSizes.begin(), lengthSizes.end(), lengthSize) == lengthSizes.end())
    lengthSizes.push_back(lengthSize);
  std::size_t at = kFixed;
  const int arrays = c[at++];
  for (int a = 0; a < arrays; ++a) {
    if (c.size() - at < 3) return;
    const int type = c[at] & 0x3F;
    const int count = c[at + 1] << 8 | c[at + 2];
    at += 3;
    for (int n = 0; n < count; ++n) {
      if (c.size() - at < 2) return;
      const std::size_t length = std::size_t(c[at]) << 8 | c[at + 1];
      at += 2;
      if (length > c.size() - at) return;
      if (type == kSpsNalType)
        if (const auto size = SpsSize(c.subspan(at, length))) sizes.push_back(*size);
      at += length;
    }
  }
}

// The SPS sizes of NAL units in item data, each after a big-endian length of lengthSize bytes.
void ReadNalUnits(ByteView data, int lengthSize, std::vector<QSize>& sizes) {
  std::size_t at = 0;
  while (data.size() - at > std::size_t(lengthSize)) {
    std::size_t length = 0;
    for (int i = 0; i < lengthSize; ++i) length = length << 8 | data[at + std::size_t(i)];
    at += std::size_t(lengthSize);
    if (length < 2 || length > data.size() - at) return;
    if (((data[at] >> 1) & 0x3F) == kSpsNalType)
      if (const auto size = SpsSize(data.subspan(at, length))) sizes.push_back(*size);
    at += length;
  }
}

// A big-endian number of n bytes (0, 2, 4 or 8) at *at, which moves past it; nothing when the
// data ends first.
std::optional<std::uint64_t> Number(ByteView d, std::size_t* at, int n) {
  if (n != 0 && n != 2 && n != 4 && n != 8) return std::nullopt;
  if (d.size() - *at < std::size_t(n)) return std::nullopt;
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | d[*at + std::size_t(i)];
  *at += std::size_t(n);
  return v;
}

// A field of the item location box whose size the box gives in bytes: libheif reads only the
// sizes 4 and 8 and takes any other as a field of no bytes and the value 0, so the check reads
// the fields as the decoder does.
std::optional<std::uint64_t> LocationField(ByteView d, std::size_t* at, int n) {
  return Number(d, at, n == 4 || n == 8 ? n : 0);
}

// The ids of the items of a type ("hvc1", "grid"), from the item information box (ISO/IEC
// 14496-12 8.11.6).
std::vector<std::uint32_t> ItemsOfType(ByteView iinf, const char* itemType) {
  std::vector<std::uint32_t> ids;
  if (iinf.size() < 4) return ids;
  // Version and flags, then the entry count in 16 bits (version 0) or 32.
  const std::size_t header = 4 + (iinf[0] == 0 ? 2 : 4);
  if (iinf.size() < header) return ids;
  ForEachBox(iinf.subspan(header), [&](const std::uint8_t* type, ByteView e) {
    if (std::memcmp(type, "infe", 4) != 0 || e.size() < 4 || e[0] < 2) return;
    std::size_t at = 4;
    const auto id = Number(e, &at, e[0] == 2 ? 2 : 4);
    if (!id || e.size() - at < 6) return;
    at += 2;  // item_protection_index
    if (std::memcmp(e.data() + at, itemType, 4) == 0) ids.push_back(std::uint32_t(*id));
  });
  return ids;
}

// The data of one item: its extents, one after another, as the decoder reads them.
class ItemBytes {
 public:
  void Add(ByteView extent) {
    if (Parts.empty()) {
      Parts.push_back(extent);
      return;
    }
    // Rarely more than one extent: only then are they copied together, up to a limit that no
    // description or parameter set comes near.
    constexpr std::size_t kMaxJoined = std::size_t(64) << 20;
    if (Joined.empty()) Joined.assign(Parts.front().begin(), Parts.front().end());
    const std::size_t room = kMaxJoined - std::min(kMaxJoined, Joined.size());
    Joined.insert(Joined.end(), extent.begin(), extent.begin() + std::min(room, extent.size()));
    Parts.push_back(extent);
  }
  ByteView View() const {
    if (Parts.size() == 1) return Parts.front();
    return ByteView(Joined.data(), Joined.size());
  }

 private:
  std::vector<ByteView> Parts;
  std::vector<std::uint8_t> Joined;
};

// The data of the given items, from the item location box (ISO/IEC 14496-12 8.11.3), read as
// libheif reads the box: extents in the file (construction method 0) or from the item data box
// on (method 1; libheif reads such an extent on past the box's end, so the check does too). An
// item's extents are joined, as the decoder joins them.
std::vector<ItemBytes> ItemData(ByteView file, ByteView iloc, ByteView idat,
                                const std::vector<std::uint32_t>& items) {
  std::vector<ItemBytes> data;
  if (iloc.size() < 6 || items.empty()) return data;
  const int version = iloc[0];
  const int offsetSize = iloc[4] >> 4, lengthSize = iloc[4] & 15;
  // libheif reads the index of an extent only from version 2 on, whatever version 1 says.
  const int baseOffsetSize = iloc[5] >> 4, indexSize = version >= 2 ? iloc[5] & 15 : 0;
  std::size_t at = 6;
  const auto count = Number(iloc, &at, version < 2 ? 2 : 4);
  if (!count) return data;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto id = Number(iloc, &at, version < 2 ? 2 : 4);
    std::uint64_t method = 0;
    if (version >= 1) {
      const auto m = Number(iloc, &at, 2);
      if (!m) return data;
      method = *m & 15;
    }
    const auto reference = Number(iloc, &at, 2);
    const auto base = LocationField(iloc, &at, baseOffsetSize);
    const auto extents = Number(iloc, &at, 2);
    if (!id || !reference || !base || !extents) return data;
    const bool wanted =
        std::find(items.begin(), items.end(), std::uint32_t(*id)) != items.end() && method <= 1;
    const ByteView source = method == 1 ? idat : file;
    ItemBytes item;
    bool any = false;
    for (std::uint64_t e = 0; e < *extents; ++e) {
      if (!LocationField(iloc, &at, indexSize)) return data;
      const auto offset = LocationField(iloc, &at, offsetSize);
      const auto length = LocationField(iloc, &at, lengthSize);
      if (!offset || !length) return data;
      if (!wanted || *base > source.size() || *offset > source.size() - *base) continue;
      const std::uint64_t start = *base + *offset;
      const std::uint64_t left = source.size() - start;
      // Length 0: to the end of the source, which holds whatever a shorter reading holds.
      const std::uint64_t size = *length == 0 || *length > left ? left : *length;
      item.Add(source.subspan(std::size_t(start), std::size_t(size)));
      any = true;
    }
    if (any) data.push_back(std::move(item));
  }
  return data;
}

// The output size that a derived picture's description gives (ISO/IEC 23008-12 6.6.2.3): after
// the version, the flags and offset - 2 bytes more, width and height in 16 bits, or 32 when flags
// bit 0 is set. The bytes before them are the rows and columns less one of a grid (offset 4),
// the four 16-bit fill values of an overlay (offset 10).
std::optional<QSize> DescribedSize(ByteView d, std::size_t offset) {
  if (d.size() < offset) return std::nullopt;
  std::size_t at = offset;
  const int bytes = (d[1] & 1) ? 4 : 2;
  const auto width = Number(d, &at, bytes), height = Number(d, &at, bytes);
  if (!width || !height || *width > 0x7FFFFFFF || *height > 0x7FFFFFFF) return std::nullopt;
  return QSize(int(*width), int(*height));
}

}  // namespace

std::vector<QSize> HevcPictureSizes(ByteView file) {
  std::vector<QSize> sizes;
  // libheif hands the coded data to the decoder with 4-byte NAL unit lengths, whatever the
  // parameter sets' box says; the lengths that a box gives are read as well.
  std::vector<int> lengthSizes = {4};
  ForEachBox(file, [&](const std::uint8_t* type, ByteView meta) {
    if (std::memcmp(type, "meta", 4) != 0 || meta.size() < 4) return;
    ByteView iinf, iloc, idat;
    ForEachBox(meta.subspan(4), [&](const std::uint8_t* t, ByteView box) {
      if (std::memcmp(t, "iinf", 4) == 0) iinf = box;
      if (std::memcmp(t, "iloc", 4) == 0) iloc = box;
      if (std::memcmp(t, "idat", 4) == 0)
        idat = file.subspan(std::size_t(box.data() - file.data()));  // on to the file's end
      if (std::memcmp(t, "iprp", 4) != 0) return;
      ForEachBox(box, [&](const std::uint8_t* u, ByteView ipco) {
        if (std::memcmp(u, "ipco", 4) != 0) return;
        ForEachBox(ipco, [&](const std::uint8_t* v, ByteView property) {
          if (std::memcmp(v, "hvcC", 4) == 0) ReadHvcC(property, sizes, lengthSizes);
        });
      });
    });
    // Parameter sets may also come with the coded data of the pictures themselves.
    for (const ItemBytes& data : ItemData(file, iloc, idat, ItemsOfType(iinf, "hvc1")))
      for (const int lengthSize : lengthSizes) ReadNalUnits(data.View(), lengthSize, sizes);
    // A grid of pictures is put together in a picture of the size its description gives.
    for (const ItemBytes& grid : ItemData(file, iloc, idat, ItemsOfType(iinf, "grid")))
      if (const auto size = DescribedSize(grid.View(), 4)) sizes.push_back(*size);
    // So is an overlay, on a canvas of the size its description gives.
    for (const ItemBytes& overlay : ItemData(file, iloc, idat, ItemsOfType(iinf, "iovl")))
      if (const auto size = DescribedSize(overlay.View(), 10)) sizes.push_back(*size);
  });
  return sizes;
}
