#include "watermark/WatermarkPlacement.h"

#include <algorithm>
#include <climits>

#include "util/Random.h"
#include "watermark/WatermarkFit.h"

QPoint GetWatermarkPos(QSize pictureSize, int width, int height, int position, int margin) {
  Randomize();
  // 64-bit differences: a huge watermark on a huge picture must not overflow.
  const long long dx = static_cast<long long>(pictureSize.width()) - width;
  const long long dy = static_cast<long long>(pictureSize.height()) - height;
  const auto clampInt = [](long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
  };
  const std::array<long long, 3> xs = PlaceOffsets(dx, margin);
  const std::array<long long, 3> ys = PlaceOffsets(dy, margin);
  const int left = clampInt(xs[0]), center = clampInt(xs[1]), right = clampInt(xs[2]);
  const int top = clampInt(ys[0]), middle = clampInt(ys[1]), bottom = clampInt(ys[2]);
  switch (position) {
    case WatermarkPosition::TopLeft:
      return {left, top};
    case WatermarkPosition::TopCenter:
      return {center, top};
    case WatermarkPosition::TopRight:
      return {right, top};
    case WatermarkPosition::MiddleLeft:
      return {left, middle};
    case WatermarkPosition::MiddleCenter:
      return {center, middle};
    case WatermarkPosition::MiddleRight:
      return {right, middle};
    case WatermarkPosition::BottomLeft:
      return {left, bottom};
    case WatermarkPosition::BottomCenter:
      return {center, bottom};
    case WatermarkPosition::BottomRight:
    case WatermarkPosition::Automatic:  // without the pixels: the first of the calm places
      return {right, bottom};
    case WatermarkPosition::Tiled:  // the grid's middle mark
      return {center, middle};
    default: {
      // Random, without margin. x is drawn before y. RandomInt gives 0 for a count that is not
      // positive, so a watermark as large as the picture (or larger) sits at 0 on that axis.
      const int x = RandomInt(clampInt(dx));
      const int y = RandomInt(clampInt(dy));
      return {x, y};
    }
  }
}

QPoint GetWatermarkPos(const Picture& picture, int width, int height, int position, int margin) {
  if (position == WatermarkPosition::Automatic)
    position = CalmestPosition(picture.Image, width, height, margin);
  return GetWatermarkPos(QSize(picture.Width(), picture.Height()), width, height, position, margin);
}
