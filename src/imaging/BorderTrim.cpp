/*
 * Finds the rectangle left after stripping edge rows and columns that match one border colour.
 * UniformBorderTrim checks the format and the alpha plane, then builds a BorderScan that fixes the
 * border colour from the four corners. It peels rows from the top and bottom over the full width,
 * then columns from the left and right only between the rows kept, so areas already cut are not
 * tested again. KeepAtLeast finally widens either span that came out too thin.
 */
#include "imaging/BorderTrim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using Pixel = std::array<int, 4>;  // blue, green, red (grey three times), alpha

// Holds references to the picture and the alpha plane, so both must outlive the scan.
class BorderScan {
 public:
  BorderScan(const QImage& image, const QImage& alpha, int tolerance)
      : Image(image),
        Alpha(alpha),
        Channels(image.format() == QImage::Format_Grayscale8 ? 1 : 3),
        Limit(int(std::lround(tolerance * 255.0 / 100.0))) {
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    const Pixel corners[4] = {At(0, 0), At(w, 0), At(0, h), At(w, h)};
    for (int c = 0; c < 4; ++c) {
      std::array<int, 4> v = {corners[0][c], corners[1][c], corners[2][c], corners[3][c]};
      std::sort(v.begin(), v.end());
      // The mean of the middle two sorted corner values, rounded up on a half: corners 10, 12, 14
      // and 200 give (12 + 14 + 1) / 2 = 13, so the 200 has no effect.
      Border[c] = (v[1] + v[2] + 1) / 2;
    }
  }

  bool RowIsBorder(int y, int left, int right) const {
    for (int x = left; x <= right; ++x)
      if (!Matches(At(x, y))) return false;
    return true;
  }

  bool ColumnIsBorder(int x, int top, int bottom) const {
    for (int y = top; y <= bottom; ++y)
      if (!Matches(At(x, y))) return false;
    return true;
  }

 private:
  Pixel At(int x, int y) const {
    const uint8_t* p = Image.constScanLine(y) + size_t(x) * Channels;
    // Without an alpha plane every pixel counts as opaque (255).
    const int a = Alpha.isNull() ? 255 : Alpha.constScanLine(y)[x];
    if (Channels == 1) return {p[0], p[0], p[0], a};
    return {p[0], p[1], p[2], a};
  }

  bool Matches(const Pixel& p) const {
    // Two (nearly) transparent pixels are alike whatever colour lies under them.
    if (p[3] <= Limit && Border[3] <= Limit) return true;
    // Every channel, alpha included, must lie within Limit of the border's value.
    for (int c = 0; c < 4; ++c)
      if (std::abs(p[c] - Border[c]) > Limit) return false;
    return true;
  }

  const QImage& Image;
  const QImage& Alpha;
  const int Channels;
  const int Limit;
  Pixel Border{};
};

// Grows [from, to] (inclusive) evenly to at least minimum within 0..size-1.
void KeepAtLeast(int* from, int* to, int minimum, int size) {
  const int kept = *to - *from + 1;
  if (kept >= minimum) return;
  // Moves the start back by half the shortfall, then clamps it so the span fits. Width 500 gives
  // minimum 5: a single column at 200 becomes 198..202, and one at 499 becomes 495..499.
  int start = *from - (minimum - kept) / 2;
  start = std::clamp(start, 0, size - minimum);
  *from = start;
  *to = start + minimum - 1;
}

}  // namespace

QRect UniformBorderTrim(const QImage& image, const QImage& alpha, int tolerance) {
  const QRect whole = image.rect();
  if (image.isNull() || tolerance <= 0) return whole;
  if (image.format() != QImage::Format_BGR888 && image.format() != QImage::Format_Grayscale8)
    return whole;
  // An alpha plane of another size or format is ignored, not rejected.
  const QImage plane =
      !alpha.isNull() && alpha.size() == image.size() && alpha.format() == QImage::Format_Grayscale8
          ? alpha
          : QImage();
  const BorderScan scan(image, plane, std::min(tolerance, 100));
  const int w = image.width();
  const int h = image.height();
  int top = 0;
  while (top < h && scan.RowIsBorder(top, 0, w - 1)) ++top;
  // All of the border's colour: nothing stands out to keep, so nothing is cut.
  if (top == h) return whole;
  int bottom = h - 1;
  while (bottom > top && scan.RowIsBorder(bottom, 0, w - 1)) --bottom;
  // The left loop stops at w - 1 so at least one column survives, and columns are tested only
  // between top and bottom.
  int left = 0;
  while (left < w - 1 && scan.ColumnIsBorder(left, top, bottom)) ++left;
  int right = w - 1;
  while (right > left && scan.ColumnIsBorder(right, top, bottom)) --right;
  // The minimum is 1 % of the side rounded up, never below 1: width 150 gives 2.
  KeepAtLeast(&left, &right, std::max(1, int(std::ceil(w * 0.01))), w);
  KeepAtLeast(&top, &bottom, std::max(1, int(std::ceil(h * 0.01))), h);
  return QRect(QPoint(left, top), QPoint(right, bottom));
}
