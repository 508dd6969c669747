/*
 * Turns a mouse drag or a floating band into a selection on the picture. SpannedSelection and
 * BandInsidePicture keep every edge between 0 and the picture's size. SelectionInWholePixels
 * rounds each edge up to whole pixels. MovedBand keeps a band's size while pushing it back inside.
 */
#include "editor/EditorSelection.h"

#include <algorithm>
#include <cmath>

QRect SpannedSelection(QPoint anchor, QPoint end, QSize picture) {
  // Example: anchor (5,5), end (-3,20) on a 10x10 picture gives left 0, right 5, top 5, bottom 10,
  // so QRect(0,5,5,5).
  const int left = std::clamp(std::min(anchor.x(), end.x()), 0, picture.width());
  const int right = std::clamp(std::max(anchor.x(), end.x()), 0, picture.width());
  const int top = std::clamp(std::min(anchor.y(), end.y()), 0, picture.height());
  const int bottom = std::clamp(std::max(anchor.y(), end.y()), 0, picture.height());
  return QRect(left, top, right - left, bottom - top);
}

QRect SelectionInWholePixels(const QRectF& band) {
  // Each edge is rounded up: a band from 1.2 to 3.7 gives columns 2 and 3, width 2.
  const int left = int(std::ceil(band.left()));
  const int top = int(std::ceil(band.top()));
  // Taking the max keeps the width and height from going below zero.
  const int right = std::max(int(std::ceil(band.right())), left);
  const int bottom = std::max(int(std::ceil(band.bottom())), top);
  return QRect(left, top, right - left, bottom - top);
}

QRectF BandInsidePicture(const QRectF& band, QSize picture) {
  const QRectF r = band.normalized();
  const double left = std::clamp(std::round(r.left()), 0.0, double(picture.width()));
  const double top = std::clamp(std::round(r.top()), 0.0, double(picture.height()));
  const double right = std::clamp(std::round(r.right()), 0.0, double(picture.width()));
  const double bottom = std::clamp(std::round(r.bottom()), 0.0, double(picture.height()));
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF MovedBand(const QRectF& band, QPointF offset, QSize picture) {
  const double width = std::round(band.width());
  const double height = std::round(band.height());
  // The max is applied last, so a band wider than the picture starts at 0 and is clipped by
  // BandInsidePicture. Example: width 30 at left 80 moved by 10 in a 100-wide picture stops at 70.
  const double left =
      std::max(0.0, std::min(std::round(band.left() + offset.x()), picture.width() - width));
  const double top =
      std::max(0.0, std::min(std::round(band.top() + offset.y()), picture.height() - height));
  return BandInsidePicture(QRectF(left, top, width, height), picture);
}
