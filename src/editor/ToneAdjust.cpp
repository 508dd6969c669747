#include "editor/ToneAdjust.h"

#include <algorithm>
#include <cmath>

#include "util/Errors.h"

namespace {

// The tables are computed as the program has always computed them: the fraction i / 255 and
// each table value are held as 32-bit floats (the arithmetic in between in extended precision),
// and the entry is the value x 255 rounded to the nearest integer, halves to the even one.
// Keeping those roundings keeps every entry the same byte as in pictures adjusted before.
float Fraction(int i) { return static_cast<float>(static_cast<long double>(i) / 255.0L); }

std::uint8_t Entry(float v) {
  // nearbyint rounds in the current mode, which is to-nearest-even.
  const long double scaled = std::nearbyint(static_cast<long double>(v) * 255.0L);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0L, 255.0L));
}

template <typename F>
ToneTable MakeTable(F value) {
  ToneTable table{};
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = Entry(value(Fraction(i)));
  return table;
}

// base to the power g for base in 0..1 and g in 0..5: any base to the power 0 is 1, 0 to a
// positive power is 0, whole powers by repeated multiplication, the others through exp and ln.
long double Power(long double base, long double g) {
  if (g == 0) return 1;
  if (base == 0) return 0;
  if (g == std::trunc(g)) {
    long double result = 1;
    for (int k = 0; k < static_cast<int>(g); ++k) result *= base;
    return result;
  }
  return std::exp(g * std::log(base));
}

void EnsureArgb32(QImage& picture) {
  if (picture.format() != QImage::Format_ARGB32)
    picture = picture.convertToFormat(QImage::Format_ARGB32);
}

// Writes into to the pixels of from mapped channel by channel, alpha 255. from and to are
// Format_ARGB32 of one size; they may be the same image.
void MapPixels(const QImage& from, QImage& to, const ToneTable& red, const ToneTable& green,
               const ToneTable& blue) {
  const int width = from.width();
  for (int y = 0; y < from.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb p = in[x];
      out[x] = 0xFF000000u | (QRgb(red[qRed(p)]) << 16) | (QRgb(green[qGreen(p)]) << 8) |
               QRgb(blue[qBlue(p)]);
    }
  }
}

}  // namespace

ToneTable ContrastTable(double c) {
  const long double factor = 1.0L + c;
  return MakeTable([factor](float t) {
    return static_cast<float>(factor * (static_cast<long double>(t) - 0.5L) + 0.5L);
  });
}

ToneTable BrightnessTable(double b) {
  return MakeTable([b](float t) { return static_cast<float>(static_cast<long double>(t) + b); });
}

ToneTable GammaTable(double g) {
  const long double power = std::clamp(static_cast<long double>(g), 0.0L, 5.0L);
  return MakeTable([power](float t) {
    return static_cast<float>(Power(std::clamp(static_cast<long double>(t), 0.0L, 1.0L), power));
  });
}

ToneTable ComposeTables(const ToneTable& first, const ToneTable& second) {
  ToneTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = second[first[i]];
  return table;
}

void ApplyToneTable(QImage& picture, const ToneTable& table) {
  if (picture.isNull()) return;
  EnsureArgb32(picture);
  MapPixels(picture, picture, table, table, table);
}

void Contrast(QImage& picture, double c) { ApplyToneTable(picture, ContrastTable(c)); }
void Brightness(QImage& picture, double b) { ApplyToneTable(picture, BrightnessTable(b)); }
void Gamma(QImage& picture, double g) { ApplyToneTable(picture, GammaTable(g)); }

namespace {

// The stretch of one channel from m..M to 0..255 in 16.16 fixed point: step = 2^24 div (M - m),
// the entry for m + k is (k x step) >> 16, and M gives 255. A channel without range (m == M)
// keeps its values.
ToneTable StretchTable(int m, int M) {
  ToneTable table{};
  for (int i = 0; i < 256; ++i) table[std::size_t(i)] = std::uint8_t(i);
  if (M <= m) return table;
  const std::uint32_t step = 16777216u / std::uint32_t(M - m);
  std::uint32_t accumulator = 0;
  for (int v = m; v < M; ++v) {
    table[std::size_t(v)] = std::uint8_t(accumulator >> 16);
    accumulator += step;
  }
  table[std::size_t(M)] = 255;
  return table;
}

}  // namespace

void AutoContrast(QImage& picture) {
  if (picture.isNull()) return;
  EnsureArgb32(picture);
  int lowRed = 255, lowGreen = 255, lowBlue = 255;
  int highRed = 0, highGreen = 0, highBlue = 0;
  const int width = picture.width();
  for (int y = 0; y < picture.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
      lowRed = std::min(lowRed, r);
      highRed = std::max(highRed, r);
      lowGreen = std::min(lowGreen, g);
      highGreen = std::max(highGreen, g);
      lowBlue = std::min(lowBlue, b);
      highBlue = std::max(highBlue, b);
    }
  }
  if (lowRed == 0 && lowGreen == 0 && lowBlue == 0 && highRed == 255 && highGreen == 255 &&
      highBlue == 255)
    return;
  MapPixels(picture, picture, StretchTable(lowRed, highRed), StretchTable(lowGreen, highGreen),
            StretchTable(lowBlue, highBlue));
}

QImage AdjustedPicture(const QImage& base, const TonePositions& positions) {
  if (base.isNull()) return {};
  QImage source = base;
  EnsureArgb32(source);
  const ToneTable table =
      ComposeTables(ComposeTables(ContrastTable(positions.Contrast / 100.0),
                                  BrightnessTable(positions.Brightness / 100.0)),
                    GammaTable(positions.Gamma / 100.0));
  QImage result(source.size(), QImage::Format_ARGB32);
  if (result.isNull())
    throw QuillomarError(QStringLiteral("Not enough memory to adjust the picture."));
  MapPixels(source, result, table, table, table);
  return result;
}
