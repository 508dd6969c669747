#pragma once

#include <QRgb>
#include <cstdint>

// The colour values that settings files and the option controls keep: red, green and blue
// packed into one number, or the index of a system colour that the application's palette
// resolves. Shared by the text engine, the logo's key colour, the flattening of transparent
// areas and the colour swatches.

// A window-system colour value: red in the lowest byte, then green, then blue
// (red + 256 * green + 65536 * blue). A negative value names a system colour
// (0x80000000 | index, e.g. 0x80000008 the window-text colour; 0xFF000000 | index likewise).
using TColor = std::int32_t;

inline constexpr TColor kSystemColorWindowText = static_cast<TColor>(0x80000008u);

// No colour: the transparent choice of a colour that may be left out (a fit and pad's
// "PadColor"). Above the 24 bits of red, green and blue and not negative, so that no colour and
// no system colour has this value; ColorToRgb gives white for it.
inline constexpr TColor kColorNone = static_cast<TColor>(0x1FFFFFFFu);

// Resolves a colour value to red, green and blue (alpha 255). System colours are resolved
// through the application's palette (fixed classic defaults when there is no application).
QRgb ColorToRgb(TColor color);

// Builds a colour value from red, green and blue (0..255 each).
constexpr TColor RgbToColor(int red, int green, int blue) {
  return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
