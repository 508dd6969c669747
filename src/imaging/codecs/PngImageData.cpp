#include "imaging/codecs/PngImageData.h"

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/PictureError.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QUILLOMAR_PNG_SSE2 1
#endif

namespace PngImageData {
namespace {

// IDAT chunks are written in pieces of this size: small enough for any reader's chunk limits,
// large enough that the 12 bytes each costs do not count.
constexpr std::size_t kIdatBytes = std::size_t(1) << 20;

inline std::uint32_t BigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void PutBigEndian32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

inline unsigned Magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

inline std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

#ifdef QUILLOMAR_PNG_SSE2
inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Four bytes into the low lanes and back, as single moves.
inline __m128i Load4(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(int(v));
}
inline void Store4(std::uint8_t* p, __m128i x) {
  const std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(x));
  std::memcpy(p, &v, 4);
}
// The last pixel of 3 bytes of a row, read without reaching past it: the four bytes before its
// end, shifted down a byte.
inline __m128i LoadLast3(const std::uint8_t* p) { return _mm_srli_epi32(Load4(p - 1), 8); }
inline void StoreLast3(std::uint8_t* p, __m128i x) {
  const std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(x));
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
}
inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
// Average rounded down, byte by byte.
inline __m128i FloorAverage(__m128i a, __m128i b) {
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}
// The Paeth predictor of 16-bit lanes.
inline __m128i Paeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i pa = Abs16(_mm_sub_epi16(b, c));
  const __m128i pb = Abs16(_mm_sub_epi16(a, c));
  const __m128i pc = Abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}
// The magnitudes of 16 filtered bytes, summed into two 64-bit lanes.
inline __m128i MagnitudeSum(__m128i v) {
  const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
  return _mm_sad_epu8(magnitude, _mm_setzero_si128());
}
inline std::size_t Total(__m128i sums) {
  return std::size_t(_mm_cvtsi128_si32(sums)) +
         std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// Sub, Average and Paeth a pixel at a time through vector lanes, for pixels of 3 or 4 bytes and
// rows of two pixels or more. Every pixel but the last is read and written as four bytes (the
// byte too many is the next pixel's, written again in its turn).
template <int kBpp>
void UnfilterPixels(int type, const std::uint8_t* filtered, const std::uint8_t* prior,
                    std::uint8_t* raw, std::size_t bytes) {
  const __m128i zero = _mm_setzero_si128();
  const std::size_t last = bytes - kBpp;
  auto load = [last](const std::uint8_t* row, std::size_t i) {
    return kBpp == 4 || i < last ? Load4(row + i) : LoadLast3(row + i);
  };
  auto store = [last](std::uint8_t* row, std::size_t i, __m128i x) {
    if (kBpp == 4 || i < last)
      Store4(row + i, x);
    else
      StoreLast3(row + i, x);
  };
  __m128i a = zero;
  if (type == 1) {
    for (std::size_t i = 0; i < bytes; i += kBpp) {
      a = _mm_add_epi8(load(filtered, i), a);
      store(raw, i, a);
    }
  } else if (type == 3) {
    for (std::size_t i = 0; i < bytes; i += kBpp) {
      a = _mm_add_epi8(load(filtered, i), FloorAverage(a, load(prior, i)));
      store(raw, i, a);
    }
  } else {  // Paeth, in 16-bit lanes, the pixel kept in them from one to the next
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i c = zero;
    for (std::size_t i = 0; i < bytes; i += kBpp) {
      const __m128i b = _mm_unpacklo_epi8(load(prior, i), zero);
      const __m128i f = _mm_unpacklo_epi8(load(filtered, i), zero);
      a = _mm_and_si128(_mm_add_epi16(Paeth16(a, b, c), f), low);
      store(raw, i, _mm_packus_epi16(a, zero));
      c = b;
    }
  }
}
#endif

}  // namespace

int DeflateLevel(int pngLevel, std::size_t dataBytes) {
  // zlib's level 4 and up search harder than libdeflate's level of the same number. At levels 8
  // and 9 the filters tried band by band make up for libdeflate's level 8 searching less than
  // zlib's 8 and 9 on photographs, taken together, at a third of their time. Reduced pictures
  // gain less from the bands (under 2 %, against 2 to 5 % on many photographs), too little for
  // level 8 to stay below zlib's size: below 12 MB of rows (4 megapixels of 24-bit colour) the
  // rows take libdeflate's most thorough search, level 10, as before the bands were tried (at
  // about 5 MB of rows a second, still faster than zlib's level 9).
  static constexpr int kLevels[10] = {0, 1, 2, 3, 5, 6, 7, 8, 8, 8};
  constexpr std::size_t kThoroughBelow = std::size_t(12) << 20;
  const int level = std::clamp(pngLevel, 0, 9);
  return level >= 8 && dataBytes < kThoroughBelow ? 10 : kLevels[level];
}

FilterChoice AdaptiveChoice(int pngLevel) {
  // Trying the bands costs about a sixth of libdeflate's level 8; below it, where compression
  // is cheap, it would cost more than it gains.
  return pngLevel >= 8 ? FilterChoice::TriedBands : FilterChoice::MinimumSum;
}

namespace {

// Every filter type applied to one row, with what each choice needs of the outputs.
class RowTrials {
 public:
  RowTrials(std::size_t bytes, int bpp) : Bytes(bytes), Bpp(std::max(1, bpp)), Zeros(bytes, 0) {
    for (std::vector<std::uint8_t>& trial : Trial) trial.resize(bytes);
  }

  // Filters row with every type; prior is the previous row, null for the first.
  void Run(const std::uint8_t* row, const std::uint8_t* prior);

  // The type whose output has the smallest sum of magnitudes, the lower type on a tie.
  int MinimumSum() const {
    int best = 0;
    for (int type = 1; type < 5; ++type)
      if (Sums[type] < Sums[best]) best = type;
    return best;
  }

  // The type whose output would take the fewest bits coded by its own byte counts (the sum of
  // count * log2(count) over the byte values is largest), the lower type on a tie.
  int FewestBits() const;

  // Writes the type byte and the row filtered with type (bytes + 1 in all) to out.
  void Write(int type, std::uint8_t* out) const {
    out[0] = std::uint8_t(type);
    std::memcpy(out + 1, Output(type), Bytes);
  }

 private:
  const std::uint8_t* Output(int type) const { return type == 0 ? Row : Trial[type - 1].data(); }

  std::size_t Bytes;
  int Bpp;
  std::vector<std::uint8_t> Zeros;
  std::vector<std::uint8_t> Trial[4];  // Sub, Up, Average, Paeth
  const std::uint8_t* Row = nullptr;
  std::size_t Sums[5] = {0, 0, 0, 0, 0};  // None, Sub, Up, Average, Paeth
};

void RowTrials::Run(const std::uint8_t* row, const std::uint8_t* prior) {
  Row = row;
  if (!prior) prior = Zeros.data();
  std::uint8_t* sub = Trial[0].data();
  std::uint8_t* up = Trial[1].data();
  std::uint8_t* avg = Trial[2].data();
  std::uint8_t* paeth = Trial[3].data();
  std::size_t* sums = Sums;
  std::fill(sums, sums + 5, 0);
  const std::size_t bpp = std::min(std::size_t(Bpp), Bytes);
  std::size_t i = 0;
  auto scalar = [&](std::size_t to) {
    for (; i < to; ++i) {
      const int x = row[i], b = prior[i];
      const int a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? prior[i - bpp] : 0;
      sub[i] = std::uint8_t(x - a);
      up[i] = std::uint8_t(x - b);
      avg[i] = std::uint8_t(x - ((a + b) >> 1));
      paeth[i] = std::uint8_t(x - Paeth(a, b, c));
      sums[0] += Magnitude(std::uint8_t(x));
      sums[1] += Magnitude(sub[i]);
      sums[2] += Magnitude(up[i]);
      sums[3] += Magnitude(avg[i]);
      sums[4] += Magnitude(paeth[i]);
    }
  };
  scalar(bpp);
#ifdef QUILLOMAR_PNG_SSE2
  __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= Bytes; i += 16) {
    const __m128i x = Load(row + i), a = Load(row + i - bpp);
    const __m128i b = Load(prior + i), c = Load(prior + i - bpp);
    const __m128i vSub = _mm_sub_epi8(x, a);
    const __m128i vUp = _mm_sub_epi8(x, b);
    const __m128i vAvg = _mm_sub_epi8(x, FloorAverage(a, b));
    const __m128i low =
        Paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i high =
        Paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    const __m128i vPaeth = _mm_sub_epi8(x, _mm_packus_epi16(low, high));
    Store(sub + i, vSub);
    Store(up + i, vUp);
    Store(avg + i, vAvg);
    Store(paeth + i, vPaeth);
    s0 = _mm_add_epi64(s0, MagnitudeSum(x));
    s1 = _mm_add_epi64(s1, MagnitudeSum(vSub));
    s2 = _mm_add_epi64(s2, MagnitudeSum(vUp));
    s3 = _mm_add_epi64(s3, MagnitudeSum(vAvg));
    s4 = _mm_add_epi64(s4, MagnitudeSum(vPaeth));
  }
  sums[0] += Total(s0);
  sums[1] += Total(s1);
  sums[2] += Total(s2);
  sums[3] += Total(s3);
  sums[4] += Total(s4);
#endif
  scalar(Bytes);
}

// count * log2(count) for the counts of most rows, worked out once.
constexpr std::size_t kCountTable = std::size_t(1) << 16;
const std::vector<float>& CountLogCount() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kCountTable, 0.0f);
    for (std::size_t n = 2; n < kCountTable; ++n) t[n] = float(double(n) * std::log2(double(n)));
    return t;
  }();
  return table;
}

int RowTrials::FewestBits() const {
  const std::vector<float>& table = CountLogCount();
  int best = 0;
  double bestScore = 0;
  for (int type = 0; type < 5; ++type) {
    std::uint32_t counts[256] = {};
    const std::uint8_t* p = Output(type);
    for (std::size_t i = 0; i < Bytes; ++i) ++counts[p[i]];
    double score = 0;
    for (const std::uint32_t n : counts)
      score += n < kCountTable ? double(table[n]) : double(n) * std::log2(double(n));
    if (type == 0 || score > bestScore) {
      best = type;
      bestScore = score;
    }
  }
  return best;
}

// Rows tried together by FilterChoice::TriedBands: enough that the compression of a band says
// how its rows compress (a photo's row is several kilobytes; deflate looks back 32 KB), few
// enough that the choice follows the picture's parts.
constexpr int kBandRows = 32;

// The level of the trial compressions: libdeflate's quickest, whose sizes rank the filterings
// as its slower levels do closely enough.
constexpr int kTrialLevel = 1;

PictureError OutOfMemory() {
  return PictureError(QStringLiteral("Not enough memory to write the PNG picture."));
}

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

// Rows filtered by the three filterings of FilterChoice::TriedBands, a band at a time, and the
// band of the one that compresses smallest written out.
void FilterTriedBands(std::size_t bytes, int bpp, int height,
                      const std::function<void(int, std::uint8_t*)>& fileRow, std::uint8_t* out) {
  const std::size_t stride = bytes + 1;
  Compressor compressor(libdeflate_alloc_compressor(kTrialLevel), libdeflate_free_compressor);
  if (!compressor) throw OutOfMemory();
  const std::size_t bandBytes = stride * std::size_t(std::min(height, kBandRows));
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(bytes),
                                       std::vector<std::uint8_t>(bytes)};
  std::vector<std::uint8_t> bands[3] = {std::vector<std::uint8_t>(bandBytes),
                                        std::vector<std::uint8_t>(bandBytes),
                                        std::vector<std::uint8_t>(bandBytes)};
  std::vector<std::uint8_t> trial(libdeflate_deflate_compress_bound(compressor.get(), bandBytes));
  RowTrials trials(bytes, bpp);
  for (int first = 0; first < height; first += kBandRows) {
    const int count = std::min(kBandRows, height - first);
    // Filterings that chose the same type on every row of the band are the same bytes: each
    // is compressed only when it differs from those before it.
    bool differs[3] = {true, false, false};
    bool upSameAsFewest = true;
    for (int r = 0; r < count; ++r) {
      const int y = first + r;
      std::uint8_t* row = rows[y & 1].data();
      fileRow(y, row);
      trials.Run(row, y > 0 ? rows[(y - 1) & 1].data() : nullptr);
      const int types[3] = {trials.MinimumSum(), trials.FewestBits(), 2};
      for (int k = 0; k < 3; ++k) trials.Write(types[k], bands[k].data() + stride * std::size_t(r));
      differs[1] = differs[1] || types[1] != types[0];
      differs[2] = differs[2] || types[0] != 2;
      upSameAsFewest = upSameAsFewest && types[1] == 2;
    }
    differs[2] = differs[2] && !upSameAsFewest;
    const std::size_t length = stride * std::size_t(count);
    int best = 0;
    std::size_t smallest = 0;
    for (int k = 0; k < 3; ++k) {
      if (!differs[k]) continue;
      std::size_t size = libdeflate_deflate_compress(compressor.get(), bands[k].data(), length,
                                                     trial.data(), trial.size());
      if (size == 0) size = SIZE_MAX;  // cannot happen with the bound's room
      if (k == 0 || size < smallest) {
        best = k;
        smallest = size;
      }
    }
    std::memcpy(out + stride * std::size_t(first), bands[best].data(), length);
  }
}

}  // namespace

void FilterRows(std::size_t bytes, int bpp, int height, FilterChoice choice,
                const std::function<void(int, std::uint8_t*)>& fileRow, std::uint8_t* out) {
  const std::size_t stride = bytes + 1;
  if (choice == FilterChoice::None) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* at = out + stride * std::size_t(y);
      at[0] = 0;
      fileRow(y, at + 1);
    }
    return;
  }
  if (choice == FilterChoice::TriedBands) {
    FilterTriedBands(bytes, bpp, height, fileRow, out);
    return;
  }
  std::vector<std::uint8_t> rows[2] = {std::vector<std::uint8_t>(bytes),
                                       std::vector<std::uint8_t>(bytes)};
  RowTrials trials(bytes, bpp);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows[y & 1].data();
    fileRow(y, row);
    trials.Run(row, y > 0 ? rows[(y - 1) & 1].data() : nullptr);
    trials.Write(trials.MinimumSum(), out + stride * std::size_t(y));
  }
}

bool Unfilter(int type, const std::uint8_t* filtered, const std::uint8_t* prior, std::uint8_t* raw,
              std::size_t bytes, int bpp) {
  const std::size_t step = std::size_t(std::max(1, bpp));
  const std::size_t head = std::min(step, bytes);
#ifdef QUILLOMAR_PNG_SSE2
  // Pixels of 3 or 4 bytes go a pixel at a time through vector lanes.
  if ((type == 1 || type == 3 || type == 4) && (step == 3 || step == 4) && bytes % step == 0 &&
      bytes >= 2 * step) {
    if (step == 3)
      UnfilterPixels<3>(type, filtered, prior, raw, bytes);
    else
      UnfilterPixels<4>(type, filtered, prior, raw, bytes);
    return true;
  }
#endif
  switch (type) {
    case 0:
      std::memcpy(raw, filtered, bytes);
      return true;
    case 1: {
      std::memcpy(raw, filtered, head);
      for (std::size_t i = head; i < bytes; ++i) raw[i] = std::uint8_t(filtered[i] + raw[i - step]);
      return true;
    }
    case 2: {
      std::size_t i = 0;
#ifdef QUILLOMAR_PNG_SSE2
      for (; i + 16 <= bytes; i += 16)
        Store(raw + i, _mm_add_epi8(Load(filtered + i), Load(prior + i)));
#endif
      for (; i < bytes; ++i) raw[i] = std::uint8_t(filtered[i] + prior[i]);
      return true;
    }
    case 3: {
      for (std::size_t i = 0; i < head; ++i) raw[i] = std::uint8_t(filtered[i] + (prior[i] >> 1));
      for (std::size_t i = head; i < bytes; ++i)
        raw[i] = std::uint8_t(filtered[i] + ((raw[i - step] + prior[i]) >> 1));
      return true;
    }
    case 4: {
      for (std::size_t i = 0; i < head; ++i) raw[i] = std::uint8_t(filtered[i] + prior[i]);
      for (std::size_t i = head; i < bytes; ++i)
        raw[i] = std::uint8_t(filtered[i] + Paeth(raw[i - step], prior[i], prior[i - step]));
      return true;
    }
    default:
      return false;
  }
}

std::vector<std::uint8_t> EmptyChunk(const char type[4]) {
  std::vector<std::uint8_t> chunk(12, 0);
  std::memcpy(chunk.data() + 4, type, 4);
  PutBigEndian32(chunk.data() + 8, std::uint32_t(libdeflate_crc32(0, type, 4)));
  return chunk;
}

void WriteImageData(QIODevice& out, std::unique_ptr<std::uint8_t[]> filtered, std::size_t size,
                    int pngLevel) {
  Compressor compressor(libdeflate_alloc_compressor(DeflateLevel(pngLevel, size)),
                        libdeflate_free_compressor);
  if (!compressor) throw OutOfMemory();
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size);
  std::unique_ptr<std::uint8_t[]> compressed(new (std::nothrow) std::uint8_t[bound]);
  if (!compressed) throw OutOfMemory();
  const std::size_t length =
      libdeflate_zlib_compress(compressor.get(), filtered.get(), size, compressed.get(), bound);
  if (length == 0) throw OutOfMemory();  // cannot happen with the bound's room
  compressor.reset();
  filtered.reset();
  // The stream header's level hint (FLEVEL) says what zlib's would at this PNG level (0 for
  // levels 0 and 1, 1 for 2 to 5, 2 for 6, 3 above), not libdeflate's own level, which may be
  // another; the check bits make the header's two bytes a multiple of 31 again.
  const int level = std::clamp(pngLevel, 0, 9);
  const int hint = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const int flags = hint << 6;
  compressed[1] = std::uint8_t(flags + (31 - (compressed[0] * 256 + flags) % 31) % 31);

  auto write = [&out](const void* data, std::size_t n) {
    if (out.write(static_cast<const char*>(data), qint64(n)) != qint64(n))
      throw PictureError(QStringLiteral("Cannot write the PNG picture: %1").arg(out.errorString()));
  };
  for (std::size_t at = 0; at < length; at += kIdatBytes) {
    const std::size_t n = std::min(kIdatBytes, length - at);
    std::uint8_t head[8];
    PutBigEndian32(head, std::uint32_t(n));
    std::memcpy(head + 4, "IDAT", 4);
    std::uint8_t crc[4];
    PutBigEndian32(crc, std::uint32_t(libdeflate_crc32(libdeflate_crc32(0, head + 4, 4),
                                                       compressed.get() + at, n)));
    write(head, sizeof head);
    write(compressed.get() + at, n);
    write(crc, sizeof crc);
  }
  const std::vector<std::uint8_t> end = EmptyChunk("IEND");
  write(end.data(), end.size());
}

bool FindChunks(ByteView file, Chunks& chunks) {
  chunks = Chunks();
  std::size_t at = 8;  // after the signature
  bool inRun = false;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = BigEndian32(file.data() + at);
    if (length > file.size() - at - 12) return false;
    const std::uint8_t* type = file.data() + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!chunks.Payloads.empty() && !inRun) return false;  // a second run of IDAT chunks
      const std::uint32_t stored = BigEndian32(type + 4 + length);
      if (std::uint32_t(libdeflate_crc32(0, type, 4 + std::size_t(length))) != stored) return false;
      if (chunks.Payloads.empty()) chunks.Begin = at;
      inRun = true;
      chunks.Payloads.push_back(file.subspan(at + 8, length));
      chunks.CompressedSize += length;
    } else if (inRun) {
      inRun = false;
      chunks.End = at;
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    at += 12 + std::size_t(length);
  }
  if (chunks.Payloads.empty() || inRun) return false;  // none, or the file ends in them
  return true;
}

bool Decompress(const Chunks& chunks, std::uint8_t* out, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> joined;
  const std::uint8_t* in = chunks.Payloads.empty() ? nullptr : chunks.Payloads.front().data();
  if (chunks.Payloads.size() > 1) {
    joined.reset(new (std::nothrow) std::uint8_t[chunks.CompressedSize]);
    if (!joined) return false;
    std::size_t at = 0;
    for (const ByteView& payload : chunks.Payloads) {
      std::memcpy(joined.get() + at, payload.data(), payload.size());
      at += payload.size();
    }
    in = joined.get();
  }
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decompressor || !in) return false;
  return libdeflate_zlib_decompress(decompressor.get(), in, chunks.CompressedSize, out, size,
                                    nullptr) == LIBDEFLATE_SUCCESS;
}

}  // namespace PngImageData
