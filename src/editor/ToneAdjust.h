#pragma once

#include <QImage>
#include <array>
#include <cstdint>

// The tone operations of the picture editor: automatic contrast, and contrast, brightness and
// gamma through 256-entry lookup tables. Every operation works in place on a picture in
// QImage::Format_ARGB32 (blue, green, red, alpha bytes per pixel), keeps its size, maps the red,
// green and blue bytes and makes every pixel fully opaque (alpha 255). A picture in another
// format is converted to Format_ARGB32 first. None of them fails; a null picture stays null.

// A channel map: the entry for each value 0..255.
using ToneTable = std::array<std::uint8_t, 256>;

// The table of a contrast setting c (-1..1): the mid-grey 0.5 stays, -1 maps everything to
// 128, 1 doubles the distance from the middle.
ToneTable ContrastTable(double c);
// The table of a brightness setting b (-1..1): b x 255 is added, limited to 0..255.
ToneTable BrightnessTable(double b);
// The table of a gamma g (limited to 0..5): above 1 darkens, below 1 brightens, 0 makes every
// entry 255.
ToneTable GammaTable(double g);

// The table that maps a value as table `first` and then `second` would, one after the other.
ToneTable ComposeTables(const ToneTable& first, const ToneTable& second);

// Maps red, green and blue of every pixel through table and sets alpha to 255.
void ApplyToneTable(QImage& picture, const ToneTable& table);

void Contrast(QImage& picture, double c);
void Brightness(QImage& picture, double b);
void Gamma(QImage& picture, double g);

// Stretches each colour channel on its own to the full range 0..255, from the smallest and
// largest value the channel has in the picture. A picture whose three channels already span
// 0..255 is left as it is (alpha included). A channel with a single value throughout keeps its
// values (it has no range to stretch).
void AutoContrast(QImage& picture);

// The adjust dialog's positions: contrast and brightness -100..100, gamma 0..500 (hundredths).
struct TonePositions {
  int Contrast = 0;
  int Brightness = 0;
  int Gamma = 100;

  friend bool operator==(const TonePositions&, const TonePositions&) = default;
};

// base passed through contrast (position / 100), brightness and gamma in that order, each step
// rounded to whole bytes as the three operations one after the other would give, in one pass.
// Returns a new Format_ARGB32 picture; base is not changed. Throws QuillomarError when the
// memory for it cannot be had.
QImage AdjustedPicture(const QImage& base, const TonePositions& positions);
