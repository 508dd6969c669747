#include "imaging/Attention.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/BoxReduce.h"

namespace {

// Two windows whose scores differ by less than this share of the best are taken as alike.
constexpr double kAlike = 1e-3;

// sRGB samples to linear light, 0..1.
const std::array<float, 256>& LinearOf() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const double v = i / 255.0;
      t[size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

// The CIE L*a*b* companding of a share of the white point.
float LabF(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }

// The interest of one pixel apart from its detail, and its luminance Y (0..100).
struct ColourInterest {
  float Y;
  float Score;
};

ColourInterest ColourInterestOf(int blue, int green, int red) {
  const auto& lin = LinearOf();
  const float r = lin[size_t(red)];
  const float g = lin[size_t(green)];
  const float b = lin[size_t(blue)];
  // sRGB primaries, D65 white.
  const float x = 0.4124f * r + 0.3576f * g + 0.1805f * b;
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float z = 0.0193f * r + 0.1192f * g + 0.9505f * b;
  const float fx = LabF(x / 0.95047f);
  const float fy = LabF(y);
  const float fz = LabF(z / 1.08883f);
  const float lightness = 116 * fy - 16;
  const float a = 500 * (fx - fy);
  const float bb = 200 * (fy - fz);
  float score = 0;
  const bool skin = a >= 3 && a <= 22 && bb >= 4 && bb <= 31 && lightness >= 15;
  if (skin) score += 100;
  // Saturated colour as libvips measures it, by a*: reds, oranges, pinks and purples draw the
  // eye; greens and blues, the colours of foliage, sky and water, count nothing (libvips counts
  // them against). Dark areas show no colour.
  if (y * 100 > 5) score += std::max(0.0f, a);
  return {y * 100, score};
}

// The window's weight 1 - 0.9 (2t - 1)^2 (1 at its middle, a tenth at its edges) integrated
// from its start to t, the share of the window (0 to 1).
double BumpIntegral(double t) { return t - 0.9 * std::pow(2 * t - 1, 3) / 6; }

// The weight of a map cell covering picture pixels [from, to) in a window [left, left + size):
// the window's weight integrated over the pixels of the cell inside the window, so that an even
// picture scores the same in every place.
double CellWeight(double from, double to, double left, double size) {
  const double a = std::max(from, left);
  const double b = std::min(to, left + size);
  if (b <= a) return 0;
  return size * (BumpIntegral((b - left) / size) - BumpIntegral((a - left) / size));
}

// The places a window of size pixels can take on an axis of length pixels, in steps of about
// half a map cell, the far end included; and for each place, the weight of every map cell.
struct AxisPlaces {
  std::vector<int> Starts;
  std::vector<std::vector<double>> Weights;  // [place][cell]
};

AxisPlaces PlacesOn(int length, int size, int cells, int factor) {
  AxisPlaces axis;
  if (size <= 0 || size >= length) {
    axis.Starts = {0};
  } else {
    const int step = std::max(1, factor / 2);
    for (int start = 0; start < length - size; start += step) axis.Starts.push_back(start);
    axis.Starts.push_back(length - size);
    // The middle place too, for windows that score alike.
    axis.Starts.push_back((length - size) / 2);
  }
  const double window = size <= 0 || size > length ? length : size;
  for (const int start : axis.Starts) {
    std::vector<double> weights(static_cast<size_t>(cells));
    for (int c = 0; c < cells; ++c)
      weights[size_t(c)] = CellWeight(
          double(c) * factor, std::min(double(c + 1) * factor, double(length)), start, window);
    axis.Weights.push_back(std::move(weights));
  }
  return axis;
}

}  // namespace

std::vector<float> AttentionMap(const QImage& imageIn, QSize* mapSize, int* factor) {
  if (imageIn.isNull()) return {};
  QImage image = imageIn;
  if (image.format() != QImage::Format_BGR888 && image.format() != QImage::Format_Grayscale8)
    image = image.convertToFormat(QImage::Format_BGR888);
  const int longer = std::max(image.width(), image.height());
  const int k = std::max(1, longer / kAttentionMapSide);
  const QImage reduced = k > 1 ? ReduceByBoxes(image, k) : image;
  if (reduced.isNull()) return {};
  const int w = reduced.width();
  const int h = reduced.height();
  const bool grey = reduced.format() == QImage::Format_Grayscale8;

  std::vector<float> luminance(size_t(w) * h);
  std::vector<float> map(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = reduced.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      const ColourInterest c = grey ? ColourInterestOf(p[x], p[x], p[x])
                                    : ColourInterestOf(p[3 * x], p[3 * x + 1], p[3 * x + 2]);
      luminance[size_t(y) * w + x] = c.Y;
      map[size_t(y) * w + x] = c.Score;
    }
  }
  // The detail: the four-neighbour Laplacian of the luminance, the edge pixels repeated.
  const auto at = [&](int x, int y) {
    return luminance[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float laplacian =
          4 * at(x, y) - at(x - 1, y) - at(x + 1, y) - at(x, y - 1) - at(x, y + 1);
      map[size_t(y) * w + x] += 5 * std::fabs(laplacian);
    }
  if (mapSize) *mapSize = QSize(w, h);
  if (factor) *factor = k;
  return map;
}

QPoint AttentionWindow(const QImage& image, QSize window) {
  if (image.isNull()) return {};
  QSize mapSize;
  int k = 1;
  const std::vector<float> map = AttentionMap(image, &mapSize, &k);
  if (map.empty()) return {};
  const int mw = mapSize.width();
  const int mh = mapSize.height();
  const AxisPlaces across = PlacesOn(image.width(), window.width(), mw, k);
  const AxisPlaces down = PlacesOn(image.height(), window.height(), mh, k);

  // Each map row weighted across for every place across, then the rows weighted down.
  std::vector<double> rows(size_t(mh) * across.Starts.size());
  for (int y = 0; y < mh; ++y) {
    const float* cells = map.data() + size_t(y) * mw;
    for (size_t i = 0; i < across.Starts.size(); ++i) {
      const std::vector<double>& weights = across.Weights[i];
      double sum = 0;
      for (int x = 0; x < mw; ++x) sum += cells[x] * weights[size_t(x)];
      rows[size_t(y) * across.Starts.size() + i] = sum;
    }
  }
  std::vector<double> scores(down.Starts.size() * across.Starts.size());
  double best = 0;
  for (size_t j = 0; j < down.Starts.size(); ++j)
    for (size_t i = 0; i < across.Starts.size(); ++i) {
      double sum = 0;
      for (int y = 0; y < mh; ++y)
        sum += down.Weights[j][size_t(y)] * rows[size_t(y) * across.Starts.size() + i];
      scores[j * across.Starts.size() + i] = sum;
      best = std::max(best, sum);
    }
  // Among the windows that score as the best does, the one nearest the middle.
  const double centreX = (image.width() - std::min(window.width(), image.width())) / 2.0;
  const double centreY = (image.height() - std::min(window.height(), image.height())) / 2.0;
  QPoint chosen;
  double nearest = -1;
  for (size_t j = 0; j < down.Starts.size(); ++j)
    for (size_t i = 0; i < across.Starts.size(); ++i) {
      if (scores[j * across.Starts.size() + i] < best * (1 - kAlike)) continue;
      const double dx = (across.Starts[i] - centreX) / std::max(1, image.width());
      const double dy = (down.Starts[j] - centreY) / std::max(1, image.height());
      const double distance = dx * dx + dy * dy;
      if (nearest < 0 || distance < nearest) {
        nearest = distance;
        chosen = QPoint(across.Starts[i], down.Starts[j]);
      }
    }
  return chosen;
}
