#include "imaging/Sharpen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// The loops below work on 16-bit lanes so that the compiler can run eight samples at once with
// the processor's baseline vector instructions (the file is built with -O3 for that, see
// CMakeLists.txt). The precisions are chosen to fit 16 bits: blur weights in 1/128 (a sum of
// 255 x 128 = 32640), the amount in 1/64 and at most 2 (128 x 255 = 32640).

namespace {

constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;
constexpr int kAmountBits = 6;
constexpr int kAmountMax = 2 << kAmountBits;

// The Gaussian's weights for offsets -radius..radius, in 1/128, summing to exactly 128 (the
// rounding's remainder goes to the centre, so a flat picture stays flat).
std::vector<uint16_t> GaussianWeights(double sigma, int radius) {
  std::vector<double> g(size_t(2 * radius + 1));
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    g[size_t(k + radius)] = std::exp(-double(k) * k / (2 * sigma * sigma));
    sum += g[size_t(k + radius)];
  }
  std::vector<uint16_t> weights(g.size());
  int total = 0;
  for (size_t i = 0; i < g.size(); ++i) {
    weights[i] = uint16_t(std::lround(g[i] / sum * kWeightOne));
    total += weights[i];
  }
  weights[size_t(radius)] = uint16_t(weights[size_t(radius)] + (kWeightOne - total));
  return weights;
}

inline uint8_t ClipByte(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void UnsharpMask(QImage& image, double sigma, double amount) {
  if (!(amount > 0) || image.isNull()) return;
  const QImage::Format format = image.format();
  if (format != QImage::Format_BGR888 && format != QImage::Format_Grayscale8) return;
  const int width = image.width();
  const int height = image.height();
  if (width < 3 || height < 3) return;
  sigma = std::clamp(std::isfinite(sigma) ? sigma : 1.0, 0.3, 3.0);
  const int amountFixed = std::clamp(int(std::lround(amount * (1 << kAmountBits))), 1, kAmountMax);
  const int radius = std::max(1, int(std::ceil(2.5 * sigma)));
  const std::vector<uint16_t> weights = GaussianWeights(sigma, radius);

  const int channels = format == QImage::Format_Grayscale8 ? 1 : 3;
  const size_t samples = size_t(width) * channels;
  const size_t margin = size_t(radius) * channels;
  // The original rows stay readable while image is written (the first write detaches it).
  const QImage source = image;
  std::vector<uint16_t> sums(samples);
  std::vector<uint8_t> blurredRow(samples + 2 * margin);
  uint8_t* const columnBlur = blurredRow.data() + margin;

  for (int y = 0; y < height; ++y) {
    // Down the columns: the rows around y, weighted, back to 8 bits.
    std::fill(sums.begin(), sums.end(), uint16_t(kWeightOne / 2));
    for (int k = -radius; k <= radius; ++k) {
      const uint8_t* row = source.constScanLine(std::clamp(y + k, 0, height - 1));
      const uint16_t w = weights[size_t(k + radius)];
      uint16_t* s = sums.data();
      for (size_t i = 0; i < samples; ++i) s[i] = uint16_t(s[i] + w * row[i]);
    }
    for (size_t i = 0; i < samples; ++i) columnBlur[i] = uint8_t(sums[i] >> kWeightBits);
    // The first and last pixels repeated beyond the edges.
    for (int k = 1; k <= radius; ++k) {
      std::memcpy(columnBlur - size_t(k) * channels, columnBlur, size_t(channels));
      std::memcpy(columnBlur + samples + size_t(k - 1) * channels,
                  columnBlur + samples - size_t(channels), size_t(channels));
    }
    // Along the row, then the detail added back.
    std::fill(sums.begin(), sums.end(), uint16_t(kWeightOne / 2));
    for (int k = -radius; k <= radius; ++k) {
      const uint8_t* from = columnBlur + std::ptrdiff_t(k) * channels;
      const uint16_t w = weights[size_t(k + radius)];
      uint16_t* s = sums.data();
      for (size_t i = 0; i < samples; ++i) s[i] = uint16_t(s[i] + w * from[i]);
    }
    const uint8_t* in = source.constScanLine(y);
    uint8_t* out = image.scanLine(y);
    for (size_t i = 0; i < samples; ++i) {
      const int16_t detail = int16_t(in[i] - (sums[i] >> kWeightBits));
      const int16_t added =
          int16_t((amountFixed * detail + (1 << (kAmountBits - 1))) >> kAmountBits);
      out[i] = ClipByte(in[i] + added);
    }
  }
}
