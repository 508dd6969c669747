#include "transforms/BoxGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// numerator / denominator rounded to the nearest whole number (halves up), for non-negative
// numbers.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

int Clamped(std::int64_t value, int low, int high) {
  return int(std::clamp<std::int64_t>(value, low, high));
}

bool Valid(QSize size) { return size.width() > 0 && size.height() > 0; }

}  // namespace

CropPlan FillAndCropPlan(QSize pictureSize, QSize box) {
  if (!Valid(pictureSize) || !Valid(box)) return {};
  const std::int64_t w = pictureSize.width();
  const std::int64_t h = pictureSize.height();
  const std::int64_t bw = box.width();
  const std::int64_t bh = box.height();
  CropPlan plan;
  // The box covers the picture's width when the picture is the taller of the two shapes
  // (bw / w >= bh / h): the whole width is kept and the height cut; otherwise the reverse.
  if (bw * h >= bh * w)
    plan.Window = QSize(int(w), Clamped(RoundedQuotient(bh * w, bw), 1, int(h)));
  else
    plan.Window = QSize(Clamped(RoundedQuotient(bw * h, bh), 1, int(w)), int(h));
  // Covering the box would enlarge the window: the output is the window as it is.
  const bool enlarges = plan.Window.width() < box.width() || plan.Window.height() < box.height();
  plan.Output = enlarges ? plan.Window : box;
  return plan;
}

QSize FitAndPadSize(QSize pictureSize, QSize box) {
  if (!Valid(pictureSize) || !Valid(box)) return {};
  const std::int64_t w = pictureSize.width();
  const std::int64_t h = pictureSize.height();
  const std::int64_t bw = box.width();
  const std::int64_t bh = box.height();
  if (w <= bw && h <= bh) return pictureSize;
  // The tighter of the two sides binds: bw / w <= bh / h binds the width.
  if (bw * h <= bh * w) return QSize(int(bw), Clamped(RoundedQuotient(h * bw, w), 1, int(bh)));
  return QSize(Clamped(RoundedQuotient(w * bh, h), 1, int(bw)), int(bh));
}

QSize FillAndCropCoverSize(QSize pictureSize, QSize box) {
  const CropPlan plan = FillAndCropPlan(pictureSize, box);
  if (!plan.Window.isValid() || !plan.Reduces())
    return plan.Window.isValid() ? pictureSize : QSize();
  // The window is the picture cut along one side; the whole picture scales by the same factor.
  const std::int64_t w = pictureSize.width();
  const std::int64_t h = pictureSize.height();
  if (plan.Window.width() == pictureSize.width())
    return QSize(box.width(),
                 Clamped(RoundedQuotient(h * box.width(), w), box.height(), INT32_MAX));
  return QSize(Clamped(RoundedQuotient(w * box.height(), h), box.width(), INT32_MAX), box.height());
}

int AlignedStart(int length, int window, int align) {
  const int free = std::max(0, length - window);
  switch (align) {
    case 1:
      return free / 2;
    case 2:
      return free;
    default:
      return 0;
  }
}

int StartAround(int length, int window, double point) {
  const int free = std::max(0, length - window);
  if (!std::isfinite(point)) point = 0.5;
  point = std::clamp(point, 0.0, 1.0);
  const double start = point * length - window / 2.0;
  return Clamped(std::llround(start), 0, free);
}

QRect WindowAround(QSize pictureSize, QSize window, QPointF point) {
  return QRect(QPoint(StartAround(pictureSize.width(), window.width(), point.x()),
                      StartAround(pictureSize.height(), window.height(), point.y())),
               window);
}

QRect WindowAligned(QSize pictureSize, QSize window, int align, int valign) {
  return QRect(QPoint(AlignedStart(pictureSize.width(), window.width(), align),
                      AlignedStart(pictureSize.height(), window.height(), valign)),
               window);
}
