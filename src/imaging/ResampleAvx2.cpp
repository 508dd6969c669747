// The AVX2 loops of the resampler (declared in ResampleLoops.h). Each function carries its
// target itself (__attribute__((target("avx2")))) rather than the file being compiled with
// -mavx2: inline functions and templates that this file shares with the rest of the library
// (ClipToByte, the standard containers) would otherwise be emitted with AVX2 instructions, and
// the linker may keep that copy for callers on processors without them.
#include "imaging/ResampleLoops.h"

#ifdef QUILLOMAR_RESAMPLE_AVX2

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ResampleDetail {

// Sums of High and of Low parts back to whole sums: High * 2^kLowBits + Low + kHalf, shifted
// down to the 8-bit scale (still to be clipped).
__attribute__((target("avx2"))) inline __m256i Finish(__m256i high, __m256i low) {
  const __m256i sum = _mm256_add_epi32(_mm256_slli_epi32(high, kLowBits), low);
  return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kHalf)), kPrecisionBits);
}

// Horizontal pass of 24-bit rows, two rows at a time, with the weights of plan.Quads. For each
// group of four taps, the 16 bytes from the group's first pixel on go into both halves of a
// register and are shuffled into 16-bit pixel pairs: (B0 B1)(B2 B3)(G0 G1)(G2 G3) in the low
// half, (R0 R1)(R2 R3) and zeros in the high one. _mm256_madd_epi16 multiplies each pair by a
// pair of High parts and by a pair of Low parts and adds the two products; the sums of High
// and of Low are kept apart until the pixel's last group, then High * 2^kLowBits + Low, the
// pairs added and kHalf give the plain loop's sum.
//
// Exactness: every step (madd of 8-bit pixels by 16-bit parts, add, shift left) is exact modulo
// 2^32, so what comes out is kHalf + sum(p * w) modulo 2^32, in whatever order the products were
// added. That sum lies within a signed 32-bit integer (|sum| < 255 * 2 * 2^22 + 2^21 < 2^31, see
// kPrecisionBits), so it is the plain loop's sum itself; the shift and the saturating packs that
// follow are ClipToByte.
//
// A group loads 4 bytes past its 12, and the last group of a pixel may take up to 3 pixels past
// its taps (their weights are 0). A pixel whose loads would run past the end of the row reads
// a copy of the row's tail followed by zeros instead.
__attribute__((target("avx2"))) void HorizontalPairsAvx2(ConstPlane src, Plane dst, int rowFrom,
                                                         int rowTo, int inWidth, int outWidth,
                                                         const AxisPlan& plan) {
  const qsizetype rowBytes = qsizetype(inWidth) * 3;
  const auto reach = [](int taps) { return qsizetype((taps + 3) / 4) * 12 + 4; };
  int tailFrom = inWidth;
  for (int x = 0; x < outWidth; ++x) {
    const int first = plan.First[size_t(x)];
    if (qsizetype(first) * 3 + reach(plan.Count[size_t(x)]) > rowBytes) {
      tailFrom = std::min(tailFrom, first);
    }
  }
  // Two tails, one per row, each followed by enough zeros for the widest pixel's loads.
  const qsizetype tailBytes = rowBytes - qsizetype(tailFrom) * 3;
  const qsizetype tailSpan = tailBytes + reach(plan.MaxTaps);
  std::vector<uint8_t> tails(tailBytes > 0 ? size_t(tailSpan) * 2 : 0, 0);

  const __m256i spread =
      _mm256_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 1, -1, 4, -1, 7, -1, 10, -1, 2, -1, 5, -1, 8, -1,
                       11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i half = _mm256_set1_epi32(kHalf);
  const __m256i order = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  // In locals: the byte stores below could alias the plan's members.
  const int* const firsts = plan.First.data();
  const int* const counts = plan.Count.data();
  const int32_t* const quadsAll = plan.Quads.data();
  const int quadStride = plan.QuadStride;
  for (int r = rowFrom; r < rowTo; r += 2) {
    // An odd last row is taken twice and written once.
    const bool pair = r + 1 < rowTo;
    const uint8_t* in0 = src.Bits + qsizetype(r) * src.Stride;
    const uint8_t* in1 = pair ? in0 + src.Stride : in0;
    uint8_t* out0 = dst.Bits + qsizetype(r - rowFrom) * dst.Stride;
    uint8_t* out1 = out0 + dst.Stride;
    if (tailBytes > 0) {
      std::memcpy(tails.data(), in0 + rowBytes - tailBytes, size_t(tailBytes));
      std::memcpy(tails.data() + tailSpan, in1 + rowBytes - tailBytes, size_t(tailBytes));
    }
    const int32_t* quads = quadsAll;
    for (int x = 0; x < outWidth; ++x, quads += quadStride, out0 += 3, out1 += 3) {
      const int first = firsts[x];
      const int groups = (counts[x] + 3) / 4;
      const uint8_t* p = in0 + qsizetype(first) * 3;
      const uint8_t* q = in1 + qsizetype(first) * 3;
      if (first >= tailFrom && qsizetype(first) * 3 + reach(counts[x]) > rowBytes) {
        p = tails.data() + qsizetype(first - tailFrom) * 3;
        q = p + tailSpan;
      }
      __m256i high0 = _mm256_setzero_si256(), low0 = high0, high1 = high0, low1 = high0;
      const int32_t* w = quads;
      for (int g = 0; g < groups; ++g, p += 12, q += 12, w += 4) {
        long long highs, lows;
        std::memcpy(&highs, w, 8);
        std::memcpy(&lows, w + 2, 8);
        const __m256i wh = _mm256_set1_epi64x(highs);
        const __m256i wl = _mm256_set1_epi64x(lows);
        const __m256i a = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            spread);
        const __m256i b = _mm256_shuffle_epi8(
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
            spread);
        high0 = _mm256_add_epi32(high0, _mm256_madd_epi16(a, wh));
        low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(a, wl));
        high1 = _mm256_add_epi32(high1, _mm256_madd_epi16(b, wh));
        low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(b, wl));
      }
      // Per row: B01 B23 G01 G23 | R01 R23 0 0. The horizontal add of both rows gives
      // B G B' G' | R 0 R' 0 (primes for the second row), the permute B G R 0 | B' G' R' 0.
      const __m256i sum0 = _mm256_add_epi32(_mm256_slli_epi32(high0, kLowBits), low0);
      const __m256i sum1 = _mm256_add_epi32(_mm256_slli_epi32(high1, kLowBits), low1);
      __m256i acc = _mm256_add_epi32(_mm256_hadd_epi32(sum0, sum1), half);
      acc = _mm256_permutevar8x32_epi32(_mm256_srai_epi32(acc, kPrecisionBits), order);
      // Signed 32-bit to unsigned 16-bit to unsigned 8-bit, saturating: ClipToByte.
      const __m128i words =
          _mm_packus_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
      const __m128i bytes = _mm_packus_epi16(words, words);
      // Four bytes where the row goes on (the fourth is the next pixel's, written after), three
      // at its end.
      const uint32_t pixel0 = uint32_t(_mm_cvtsi128_si32(bytes));
      const uint32_t pixel1 = uint32_t(_mm_extract_epi32(bytes, 1));
      if (x + 1 < outWidth) {
        std::memcpy(out0, &pixel0, 4);
        if (pair) std::memcpy(out1, &pixel1, 4);
      } else {
        std::memcpy(out0, &pixel0, 3);
        if (pair) std::memcpy(out1, &pixel1, 3);
      }
    }
  }
}

// Vertical pass of one output row, 32 bytes at a time, two source rows (taps) at a time: the
// bytes of both rows are interleaved and widened to 16-bit pairs (a, b), which
// _mm256_madd_epi16 multiplies by the pair of High parts and by the pair of Low parts of the
// two taps' weights (split as for the horizontal pass; pairs holds High(t) | High(t + 1) << 16,
// then Low(t) | Low(t + 1) << 16, for each pair of taps, the odd last tap paired with weight
// 0). The sums are exact for the reason the horizontal pass gives. Returns the number of bytes
// done; the bytes of the row that do not fill 32 take the plain loop.
__attribute__((target("avx2"))) int VerticalRowAvx2(ConstPlane src, const uint8_t* firstRow,
                                                    uint8_t* out, int rowBytes, int n,
                                                    const uint32_t* pairs) {
  const __m256i zero = _mm256_setzero_si256();
  int from = 0;
  for (; from + 32 <= rowBytes; from += 32) {
    __m256i high0 = zero, high1 = zero, high2 = zero, high3 = zero;
    __m256i low0 = zero, low1 = zero, low2 = zero, low3 = zero;
    const uint8_t* row = firstRow + from;
    const uint32_t* w = pairs;
    for (int t = 0; t < n; t += 2, row += 2 * src.Stride, w += 2) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
      const __m256i b =
          t + 1 < n ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + src.Stride)) : a;
      const __m256i wh = _mm256_set1_epi32(int(w[0]));
      const __m256i wl = _mm256_set1_epi32(int(w[1]));
      // Within each 128-bit half: x0 = a0 b0 .. a7 b7, x1 = a8 b8 .. a15 b15 (bytes).
      const __m256i x0 = _mm256_unpacklo_epi8(a, b);
      const __m256i x1 = _mm256_unpackhi_epi8(a, b);
      __m256i pair = _mm256_unpacklo_epi8(x0, zero);
      high0 = _mm256_add_epi32(high0, _mm256_madd_epi16(pair, wh));
      low0 = _mm256_add_epi32(low0, _mm256_madd_epi16(pair, wl));
      pair = _mm256_unpackhi_epi8(x0, zero);
      high1 = _mm256_add_epi32(high1, _mm256_madd_epi16(pair, wh));
      low1 = _mm256_add_epi32(low1, _mm256_madd_epi16(pair, wl));
      pair = _mm256_unpacklo_epi8(x1, zero);
      high2 = _mm256_add_epi32(high2, _mm256_madd_epi16(pair, wh));
      low2 = _mm256_add_epi32(low2, _mm256_madd_epi16(pair, wl));
      pair = _mm256_unpackhi_epi8(x1, zero);
      high3 = _mm256_add_epi32(high3, _mm256_madd_epi16(pair, wh));
      low3 = _mm256_add_epi32(low3, _mm256_madd_epi16(pair, wl));
    }
    // Bytes 0-3 and 16-19 in sum0, 4-7 and 20-23 in sum1, 8-11 and 24-27 in sum2, 12-15 and
    // 28-31 in sum3: the in-lane packs put them back in order.
    const __m256i words01 = _mm256_packus_epi32(Finish(high0, low0), Finish(high1, low1));
    const __m256i words23 = _mm256_packus_epi32(Finish(high2, low2), Finish(high3, low3));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + from),
                        _mm256_packus_epi16(words01, words23));
  }
  return from;
}

}  // namespace ResampleDetail

#endif  // QUILLOMAR_RESAMPLE_AVX2
