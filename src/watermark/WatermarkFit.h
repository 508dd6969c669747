#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <array>

#include "util/ColorValue.h"

// The parts of a watermark that follow each picture it is stamped on: a size relative to the
// picture, the calmest of the nine fixed places, a colour that stands out from the picture under
// the mark, and the grid of a mark tiled over the whole picture.

// How a watermark follows the picture; both off keep the watermark as the job describes it.
struct WatermarkFit {
  // Percent (1..50) of the picture: for text the height of its line (ascent + descent) against
  // the picture's shorter side, for a logo its width against the picture's width. 0: off (the
  // font's own size in points, the logo at its own size). Values outside 0..50 are clamped.
  int RelativeSize = 0;
  // Text only: white or near-black, whichever contrasts more with the picture under the mark;
  // the shadow takes the other.
  bool AutoColor = false;
};

// What a stamping did.
enum class StampOutcome {
  Stamped,   // the watermark was drawn (at opacity 0 it may still leave the picture unchanged)
  Nothing,   // nothing to draw: an empty text, a missing logo file or an empty picture
  TooSmall,  // the relative size gives text under kMinTextLine or a logo under kMinLogoHeight
};

// The smallest line of text (pixels) and the lowest logo (pixels) that a relative size draws.
inline constexpr int kMinTextLine = 6;
inline constexpr int kMinLogoHeight = 4;

// percent (clamped to 0..50) of length pixels, rounded to the nearest pixel (a half up).
int RelativeLength(int percent, int length);

// The size of a logo of logoSize made percent (1..50) of pictureSize's width, the height in
// proportion (rounded), then made smaller in proportion where it would be taller than the
// picture. Never below 1 x 1 for a non-empty logo; an empty size for an empty logo or picture.
QSize RelativeLogoSize(QSize logoSize, QSize pictureSize, int percent);

// The margin (pixels) that keeps a mark of a relative size off the edges it is placed against,
// so that it stands as far in on a large photo as on a small one: a quarter of the mark's
// smaller side (for text the height of its line, ascent + descent before turning; for a logo
// the smaller of its width and height as stamped), rounded to the nearest pixel, a half up;
// 0 for a side that is not positive. A mark at the job's own size (no relative size) keeps no
// margin and stands flush against the edges.
int MarkMargin(int markSide);

// The offsets of the fixed places along one axis with room pixels to spare (the picture's
// length minus the mark's; negative for a mark that does not fit): the near edge, the middle
// (room div 2, truncating toward zero) and the far edge, the two edges margin pixels in, at most
// half the room and none without room. With margin 0: 0, room div 2, room.
std::array<long long, 3> PlaceOffsets(long long room, int margin);

// ---- The calmest place ----

// The fixed places (WatermarkPosition 1..9) in the order in which a tie between equally calm
// places is settled: bottom right first, then backwards through the list to top left.
inline constexpr std::array<int, 9> kCalmPlaceOrder = {9, 8, 7, 6, 5, 4, 3, 2, 1};

// The detail of picture under a width x height box at each of the nine fixed places (element
// i for place i + 1), each box placed as GetWatermarkPos places it (with margin) and clipped
// to the picture:
// the sum, over the box's pixels, of the luminance gradient magnitude |Y(x+1, y) - Y(x, y)| +
// |Y(x, y+1) - Y(x, y)| (Y = (77 R + 150 G + 29 B) >> 8; the differences that would reach past
// the picture's last column or row count 0). Work proportional to the picture's rows under the
// three bands of boxes times its width. Any format (converted to 24-bit first when needed).
std::array<qint64, 9> DetailUnderPlaces(const QImage& picture, int width, int height,
                                        int margin = 0);

// The fixed place (1..9) whose box (placed with margin) covers the least detail, ties settled
// by kCalmPlaceOrder. The same picture and size always give the same place; an empty picture
// gives bottom right.
int CalmestPosition(const QImage& picture, int width, int height, int margin = 0);

// ---- The contrasting colour ----

// The two colours of an automatic mark (colour values). Near-black is dark enough that one of
// the two reaches a contrast ratio of at least 4.5 : 1 against any colour.
inline constexpr TColor kMarkWhite = RgbToColor(255, 255, 255);
inline constexpr TColor kMarkNearBlack = RgbToColor(5, 5, 5);

// WCAG 2 relative luminance of an sRGB colour: 0 for black, 1 for white.
double RelativeLuminance(QRgb colour);

// WCAG 2 contrast ratio of two relative luminances, (lighter + 0.05) / (darker + 0.05): 1..21.
double ContrastRatio(double luminanceA, double luminanceB);

// The mean colour of picture inside box (clipped to the picture; channel means rounded); black
// for a box that misses the picture. Any format.
QRgb MeanColour(const QImage& picture, QRect box);

// kMarkWhite or kMarkNearBlack, whichever has the higher contrast ratio against background
// (white on a tie).
TColor ContrastingMarkColour(QRgb background);

// The other one of the two: near-black for white, white for anything else.
TColor OtherMarkColour(TColor markColour);

// ---- Tiles ----

// Where the boxes of a tiled mark start (top-left corners, pixels of the picture), row by row of
// the grid: the marks stand on a grid turned by angle (degrees counter-clockwise) and
// centred on the picture, one mark's width apart along the text and one mark's height apart
// across it, every other row shifted by one mark's width so that no strip across the picture
// escapes the marks. mark is the mark's own size before turning (pixels, the text's line or the
// logo), box the size of its turned box; a box is centred on its grid point. Only boxes that
// touch the picture are listed. A tiny mark on a huge picture gets a wider grid, so that there
// are not many more than 200,000 marks. An empty mark or picture gives no corners.
QList<QPoint> TileCorners(QSize pictureSize, QSize mark, QSize box, int angle);
