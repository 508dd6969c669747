/*
 * Walks a JPEG file's marker segments without entropy decoding, records its layout, and builds
 * params or a copy with new metadata from that layout. Walker::Walk steps from marker to marker
 * and hands APPn/COM, DQT, SOF and SOS segments to Application, Tables, Frame and Scan. Scan
 * counts the scan's MCUs, and ScanData checks the restart markers inside its entropy-coded data.
 * Damage and NotKept both record the first problem only, and the walk loop ends once one is
 * recorded. JpegParamsOf and JpegOrientation read the metadata the walk collected, and
 * JpegWithMetadata puts new metadata in front of the source's bytes from the frame to EOI.
 */
#include "imaging/JpegLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/Orientation.h"
#include "imaging/PictureLimits.h"

namespace {

const QString kDescription = QStringLiteral("JPEG image");

// Where the n-th coefficient of a table in zig-zag order (as DQT stores it) lies in natural
// (row-major) order.
constexpr int kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// As the decoding reader refuses a file of more scans (see Jpeg.cpp).
constexpr int kMaxScans = 1000;

const QString kEndsEarly = QStringLiteral("the file ends early");
const QString kDamagedData = QStringLiteral("the compressed data is damaged");

int Be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

// 0xC4, 0xC8 and 0xCC lie in the 0xC0..0xCF range but are not frame headers.
bool IsFrameMarker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

class Walker {
 public:
  Walker(ByteView data, bool headerOnly) : D(data), HeaderOnly(headerOnly) {}

  JpegLayout Walk();

 private:
  // Damaged marks a broken structure, as opposed to a whole file of a kind that is not kept.
  void Damage(const QString& why) {
    if (!L.Problem.isEmpty()) return;
    L.Problem = why;
    L.Damaged = true;
  }
  // Records a problem without setting Damaged. Like Damage, it keeps only the first problem, and
  // either call stops the walk.
  void NotKept(const QString& why) {
    if (!L.Problem.isEmpty()) return;
    L.Problem = why;
  }
  bool Stopped() const { return !L.Problem.isEmpty(); }

  void Application(std::uint8_t marker, const std::uint8_t* p, std::size_t n);
  void Tables(const std::uint8_t* p, std::size_t n);
  void Frame(std::uint8_t marker, std::size_t start, const std::uint8_t* p, std::size_t n);
  // The scan header at p; returns the offset where its entropy-coded data ends.
  std::size_t Scan(const std::uint8_t* p, std::size_t n, std::size_t dataStart);
  std::size_t ScanData(std::size_t from, long long mcus);
  void Finish();

  ByteView D;
  bool HeaderOnly;
  JpegLayout L;
  // Set by a 0xDD segment and in force for every later scan until another 0xDD segment changes it.
  // While it is 0, a restart marker in scan data is damage.
  int RestartInterval = 0;
  // The largest sampling factors among the frame's components; they give the MCU size in pixels.
  int MaxH = 1, MaxV = 1;
  // Per component of the frame: coded by a sequential scan, or its DC coded first by a
  // progressive scan.
  std::vector<bool> Coded;
};

// The size checks cover every byte read, the highest being p[11].
void Walker::Application(std::uint8_t marker, const std::uint8_t* p, std::size_t n) {
  if (marker == kJpegApp0 && n >= 14 && std::memcmp(p, "JFIF\0", 5) == 0) {
    L.Jfif = true;
    L.DensityUnit = p[7];
    L.XDensity = Be16(p + 8);
    L.YDensity = Be16(p + 10);
  } else if (marker == kJpegApp14 && n >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
    L.Adobe = true;
    L.AdobeTransform = p[11];
  }
}

// A DQT segment may hold several tables back to back. Each is one byte of precision (high nibble)
// and slot (low nibble), followed by 64 values of one or two bytes. A 130-byte payload with two
// 8-bit tables is read as 65 + 65.
void Walker::Tables(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 0;
  while (at < n) {
    const int precision = p[at] >> 4;
    const int slot = p[at] & 15;
    const std::size_t size = precision == 0 ? 64 : 128;
    // at < n holds here, so n - at - 1 cannot wrap. A table that runs past the segment is damage.
    if (precision > 1 || slot > 3 || n - at - 1 < size) return Damage(kDamagedData);
    const std::uint8_t* values = p + at + 1;
    QuantTable table{};
    for (int i = 0; i < 64; ++i)
      table[std::size_t(kNaturalOrder[i])] =
          std::uint16_t(precision == 0 ? values[i] : Be16(values + 2 * i));
    // The tables a decoder uses are those defined before the first scan.
    if (L.Scans == 0) L.Tables[std::size_t(slot)] = table;
    at += 1 + size;
  }
}

// A frame header is precision, height, width, a component count, then three bytes per component
// (id, sampling nibbles, table slot). The length must match exactly: three components need n = 15.
void Walker::Frame(std::uint8_t marker, std::size_t start, const std::uint8_t* p, std::size_t n) {
  if (!L.Components.empty()) return Damage(QStringLiteral("the file holds a second frame"));
  if (n < 6) return Damage(kDamagedData);
  const int count = p[5];
  if (count < 1 || n != 6 + std::size_t(count) * 3) return Damage(kDamagedData);
  L.FrameMarker = marker;
  L.FrameStart = start;
  L.Precision = p[0];
  L.Height = Be16(p + 1);
  L.Width = Be16(p + 3);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* c = p + 6 + 3 * i;
    JpegComponentInfo component{c[0], c[1] >> 4, c[1] & 15, c[2]};
    if (component.H < 1 || component.H > 4 || component.V < 1 || component.V > 4 ||
        component.Table > 3)
      return Damage(kDamagedData);
    for (const JpegComponentInfo& other : L.Components)
      if (other.Id == component.Id) return Damage(kDamagedData);
    MaxH = std::max(MaxH, component.H);
    MaxV = std::max(MaxV, component.V);
    L.Components.push_back(component);
  }
  // One flag per component, all cleared until a scan codes that component.
  Coded.assign(std::size_t(count), false);
  // 0xC2 and 0xCA are the progressive frames. Every frame marker from 0xC8 up uses arithmetic
  // coding.
  L.Progressive = marker == 0xC2 || marker == 0xCA;
  L.Arithmetic = marker >= 0xC8;
  // Lossless and hierarchical frames stop the walk before the size checks, but their components
  // are already recorded.
  if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
    return NotKept(QStringLiteral("the JPEG is coded losslessly"));
  if ((marker >= 0xC5 && marker <= 0xC7) || marker >= 0xCD)
    return NotKept(QStringLiteral("the JPEG is hierarchical"));
  if (L.Precision != 8 && L.Precision != 12)
    return Damage(QStringLiteral("the frame gives %1-bit samples").arg(L.Precision));
  if (L.Width == 0) return Damage(kDamagedData);
  // A height of 0 means the height comes in a later segment, which the walk does not read.
  if (L.Height == 0)
    return NotKept(QStringLiteral("the picture's height is given after its first scan"));
  if (count > 4) return NotKept(QStringLiteral("the JPEG has %1 components").arg(count));
  // The product is taken in long long, so 65535 x 65535 cannot overflow int.
  if (L.Width > kMaxPictureSide || L.Height > kMaxPictureSide ||
      static_cast<long long>(L.Width) * L.Height > kMaxPicturePixels)
    return NotKept(QStringLiteral("the picture is larger than %1 pixels a side or %2 megapixels")
                       .arg(kMaxPictureSide)
                       .arg(kMaxPicturePixels / 1000000));
}

// A scan header is a component count, two bytes per component, then spectral start, spectral end
// and successive approximation. So n must be 4 + 2 x count, for example 10 for three components.
std::size_t Walker::Scan(const std::uint8_t* p, std::size_t n, std::size_t dataStart) {
  if (L.Components.empty() || n < 1) {
    Damage(kDamagedData);
    return dataStart;
  }
  const int count = p[0];
  if (count < 1 || count > int(L.Components.size()) || n != 4 + std::size_t(count) * 2) {
    Damage(kDamagedData);
    return dataStart;
  }
  // Counting the scan here also ends Tables' window: tables defined after this point no longer
  // replace L.Tables.
  if (++L.Scans > kMaxScans) {
    Damage(QStringLiteral("the file has more than %1 scans").arg(kMaxScans));
    return dataStart;
  }
  const int spectralStart = p[1 + 2 * count];
  const int successiveHigh = p[3 + 2 * count] >> 4;
  std::vector<std::size_t> members;
  for (int i = 0; i < count; ++i) {
    const int id = p[1 + 2 * i];
    std::size_t index = L.Components.size();
    // Frame rejects duplicate ids, so at most one component matches.
    for (std::size_t c = 0; c < L.Components.size(); ++c)
      if (L.Components[c].Id == id) index = c;
    if (index == L.Components.size() ||
        std::find(members.begin(), members.end(), index) != members.end()) {
      Damage(kDamagedData);
      return dataStart;
    }
    members.push_back(index);
  }
  // In a progressive file, only a scan with spectral start 0 and successive high 0 marks its
  // components. Finish relies on these flags to find a component that never had such a scan.
  for (const std::size_t index : members)
    if (!L.Progressive || (spectralStart == 0 && successiveHigh == 0)) Coded[index] = true;
  // The number of MCUs of the scan: one block of the component each when it is alone in the
  // scan, as libjpeg counts them.
  long long mcus = 0;
  // A component alone in its scan counts one block per MCU. For 100 x 50 pixels with MaxH = MaxV =
  // 2, a component with H = V = 2 gives (200 + 15) / 16 = 13 across and (100 + 15) / 16 = 7 down,
  // so 91 MCUs.
  if (count == 1) {
    const JpegComponentInfo& c = L.Components[members.front()];
    const long long across =
        (static_cast<long long>(L.Width) * c.H + 8LL * MaxH - 1) / (8LL * MaxH);
    const long long down = (static_cast<long long>(L.Height) * c.V + 8LL * MaxV - 1) / (8LL * MaxV);
    mcus = across * down;
  } else {
    // An interleaved MCU covers 8·MaxH by 8·MaxV pixels. The same 100 x 50 picture gives 7 x 4 =
    // 28 MCUs.
    mcus =
        ((L.Width + 8LL * MaxH - 1) / (8LL * MaxH)) * ((L.Height + 8LL * MaxV - 1) / (8LL * MaxV));
  }
  if (RestartInterval > 0) L.RestartMarkers = true;
  return ScanData(dataStart, mcus);
}

// Searches the entropy-coded data for 0xFF bytes. 0xFF00 is stuffing. RST0..RST7 must come in
// cycle order and only under a restart interval. Any other marker ends the scan.
std::size_t Walker::ScanData(std::size_t from, long long mcus) {
  const std::uint8_t* data = D.data();
  const std::size_t size = D.size();
  std::size_t at = from;
  long long restarts = 0;
  for (;;) {
    const void* ff = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
    if (!ff) {
      Damage(kEndsEarly);
      return size;
    }
    const std::size_t marker = std::size_t(static_cast<const std::uint8_t*>(ff) - data);
    std::size_t code = marker + 1;
    while (code < size && data[code] == 0xFF) ++code;
    if (code >= size) {
      Damage(kEndsEarly);
      return size;
    }
    const std::uint8_t m = data[code];
    if (m == 0x00) {  // a stuffed 0xFF byte of the data
      at = code + 1;
      continue;
    }
    if (m >= 0xD0 && m <= 0xD7) {
      // The n-th restart marker must carry n mod 8, so RST0 follows RST7.
      if (RestartInterval == 0 || (m & 7) != (restarts & 7)) {
        Damage(kDamagedData);
        return code + 1;
      }
      ++restarts;
      at = code + 1;
      continue;
    }
    // Any other marker ends the scan's data. An encoder writes a restart marker after every
    // interval but the last; one more at the end does no harm to a decoder.
    if (RestartInterval > 0) {
      // ceil(N / I) - 1 markers separate the intervals. 91 MCUs at interval 10 expect 9, and 10 is
      // also accepted.
      const long long expected = (mcus + RestartInterval - 1) / RestartInterval - 1;
      if (restarts < expected || restarts > expected + 1) Damage(kDamagedData);
    }
    // The 0xFF just before the marker byte, with fill bytes already passed, so Walk finds this
    // marker next.
    return code - 1;
  }
}

// Run at EOI: the file needs a frame and a scan, and every component needs a coding scan.
void Walker::Finish() {
  if (L.Components.empty() || L.Scans == 0) return Damage(kEndsEarly);
  for (const bool coded : Coded)
    if (!coded) return Damage(QStringLiteral("a colour component has no data"));
}

JpegLayout Walker::Walk() {
  const std::uint8_t* data = D.data();
  const std::size_t size = D.size();
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    Damage(QStringLiteral("the file is no JPEG file"));
    return L;
  }
  std::size_t at = 2;
  while (!Stopped()) {
    // Bytes between segments that are no marker are skipped, as decoders skip them.
    const void* ff = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
    if (!ff) {
      Damage(kEndsEarly);
      break;
    }
    // A run of 0xFF bytes is fill before the marker code.
    std::size_t code = std::size_t(static_cast<const std::uint8_t*>(ff) - data) + 1;
    while (code < size && data[code] == 0xFF) ++code;
    if (code >= size) {
      Damage(kEndsEarly);
      break;
    }
    const std::uint8_t m = data[code];
    const std::size_t start = code - 1;
    at = code + 1;
    // 0x00, 0x01 and the restart markers carry no length, so between segments they are passed
    // over.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no segment
    if (m == 0xD8) {
      Damage(kDamagedData);
      break;
    }
    // EOI before any scan means the image data is missing. Otherwise End is set just past EOI and
    // Finish checks the components.
    if (m == 0xD9) {
      if (L.Scans == 0) {
        Damage(kEndsEarly);
        break;
      }
      L.End = at;
      L.TrailingData = at < size;
      Finish();
      return L;
    }
    // code < size, so at <= size and the subtraction cannot wrap.
    if (size - at < 2) {
      Damage(kEndsEarly);
      break;
    }
    // The length counts its own two bytes, so the payload is length - 2.
    const std::size_t length = std::size_t(Be16(data + at));
    if (length < 2) {
      Damage(kDamagedData);
      break;
    }
    if (size - at < length) {
      Damage(kEndsEarly);
      break;
    }
    const std::uint8_t* payload = data + at + 2;
    const std::size_t n = length - 2;
    const std::size_t end = at + length;
    const bool frameSeen = !L.Components.empty();
    // Metadata after the frame would lie inside the bytes JpegWithMetadata copies unchanged, so
    // the layout is marked not kept.
    if ((m >= 0xE0 && m <= 0xEF) || m == kJpegCom) {
      if (frameSeen) {
        L.MetadataAfterFrame = true;
        NotKept(QStringLiteral("metadata lies among the image data"));
      } else {
        L.BeforeFrame.push_back({m, start, at + 2, end});
        L.Metadata.push_back({m, payload, n});
        Application(m, payload, n);
      }
    } else if (m == 0xDB) {
      Tables(payload, n);
      // Tables after the frame are not listed, since they lie inside the frame-to-EOI range that
      // is copied whole.
      if (!frameSeen) L.BeforeFrame.push_back({m, start, at + 2, end});
    } else if (IsFrameMarker(m)) {
      Frame(m, start, payload, n);
    } else if (m == 0xDA) {
      // A header-only read stops at the first SOS, with End left at 0. An SOS with no frame before
      // it is damage.
      if (HeaderOnly) {
        if (!frameSeen) Damage(kDamagedData);
        return L;
      }
      // Resumes where the scan's entropy-coded data ends, not at the end of the SOS segment.
      at = Scan(payload, n, end);
      continue;
    } else {
      if (m == 0xDD) {  // the restart interval of the scans that follow
        if (n != 2) {
          Damage(kDamagedData);
          break;
        }
        RestartInterval = Be16(payload);
      }
      // Huffman and arithmetic-coding tables, the restart interval and other segments before
      // the frame belong to the image data.
      if (!frameSeen) L.BeforeFrame.push_back({m, start, at + 2, end});
    }
    at = end;
  }
  return L;
}

// Writes 0xFF, the marker and a big-endian length that counts its own two bytes, then the payload.
void AppendSegment(QByteArray& out, std::uint8_t marker, const QByteArray& payload) {
  const int length = int(payload.size()) + 2;
  const char head[] = {char(0xFF), char(marker), char(length >> 8), char(length & 255)};
  out.append(head, 4);
  out.append(payload);
}

}  // namespace

JpegLayout ReadJpegLayout(ByteView data, bool headerOnly) {
  return Walker(data, headerOnly).Walk();
}

// Reads only the APP1 segments into scratch params to get the EXIF block. A value of -1 is
// excluded from invalid, so invalid is set only for a value that is present and outside 1..8.
int JpegOrientation(const JpegLayout& layout, bool* invalid) {
  PictureParams exifOnly;
  std::vector<JpegMarkerData> app1;
  for (const JpegMarkerData& m : layout.Metadata)
    if (m.Marker == kJpegApp1) app1.push_back(m);
  ReadJpegMetadata(app1, exifOnly);
  const int orientation = ExifOrientation(exifOnly.Exif);
  if (invalid) {
    const int value = ExifOrientationValue(exifOnly.Exif);
    *invalid = value != -1 && (value < 1 || value > 8);
  }
  return orientation;
}

// Fills params from the metadata, then overwrites the header facts with a size from UprightSize
// under the EXIF orientation.
PictureParams JpegParamsOf(const JpegLayout& layout) {
  PictureParams params;
  ReadJpegMetadata(layout.Metadata, params);
  const QSize upright =
      UprightSize(QSize(layout.Width, layout.Height), ExifOrientation(params.Exif));
  int dpiX = kDefaultDpi, dpiY = kDefaultDpi;
  // Unit 2 is dots per centimetre: 118 x 2.54 = 299.72, rounded to 300. Unit 0 or a zero density
  // keeps kDefaultDpi.
  if (layout.Jfif && layout.XDensity > 0 && layout.YDensity > 0) {
    if (layout.DensityUnit == 1) {
      dpiX = layout.XDensity;
      dpiY = layout.YDensity;
    } else if (layout.DensityUnit == 2) {
      dpiX = int(std::lround(layout.XDensity * 2.54));
      dpiY = int(std::lround(layout.YDensity * 2.54));
    }
  }
  params.Facts() = {.FileType = PictureFileType::Jpeg,
                    .FormatDescription = kDescription,
                    .Width = upright.width(),
                    .Height = upright.height(),
                    .BitsPerSample = layout.Precision,
                    .SamplesPerPixel = int(layout.Components.size()),
                    .DpiX = dpiX,
                    .DpiY = dpiY};
  // The quality of the tables, as the decoding reader estimates it.
  if (!layout.Components.empty()) {
    // The first component's table is taken as luminance. The second component supplies chrominance
    // only when it uses a different, defined table.
    const auto& luminance = layout.Tables[std::size_t(layout.Components[0].Table)];
    if (luminance) {
      const std::uint16_t* chrominance = nullptr;
      if (layout.Components.size() > 1 &&
          layout.Components[1].Table != layout.Components[0].Table) {
        const auto& second = layout.Tables[std::size_t(layout.Components[1].Table)];
        if (second) chrominance = second->data();
      }
      params.JpegQuality = EstimateJpegQuality(luminance->data(), chrominance);
    }
  }
  return params;
}

QByteArray JpegWithMetadata(ByteView source, const JpegLayout& layout, const PictureParams& params,
                            bool markUpright) {
  QByteArray out;
  // Reserves room for the copied frame-to-EOI bytes and the new metadata, with 4096 bytes of
  // slack.
  out.reserve(qsizetype(layout.End - layout.FrameStart) + 4096 + params.Exif.size() +
              params.Xmp.size() + params.IccProfile.size());
  out.append("\xFF\xD8", 2);
  // A new JFIF segment is written only where the source had one, and it carries the resolution of
  // params.
  if (layout.Jfif) AppendSegment(out, kJpegApp0, JfifPayload(params));
  for (const JpegPayload& payload : JpegMetadataPayloads(params, markUpright))
    AppendSegment(out, payload.Marker, payload.Data);
  for (const JpegSegmentAt& segment : layout.BeforeFrame) {
    const bool metadata =
        (segment.Marker >= 0xE0 && segment.Marker <= 0xEF) || segment.Marker == kJpegCom;
    // The Adobe segment is copied from the source, since its transform value governs how the
    // colours are decoded.
    const bool adobe = segment.Marker == kJpegApp14 && segment.End - segment.Payload >= 5 &&
                       std::memcmp(source.data() + segment.Payload, "Adobe", 5) == 0;
    // Every other APPn and COM segment is dropped; the metadata of params was written in their
    // place above.
    if (metadata && !adobe) continue;
    out.append(reinterpret_cast<const char*>(source.data() + segment.Start),
               qsizetype(segment.End - segment.Start));
  }
  // Copied byte for byte from the first SOF to just past EOI. This needs a full walk, because a
  // header-only walk leaves End at 0.
  out.append(reinterpret_cast<const char*>(source.data() + layout.FrameStart),
             qsizetype(layout.End - layout.FrameStart));
  return out;
}
