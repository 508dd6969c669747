#include "watermark/WatermarkFit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A marks grid on a huge picture with a tiny mark would list millions of corners; beyond this
// many the grid is spread out (the marks keep their size) so that the count stays near it.
constexpr double kMaxTiles = 200000;

QImage As24Bit(const QImage& picture) {
  return picture.format() == QImage::Format_BGR888 ? picture
                                                   : picture.convertToFormat(QImage::Format_BGR888);
}

// Luminance of one row of a 24-bit picture (blue, green, red bytes).
void LumaRow(const uchar* row, int width, std::vector<int>& luma) {
  for (int x = 0; x < width; ++x, row += 3)
    luma[x] = (row[2] * 77 + row[1] * 150 + row[0] * 29) >> 8;
}

// sRGB channel (0..255) to linear light.
double Linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

int RelativeLength(int percent, int length) {
  const long long p = std::clamp(percent, 0, 50);
  return static_cast<int>((p * std::max(0, length) * 2 + 100) / 200);
}

QSize RelativeLogoSize(QSize logoSize, QSize pictureSize, int percent) {
  if (logoSize.isEmpty() || pictureSize.isEmpty()) return {};
  const long long lw = logoSize.width(), lh = logoSize.height();
  long long width = std::max(1, RelativeLength(percent, pictureSize.width()));
  long long height = std::max(1LL, (width * lh * 2 + lw) / (2 * lw));
  if (height > pictureSize.height()) {
    height = pictureSize.height();
    width = std::clamp((height * lw * 2 + lh) / (2 * lh), 1LL,
                       static_cast<long long>(pictureSize.width()));
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

int MarkMargin(int markSide) { return markSide > 0 ? (markSide + 2) / 4 : 0; }

std::array<long long, 3> PlaceOffsets(long long room, int margin) {
  const long long inset = std::clamp<long long>(margin, 0, std::max(0LL, room / 2));
  return {inset, room / 2, room - inset};
}

std::array<qint64, 9> DetailUnderPlaces(const QImage& source, int width, int height, int margin) {
  std::array<qint64, 9> detail{};
  if (source.isNull() || width <= 0 || height <= 0) return detail;
  const QImage picture = As24Bit(source);
  const int pw = picture.width(), ph = picture.height();
  // The three columns and three rows of boxes, placed as GetWatermarkPos places them (the
  // halves truncate toward zero, the margin at most half the room), clipped to the picture.
  const long long dx = static_cast<long long>(pw) - width;
  const long long dy = static_cast<long long>(ph) - height;
  const std::array<long long, 3> lefts = PlaceOffsets(dx, margin);
  const std::array<long long, 3> tops = PlaceOffsets(dy, margin);
  int colFrom[3], colTo[3], rowFrom[3], rowTo[3];
  for (int i = 0; i < 3; ++i) {
    colFrom[i] = static_cast<int>(std::clamp<long long>(lefts[i], 0, pw));
    colTo[i] = static_cast<int>(std::clamp<long long>(lefts[i] + width, 0, pw));
    rowFrom[i] = static_cast<int>(std::clamp<long long>(tops[i], 0, ph));
    rowTo[i] = static_cast<int>(std::clamp<long long>(tops[i] + height, 0, ph));
  }
  // Per band of rows, the gradient summed down each column; each row's gradient is worked out
  // once, however many bands hold it.
  std::vector<std::vector<qint64>> columnSums(3, std::vector<qint64>(pw + 1, 0));
  std::vector<int> luma(pw), below(pw), gradient(pw);
  const int firstRow = std::min({rowFrom[0], rowFrom[1], rowFrom[2]});
  const int lastRow = std::max({rowTo[0], rowTo[1], rowTo[2]});
  if (firstRow < lastRow) LumaRow(picture.constScanLine(firstRow), pw, luma);
  for (int y = firstRow; y < lastRow; ++y) {
    const bool hasBelow = y + 1 < ph;
    if (hasBelow) LumaRow(picture.constScanLine(y + 1), pw, below);
    for (int x = 0; x < pw; ++x) {
      const int across = x + 1 < pw ? std::abs(luma[x + 1] - luma[x]) : 0;
      const int down = hasBelow ? std::abs(below[x] - luma[x]) : 0;
      gradient[x] = across + down;
    }
    for (int band = 0; band < 3; ++band) {
      if (y < rowFrom[band] || y >= rowTo[band]) continue;
      qint64* sums = columnSums[band].data();
      for (int x = 0; x < pw; ++x) sums[x + 1] += gradient[x];
    }
    if (hasBelow) luma.swap(below);
  }
  // Prefix sums along each band, then each box is a difference.
  for (auto& sums : columnSums)
    for (int x = 1; x <= pw; ++x) sums[x] += sums[x - 1];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      detail[row * 3 + col] = columnSums[row][colTo[col]] - columnSums[row][colFrom[col]];
  return detail;
}

int CalmestPosition(const QImage& picture, int width, int height, int margin) {
  const std::array<qint64, 9> detail = DetailUnderPlaces(picture, width, height, margin);
  int best = kCalmPlaceOrder[0];
  for (const int place : kCalmPlaceOrder)
    if (detail[place - 1] < detail[best - 1]) best = place;
  return best;
}

double RelativeLuminance(QRgb colour) {
  return 0.2126 * Linear(qRed(colour)) + 0.7152 * Linear(qGreen(colour)) +
         0.0722 * Linear(qBlue(colour));
}

double ContrastRatio(double luminanceA, double luminanceB) {
  const double lighter = std::max(luminanceA, luminanceB);
  const double darker = std::min(luminanceA, luminanceB);
  return (lighter + 0.05) / (darker + 0.05);
}

QRgb MeanColour(const QImage& source, QRect box) {
  const QRect area = box.intersected(source.rect());
  if (area.isEmpty()) return qRgb(0, 0, 0);
  const QImage picture = As24Bit(source);
  qint64 blue = 0, green = 0, red = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    const uchar* p = picture.constScanLine(y) + static_cast<qsizetype>(area.left()) * 3;
    for (int x = 0; x < area.width(); ++x, p += 3) {
      blue += p[0];
      green += p[1];
      red += p[2];
    }
  }
  const qint64 n = static_cast<qint64>(area.width()) * area.height();
  return qRgb(static_cast<int>((red * 2 + n) / (2 * n)),
              static_cast<int>((green * 2 + n) / (2 * n)),
              static_cast<int>((blue * 2 + n) / (2 * n)));
}

TColor ContrastingMarkColour(QRgb background) {
  const double l = RelativeLuminance(background);
  const double onWhite = ContrastRatio(l, RelativeLuminance(ColorToRgb(kMarkWhite)));
  const double onBlack = ContrastRatio(l, RelativeLuminance(ColorToRgb(kMarkNearBlack)));
  return onWhite >= onBlack ? kMarkWhite : kMarkNearBlack;
}

TColor OtherMarkColour(TColor markColour) {
  return markColour == kMarkWhite ? kMarkNearBlack : kMarkWhite;
}

QList<QPoint> TileCorners(QSize pictureSize, QSize mark, QSize box, int angle) {
  QList<QPoint> corners;
  if (pictureSize.isEmpty() || mark.isEmpty() || box.isEmpty()) return corners;
  const double radians = std::clamp(angle, -360, 360) * std::numbers::pi / 180.0;
  // Along the text and across it, on the screen (y grows downwards; a positive angle turns the
  // text counter-clockwise).
  const double ux = std::cos(radians), uy = -std::sin(radians);
  const double vx = std::sin(radians), vy = std::cos(radians);
  double along = 2.0 * mark.width(), across = 2.0 * mark.height();
  const double tiles =
      (static_cast<double>(pictureSize.width()) * pictureSize.height()) / (along * across / 2.0);
  if (tiles > kMaxTiles) {
    const double spread = std::sqrt(tiles / kMaxTiles);
    along *= spread;
    across *= spread;
  }
  const double cx = pictureSize.width() / 2.0, cy = pictureSize.height() / 2.0;
  // The grid points whose boxes can touch the picture: the picture's corners projected on the
  // two directions, widened by half the box's diagonal.
  const double reach = std::hypot(box.width(), box.height()) / 2.0;
  double minU = 0, maxU = 0, minV = 0, maxV = 0;
  for (const double px : {-cx, cx})
    for (const double py : {-cy, cy}) {
      const double u = px * ux + py * uy, v = px * vx + py * vy;
      minU = std::min(minU, u), maxU = std::max(maxU, u);
      minV = std::min(minV, v), maxV = std::max(maxV, v);
    }
  const long long rowFrom = static_cast<long long>(std::floor((minV - reach) / across));
  const long long rowTo = static_cast<long long>(std::ceil((maxV + reach) / across));
  const QRect picture(QPoint(0, 0), pictureSize);
  for (long long row = rowFrom; row <= rowTo; ++row) {
    const double shift = (row % 2 != 0) ? along / 2.0 : 0.0;
    const long long colFrom = static_cast<long long>(std::floor((minU - reach - shift) / along));
    const long long colTo = static_cast<long long>(std::ceil((maxU + reach - shift) / along));
    for (long long col = colFrom; col <= colTo; ++col) {
      const double u = col * along + shift, v = row * across;
      const double x = cx + u * ux + v * vx, y = cy + u * uy + v * vy;
      const QPoint corner(static_cast<int>(std::lround(x - box.width() / 2.0)),
                          static_cast<int>(std::lround(y - box.height() / 2.0)));
      if (QRect(corner, box).intersects(picture)) corners.append(corner);
    }
  }
  return corners;
}
