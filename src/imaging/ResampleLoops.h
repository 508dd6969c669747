#pragma once

// What the resampler's files share, and nothing the rest of the program needs (that is
// Resample.h): the fixed-point weights, the plan of an axis, rows of bytes, the AVX2 loops
// (ResampleAvx2.cpp) and the helper threads (ResampleThreads.cpp). Resample.cpp makes the plans,
// runs the plain loops and puts the passes together.

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

// The AVX2 versions of the pixel loops are built with GCC or Clang for x86-64 and chosen at run
// time when the processor has AVX2.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUILLOMAR_RESAMPLE_AVX2 1
#endif

namespace ResampleDetail {

// Weights carry 22 fraction bits. A sum of 8-bit samples times weights whose absolute values add
// up to less than 2 (Lanczos3, the widest of the negative-lobed kernels, stays near 1.3) fits a
// signed 32-bit accumulator: 255 * 2 * 2^22 < 2^31. Fewer bits would show as banding in smooth
// gradients after two passes.
constexpr int kPrecisionBits = 22;
constexpr int32_t kOne = int32_t(1) << kPrecisionBits;
constexpr int32_t kHalf = int32_t(1) << (kPrecisionBits - 1);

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

// The AVX2 horizontal pass multiplies 16-bit pixels by 16-bit weights (_mm256_madd_epi16), so
// each weight w is split as w = High * 2^kLowBits + Low with Low in [0, 2^kLowBits): High is
// w >> kLowBits (rounding toward minus infinity), Low the bits shifted out. Low fits 16 bits as
// it stands; High does while |w| < 2^26, sixteen times kOne, which normalised weights never
// come near.
constexpr int kLowBits = 11;

struct ConstPlane {
  const uint8_t* Bits;
  qsizetype Stride;
};
struct Plane {
  uint8_t* Bits;
  qsizetype Stride;
};

#ifdef QUILLOMAR_RESAMPLE_AVX2
// The AVX2 loops (ResampleAvx2.cpp), for a processor that has AVX2 (UseAvx2 in Resample.cpp
// decides). They give exactly the bytes of the plain loops.

// Horizontal pass of 24-bit rows [rowFrom, rowTo) of src, two rows at a time, with the weights
// of plan.Quads (PackForPairs); row r lands in row r - rowFrom of dst.
__attribute__((target("avx2"))) void HorizontalPairsAvx2(ConstPlane src, Plane dst, int rowFrom,
                                                         int rowTo, int inWidth, int outWidth,
                                                         const AxisPlan& plan);
// Vertical pass of one output row of rowBytes bytes from n source rows starting at firstRow
// (src's stride), with the weights as pairs of taps (SplitIntoPairs). Returns the number of
// bytes done; the rest of the row is the plain loop's.
__attribute__((target("avx2"))) int VerticalRowAvx2(ConstPlane src, const uint8_t* firstRow,
                                                    uint8_t* out, int rowBytes, int n,
                                                    const uint32_t* pairs);
#endif

// The number of threads a resampling on the calling thread may use (SetResampleThreads,
// SetResampleThreadsForThisThread); 0 or less: as many as the processor has cores.
int ThreadsWanted();

// Runs task(0) .. task(count - 1), task(0) on the calling thread and the others on the helper
// threads where one is free (the caller runs what no helper has taken), and returns when all
// have run.
void RunOnHelpers(int count, const std::function<void(int)>& task);

}  // namespace ResampleDetail
