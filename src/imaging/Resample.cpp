#include "imaging/Resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"

// The AVX2 versions of the pixel loops are built with GCC or Clang for x86-64 and chosen at run
// time when the processor has AVX2; they give exactly the bytes of the plain loops.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUILLOMAR_RESAMPLE_AVX2 1
#include <immintrin.h>
#endif

namespace {

// Weights carry 22 fraction bits. A sum of 8-bit samples times weights whose absolute values add
// up to less than 2 (Lanczos3, the widest of the negative-lobed kernels, stays near 1.3) fits a
// signed 32-bit accumulator: 255 * 2 * 2^22 < 2^31. Fewer bits would show as banding in smooth
// gradients after two passes.
constexpr int kPrecisionBits = 22;
constexpr int32_t kOne = int32_t(1) << kPrecisionBits;
constexpr int32_t kHalf = int32_t(1) << (kPrecisionBits - 1);

std::atomic<int> gThreadCount{0};
thread_local int tThreadCount = 0;
std::atomic<bool> gVectorUnits{true};

// Whether the AVX2 loops run: the processor has them and they are not switched off.
bool UseAvx2() {
#ifdef QUILLOMAR_RESAMPLE_AVX2
  static const bool available = __builtin_cpu_supports("avx2");
  return available && gVectorUnits.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

inline uint8_t ClipToByte(int32_t accumulator) {
  const int32_t v = accumulator >> kPrecisionBits;
  return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The weights of one axis: output pixel i takes Count[i] source pixels from First[i] on, with
// the weights Weights[i * MaxTaps ...].
struct AxisPlan {
  int MaxTaps = 0;
  std::vector<int> First;
  std::vector<int> Count;
  std::vector<int32_t> Weights;
  // The same weights for the AVX2 horizontal pass (PackForPairs), empty until it needs them:
  // output pixel i has QuadStride int32 from i * QuadStride on, four for each group of four taps.
  int QuadStride = 0;
  std::vector<int32_t> Quads;
};

AxisPlan PlanAxis(int inSize, int outSize, const ResampleKernel& kernel) {
  AxisPlan plan;
  plan.First.resize(size_t(outSize));
  plan.Count.resize(size_t(outSize));
  const double scale = double(inSize) / double(outSize);

  if (!kernel.Weight) {
    // Point sampling: the source pixel that contains the output pixel's centre.
    plan.MaxTaps = 1;
    plan.Weights.assign(size_t(outSize), kOne);
    for (int i = 0; i < outSize; ++i) {
      const int at = int(std::floor((i + 0.5) * scale));
      plan.First[size_t(i)] = std::clamp(at, 0, inSize - 1);
      plan.Count[size_t(i)] = 1;
    }
    return plan;
  }

  // Reducing stretches a widened kernel by the reduction factor, so that it averages every
  // source pixel under the output pixel instead of skipping some.
  const double filterScale = kernel.Widened ? std::max(scale, 1.0) : 1.0;
  const double support = kernel.Support * filterScale;
  plan.MaxTaps = int(std::ceil(support)) * 2 + 1;
  plan.Weights.assign(size_t(outSize) * size_t(plan.MaxTaps), 0);
  std::vector<double> w(size_t(plan.MaxTaps) + 1);

  for (int i = 0; i < outSize; ++i) {
    // Source coordinates here put pixel j's centre at j + 0.5.
    double centre = (i + 0.5) * scale;
    if (kernel.SnapSteps > 0) {
      const double steps = kernel.SnapSteps;
      centre = std::nearbyint((centre - 0.5) * steps) / steps + 0.5;
    }
    int lo = std::max(0, int(std::floor(centre - support + 0.5)));
    int hi = std::min(inSize, int(std::floor(centre + support + 0.5)));
    hi = std::min(hi, lo + plan.MaxTaps);
    double sum = 0;
    for (int j = lo; j < hi; ++j) {
      const double k = kernel.Weight((j + 0.5 - centre) / filterScale);
      w[size_t(j - lo)] = k;
      sum += k;
    }
    // Taps of weight 0 at either end cost time and add nothing.
    int first = 0;
    int last = hi - lo;
    while (first < last && w[size_t(first)] == 0.0) ++first;
    while (last > first && w[size_t(last - 1)] == 0.0) --last;
    int32_t* out = plan.Weights.data() + size_t(i) * size_t(plan.MaxTaps);
    if (last == first || sum == 0.0) {
      // No source pixel under the kernel (cannot happen with the kernels above): take the
      // nearest one rather than produce black.
      plan.First[size_t(i)] = std::clamp(int(std::floor(centre)), 0, inSize - 1);
      plan.Count[size_t(i)] = 1;
      out[0] = kOne;
      continue;
    }
    plan.First[size_t(i)] = lo + first;
    plan.Count[size_t(i)] = last - first;
    for (int t = first; t < last; ++t) {
      out[t - first] = int32_t(std::lround(w[size_t(t)] / sum * kOne));
    }
  }
  return plan;
}

// The AVX2 horizontal pass multiplies 16-bit pixels by 16-bit weights (_mm256_madd_epi16), so
// each weight w is split as w = High * 2^kLowBits + Low with Low in [0, 2^kLowBits): High is
// w >> kLowBits (rounding toward minus infinity), Low the bits shifted out. Low fits 16 bits as
// it stands; High does while |w| < 2^26, sixteen times kOne, which normalised weights never
// come near.
constexpr int kLowBits = 11;

// Fills plan.Quads: for each group of four taps t .. t + 3 of an output pixel four int32, each
// a pair of int16 (the lower tap in the low half): High(t), High(t + 1); High(t + 2), High(t + 3);
// then the same of Low. Taps past the pixel's count have weight 0. Leaves Quads empty when a
// weight is too large to split (the plain loop runs then).
void PackForPairs(AxisPlan& plan) {
  const int groups = (plan.MaxTaps + 3) / 4;
  const size_t outSize = plan.First.size();
  std::vector<uint32_t> quads(outSize * size_t(groups) * 4, 0);
  for (size_t i = 0; i < outSize; ++i) {
    const int32_t* w = plan.Weights.data() + i * size_t(plan.MaxTaps);
    uint32_t* q = quads.data() + i * size_t(groups) * 4;
    for (int t = 0; t < plan.Count[i]; ++t) {
      if (w[t] >= (int32_t(1) << 26) || w[t] <= -(int32_t(1) << 26)) return;
      const uint32_t high = uint32_t(w[t] >> kLowBits) & 0xFFFFu;
      const uint32_t low = uint32_t(w[t]) & ((1u << kLowBits) - 1);
      const int shift = 16 * (t % 2);
      uint32_t* group = q + (t / 4) * 4 + (t % 4) / 2;
      group[0] |= high << shift;
      group[2] |= low << shift;
    }
  }
  plan.QuadStride = groups * 4;
  plan.Quads.assign(quads.begin(), quads.end());
}

// The weights of n taps as pairs of taps for the AVX2 vertical pass: for taps t, t + 1,
// High(t) | High(t + 1) << 16, then Low(t) | Low(t + 1) << 16; an odd last tap is paired with
// weight 0. Fills (n + 1) / 2 * 2 entries of pairs; false when a weight is too large to split.
bool SplitIntoPairs(const int32_t* weights, int n, uint32_t* pairs) {
  for (int t = 0; t < n; t += 2) {
    const int32_t w0 = weights[t];
    const int32_t w1 = t + 1 < n ? weights[t + 1] : 0;
    if (std::max(std::abs(w0), std::abs(w1)) >= (int32_t(1) << 26)) return false;
    pairs[t] = (uint32_t(w0 >> kLowBits) & 0xFFFFu) | (uint32_t(w1 >> kLowBits) << 16);
    pairs[t + 1] =
        (uint32_t(w0) & ((1u << kLowBits) - 1)) | ((uint32_t(w1) & ((1u << kLowBits) - 1)) << 16);
  }
  return true;
}

// The plan of an axis, from the last few this thread made when one fits: the pictures of a
// batch come in a handful of sizes, and a plan costs a kernel evaluation (two sines for
// Lanczos3) per tap. Each thread keeps its own, so that pictures resampled at once on several
// threads share nothing; the plans are small, and a large one (a huge reduction) is not kept.
std::shared_ptr<AxisPlan> PlanAxisCached(int inSize, int outSize, const ResampleKernel& kernel) {
  struct Entry {
    int In = 0;
    int Out = 0;
    const ResampleKernel* Kernel = nullptr;
    std::shared_ptr<AxisPlan> Plan;
  };
  constexpr size_t kEntries = 4;
  constexpr size_t kMostWeights = size_t(1) << 18;  // 1 MiB of weights
  thread_local Entry entries[kEntries];
  thread_local size_t next = 0;
  for (const Entry& e : entries) {
    if (e.Plan && e.In == inSize && e.Out == outSize && e.Kernel == &kernel) return e.Plan;
  }
  auto plan = std::make_shared<AxisPlan>(PlanAxis(inSize, outSize, kernel));
  if (plan->Weights.size() <= kMostWeights) {
    entries[next] = Entry{inSize, outSize, &kernel, plan};
    next = (next + 1) % kEntries;
  }
  return plan;
}

// Threads that run the ranges a resampling hands out beyond its own. They are started once and
// wait for work between calls: a thread started for every pass of every picture costs more than
// many a range it runs. A caller runs the ranges no helper has taken yet itself, so that calls
// from several threads at once never wait on each other.
class Helpers {
 public:
  static Helpers& Instance() {
    static Helpers* helpers = new Helpers;  // never destroyed: its threads wait until the end
    return *helpers;
  }

  // Runs task(0) .. task(count - 1), task(0) on the calling thread, and returns when all have.
  void Run(int count, const std::function<void(int)>& task) {
    Batch batch(task, count);
    {
      std::lock_guard<std::mutex> lock(Lock);
      StartThreads(count - 1);
      Pending.push_back(&batch);
    }
    Wake.notify_all();
    Finish(batch, 0);
    for (int i; (i = batch.Next.fetch_add(1)) < count;) Finish(batch, i);
    {
      std::lock_guard<std::mutex> lock(Lock);
      const auto at = std::find(Pending.begin(), Pending.end(), &batch);
      if (at != Pending.end()) Pending.erase(at);
    }
    std::unique_lock<std::mutex> lock(batch.Lock);
    batch.Done.wait(lock, [&batch] { return batch.Left == 0; });
  }

 private:
  struct Batch {
    Batch(const std::function<void(int)>& task, int count)
        : Task(task), Count(count), Left(count) {}
    const std::function<void(int)>& Task;
    const int Count;
    std::atomic<int> Next{1};
    std::mutex Lock;
    std::condition_variable Done;
    int Left;  // tasks not finished, under Lock
  };

  // Runs task i; the batch is not touched once its last task is counted.
  static void Finish(Batch& batch, int i) {
    batch.Task(i);
    std::lock_guard<std::mutex> lock(batch.Lock);
    if (--batch.Left == 0) batch.Done.notify_all();
  }

  void StartThreads(int wanted) {  // under Lock
    const int most = int(std::max(1u, std::thread::hardware_concurrency())) - 1;
    while (Started < std::min(wanted, most)) {
      try {
        std::thread(&Helpers::Serve, this).detach();
      } catch (const std::system_error&) {
        return;  // no thread to be had: the callers run their ranges themselves
      }
      ++Started;
    }
  }

  void Serve() {
    for (;;) {
      Batch* batch = nullptr;
      int i = 0;
      {
        std::unique_lock<std::mutex> lock(Lock);
        Wake.wait(lock, [this] { return !Pending.empty(); });
        batch = Pending.front();
        i = batch->Next.fetch_add(1);
        if (i >= batch->Count) {
          Pending.pop_front();  // every task of it is taken
          continue;
        }
      }
      Finish(*batch, i);
    }
  }

  std::mutex Lock;
  std::condition_variable Wake;
  std::deque<Batch*> Pending;
  int Started = 0;
};

// Runs body(from, to) over [0, count) split into one contiguous range per thread. Small jobs
// (work counts multiply-adds) stay on the calling thread.
template <class Body>
void ParallelRanges(int count, double work, const Body& body) {
  int threads = tThreadCount > 0 ? tThreadCount : gThreadCount.load();
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  constexpr double kWorkPerThread = 200000;
  threads = std::min({threads, count, std::max(1, int(work / kWorkPerThread))});
  if (threads <= 1) {
    body(0, count);
    return;
  }
  Helpers::Instance().Run(threads, [&body, count, threads](int t) {
    body(int(qint64(count) * t / threads), int(qint64(count) * (t + 1) / threads));
  });
}

struct ConstPlane {
  const uint8_t* Bits;
  qsizetype Stride;
};
struct Plane {
  uint8_t* Bits;
  qsizetype Stride;
};

// One output pixel of two 24-bit rows at once: n taps from p and q with the same weights.
inline void HorizontalPixelPair(const uint8_t* p, const uint8_t* q, const int32_t* weights, int n,
                                uint8_t* out0, uint8_t* out1) {
  int32_t a0 = kHalf, a1 = kHalf, a2 = kHalf, b0 = kHalf, b1 = kHalf, b2 = kHalf;
  for (int t = 0; t < n; ++t, p += 3, q += 3) {
    const int32_t k = weights[t];
    a0 += p[0] * k;
    a1 += p[1] * k;
    a2 += p[2] * k;
    b0 += q[0] * k;
    b1 += q[1] * k;
    b2 += q[2] * k;
  }
  out0[0] = ClipToByte(a0);
  out0[1] = ClipToByte(a1);
  out0[2] = ClipToByte(a2);
  out1[0] = ClipToByte(b0);
  out1[1] = ClipToByte(b1);
  out1[2] = ClipToByte(b2);
}

#ifdef QUILLOMAR_RESAMPLE_AVX2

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

#endif  // QUILLOMAR_RESAMPLE_AVX2

// Horizontal pass over rows [rowFrom, rowTo) of src; row r lands in row r - rowFrom of dst.
template <int C>
void HorizontalRows(ConstPlane src, Plane dst, int rowFrom, int rowTo, int inWidth, int outWidth,
                    const AxisPlan& plan) {
  const int maxTaps = plan.MaxTaps;
  int r = rowFrom;
#ifdef QUILLOMAR_RESAMPLE_AVX2
  if constexpr (C == 3) {
    if (UseAvx2() && !plan.Quads.empty()) {
      HorizontalPairsAvx2(src, dst, rowFrom, rowTo, inWidth, outWidth, plan);
      return;
    }
  }
#else
  Q_UNUSED(inWidth);
#endif
  if constexpr (C == 3) {
    // Two rows at a time share each weight load and the loop overhead.
    for (; r + 1 < rowTo; r += 2) {
      const uint8_t* in0 = src.Bits + qsizetype(r) * src.Stride;
      const uint8_t* in1 = in0 + src.Stride;
      uint8_t* out0 = dst.Bits + qsizetype(r - rowFrom) * dst.Stride;
      uint8_t* out1 = out0 + dst.Stride;
      const int32_t* weights = plan.Weights.data();
      for (int x = 0; x < outWidth; ++x, weights += maxTaps, out0 += 3, out1 += 3) {
        const qsizetype first = qsizetype(plan.First[size_t(x)]) * 3;
        const uint8_t* p = in0 + first;
        const uint8_t* q = in1 + first;
        HorizontalPixelPair(p, q, weights, plan.Count[size_t(x)], out0, out1);
      }
    }
  }
  for (; r < rowTo; ++r) {
    const uint8_t* in = src.Bits + qsizetype(r) * src.Stride;
    uint8_t* out = dst.Bits + qsizetype(r - rowFrom) * dst.Stride;
    const int32_t* weights = plan.Weights.data();
    for (int x = 0; x < outWidth; ++x, weights += maxTaps, out += C) {
      const uint8_t* p = in + qsizetype(plan.First[size_t(x)]) * C;
      const int n = plan.Count[size_t(x)];
      if constexpr (C == 3) {
        int32_t a0 = kHalf, a1 = kHalf, a2 = kHalf;
        for (int t = 0; t < n; ++t, p += 3) {
          const int32_t k = weights[t];
          a0 += p[0] * k;
          a1 += p[1] * k;
          a2 += p[2] * k;
        }
        out[0] = ClipToByte(a0);
        out[1] = ClipToByte(a1);
        out[2] = ClipToByte(a2);
      } else {
        int32_t a0 = kHalf;
        for (int t = 0; t < n; ++t) a0 += p[t] * weights[t];
        out[0] = ClipToByte(a0);
      }
    }
  }
}

// Vertical pass for output rows [yFrom, yTo); source row j of the plan is row j - rowOffset of
// src. Each output row is a weighted sum of whole source rows, accumulated a strip at a time
// so that the accumulators stay in the first-level cache.
void VerticalRows(ConstPlane src, int rowOffset, Plane dst, int yFrom, int yTo, int rowBytes,
                  const AxisPlan& plan) {
  constexpr int kStrip = 2048;
  int32_t acc[kStrip];
  const bool avx2 = UseAvx2();
  std::vector<uint32_t> pairs(avx2 ? size_t(plan.MaxTaps + 1) : 0);
  for (int y = yFrom; y < yTo; ++y) {
    const int32_t* weights = plan.Weights.data() + size_t(y) * size_t(plan.MaxTaps);
    const int n = plan.Count[size_t(y)];
    const uint8_t* firstRow = src.Bits + qsizetype(plan.First[size_t(y)] - rowOffset) * src.Stride;
    uint8_t* out = dst.Bits + qsizetype(y) * dst.Stride;
    int done = 0;
#ifdef QUILLOMAR_RESAMPLE_AVX2
    if (avx2 && SplitIntoPairs(weights, n, pairs.data())) {
      done = VerticalRowAvx2(src, firstRow, out, rowBytes, n, pairs.data());
    }
#else
    Q_UNUSED(avx2);
#endif
    for (int from = done; from < rowBytes; from += kStrip) {
      const int len = std::min(kStrip, rowBytes - from);
      std::fill(acc, acc + len, kHalf);
      const uint8_t* row = firstRow + from;
      for (int t = 0; t < n; ++t, row += src.Stride) {
        const int32_t k = weights[t];
        for (int e = 0; e < len; ++e) acc[e] += row[e] * k;
      }
      for (int e = 0; e < len; ++e) out[from + e] = ClipToByte(acc[e]);
    }
  }
}

template <int C>
void Resample(ConstPlane src, int inWidth, int inHeight, Plane dst, int outWidth, int outHeight,
              const ResampleKernel& kernel) {
  const bool horizontal = outWidth != inWidth;
  const bool vertical = outHeight != inHeight;
  std::shared_ptr<AxisPlan> planXOwner, planYOwner;
  if (horizontal) {
    planXOwner = PlanAxisCached(inWidth, outWidth, kernel);
#ifdef QUILLOMAR_RESAMPLE_AVX2
    // Packed here, before any helper thread reads the plan; a kept plan stays packed.
    if (C == 3 && UseAvx2() && planXOwner->Quads.empty()) PackForPairs(*planXOwner);
#endif
  }
  if (vertical) planYOwner = PlanAxisCached(inHeight, outHeight, kernel);
  static const AxisPlan kNoPlan;
  const AxisPlan& planX = planXOwner ? *planXOwner : kNoPlan;
  const AxisPlan& planY = planYOwner ? *planYOwner : kNoPlan;

  if (horizontal && !vertical) {
    ParallelRanges(outHeight, double(outHeight) * outWidth * C * planX.MaxTaps,
                   [&](int from, int to) {
                     Plane at{dst.Bits + qsizetype(from) * dst.Stride, dst.Stride};
                     HorizontalRows<C>(src, at, from, to, inWidth, outWidth, planX);
                   });
    return;
  }
  if (!horizontal) {
    ParallelRanges(
        outHeight, double(outHeight) * outWidth * C * planY.MaxTaps,
        [&](int from, int to) { VerticalRows(src, 0, dst, from, to, outWidth * C, planY); });
    return;
  }

  // Both axes: the horizontal pass covers only the source rows that some output row uses.
  int rowLo = inHeight;
  int rowHi = 0;
  for (int y = 0; y < outHeight; ++y) {
    rowLo = std::min(rowLo, planY.First[size_t(y)]);
    rowHi = std::max(rowHi, planY.First[size_t(y)] + planY.Count[size_t(y)]);
  }
  // Every byte of the intermediate picture is written before it is read: no need to clear it.
  std::unique_ptr<uint8_t[]> middle;
  auto allocateMiddle = [&middle](qsizetype bytes) {
    middle.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!middle) throw PictureError(QStringLiteral("Not enough memory to resize the picture."));
  };

  // Multiply-adds of either order. Horizontal first is the rule; the other order is taken
  // only when it is clearly cheaper, as for a tall thin picture turned wide and flat, where
  // horizontal first would build an intermediate picture far larger than either end.
  const double horizontalFirst =
      (double(rowHi - rowLo) * planX.MaxTaps + double(outHeight) * planY.MaxTaps) * outWidth;
  const double verticalFirst =
      double(outHeight) * inWidth * planY.MaxTaps + double(outHeight) * outWidth * planX.MaxTaps;
  if (verticalFirst < 0.5 * horizontalFirst) {
    const qsizetype midStride = qsizetype(inWidth) * C;
    allocateMiddle(midStride * outHeight);
    Plane mid{middle.get(), midStride};
    ParallelRanges(
        outHeight, double(outHeight) * inWidth * C * planY.MaxTaps,
        [&](int from, int to) { VerticalRows(src, 0, mid, from, to, inWidth * C, planY); });
    ParallelRanges(outHeight, double(outHeight) * outWidth * C * planX.MaxTaps,
                   [&](int from, int to) {
                     Plane at{dst.Bits + qsizetype(from) * dst.Stride, dst.Stride};
                     HorizontalRows<C>(ConstPlane{mid.Bits, mid.Stride}, at, from, to, inWidth,
                                       outWidth, planX);
                   });
    return;
  }

  const qsizetype midStride = qsizetype(outWidth) * C;
  allocateMiddle(midStride * (rowHi - rowLo));
  Plane mid{middle.get(), midStride};
  ParallelRanges(rowHi - rowLo, double(rowHi - rowLo) * outWidth * C * planX.MaxTaps,
                 [&](int from, int to) {
                   Plane at{mid.Bits + qsizetype(from) * mid.Stride, mid.Stride};
                   HorizontalRows<C>(src, at, rowLo + from, rowLo + to, inWidth, outWidth, planX);
                 });
  ParallelRanges(
      outHeight, double(outHeight) * outWidth * C * planY.MaxTaps, [&](int from, int to) {
        VerticalRows(ConstPlane{mid.Bits, mid.Stride}, rowLo, dst, from, to, outWidth * C, planY);
      });
}

}  // namespace

QImage ResampleImage(const QImage& sourceIn, int width, int height, int filter) {
  const ResampleKernel& kernel = KernelOfFilter(filter);
  if (sourceIn.isNull()) throw PictureError(QStringLiteral("There is no picture to resize."));
  CheckPictureSize(width, height);
  QImage source = sourceIn;
  if (source.format() != QImage::Format_BGR888 && source.format() != QImage::Format_Grayscale8) {
    source = source.convertToFormat(QImage::Format_BGR888);
    if (source.isNull())
      throw PictureError(QStringLiteral("Not enough memory to resize the picture."));
  }
  if (width == source.width() && height == source.height()) return source;

  QImage result = NewPictureImage(width, height, source.format());
  const ConstPlane src{source.constBits(), source.bytesPerLine()};
  const Plane dst{result.bits(), result.bytesPerLine()};
  if (source.format() == QImage::Format_Grayscale8) {
    Resample<1>(src, source.width(), source.height(), dst, width, height, kernel);
  } else {
    Resample<3>(src, source.width(), source.height(), dst, width, height, kernel);
  }
  return result;
}

void ResamplePicture(Picture& picture, int width, int height, int filter) {
  if (picture.IsNull()) throw PictureError(QStringLiteral("There is no picture to resize."));
  const int w0 = picture.Width();
  const int h0 = picture.Height();
  if (width < -1 || height < -1) {
    throw PictureError(
        QStringLiteral("Cannot resize a picture to %1 x %2.").arg(width).arg(height));
  }
  qint64 w = width == 0 ? w0 : width;
  qint64 h = height == 0 ? h0 : height;
  if (w == -1 && h == -1) {
    w = w0;
    h = h0;
  } else if (w == -1) {
    w = std::max<qint64>(1, h * w0 / h0);
  } else if (h == -1) {
    h = std::max<qint64>(1, w * h0 / w0);
  }
  CheckPictureSize(w, h);
  QImage image = ResampleImage(picture.Image, int(w), int(h), filter);
  QImage alpha;
  if (picture.HasAlpha()) {
    alpha = ResampleImage(picture.Alpha.convertToFormat(QImage::Format_Grayscale8), int(w), int(h),
                          filter);
  }
  picture.Image = std::move(image);
  picture.Alpha = std::move(alpha);
}

void SetResampleThreads(int count) { gThreadCount.store(std::max(0, count)); }

void SetResampleThreadsForThisThread(int count) { tThreadCount = std::max(0, count); }

void SetResampleVectorUnits(bool on) { gVectorUnits.store(on); }
