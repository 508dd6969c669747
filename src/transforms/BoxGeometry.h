#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

// The geometry of the two resize types that give a picture exactly the shape of its box:
// "Fill the box and crop" (scaled to cover the box, the rest cut away) and "Fit into the box and
// pad to its size" (scaled to fit inside the box, the rest filled). Neither ever enlarges a
// picture: pixels that the source does not have are never made up. All sizes in pixels; the
// arithmetic is exact (64-bit integers), each derived side rounded to the nearest pixel.

// What a fill and crop takes from a picture and what it makes of it.
struct CropPlan {
  // The part of the picture that becomes the output, as large as the picture allows along the
  // side that binds and in the box's proportions: the whole width or the whole height.
  QSize Window;
  // The output: the box; or, when the box is larger than the picture would be at its own
  // scale (covering it would enlarge), the window itself, unscaled: the box's shape at the
  // picture's own size (a 300 x 100 picture in a 256 x 256 box gives 100 x 100).
  QSize Output;

  // Whether the window is scaled down to the output.
  bool Reduces() const { return Window != Output; }
};

// The fill and crop of a picture of pictureSize into box. A size that is not positive on
// either axis gives an empty plan (all sizes invalid).
CropPlan FillAndCropPlan(QSize pictureSize, QSize box);

// The size a fit and pad scales a picture to before it is padded: the largest size inside box
// that keeps the picture's proportions (the box is not turned to the picture's orientation),
// or the picture's own size when that would enlarge it. At least 1 x 1; invalid for a size
// that is not positive.
QSize FitAndPadSize(QSize pictureSize, QSize box);

// The size the whole picture is scaled to by a fill and crop before the cut: the smallest size
// that covers box keeping the proportions, or the picture's own size when that would enlarge
// it. (The run cuts first and scales the window; this is the scale the two share, and the size
// a reduced decode must still cover.)
QSize FillAndCropCoverSize(QSize pictureSize, QSize box);

// Where a window of window pixels starts on an axis of length pixels: at the alignment (0 the
// start, 1 the middle, the odd pixel falling after the window, 2 the end; anything else counts
// as 0), as the canvas of a Cut keeps a picture.
int AlignedStart(int length, int window, int align);

// Where a window of window pixels starts on an axis of length pixels so that point (a share of
// the length, 0 to 1; outside that range it counts as the nearer end) lies as near its middle
// as the axis allows.
int StartAround(int length, int window, double point);

// The window of a crop plan placed on a picture of pictureSize around a focal point (shares of
// the width and height, see StartAround).
QRect WindowAround(QSize pictureSize, QSize window, QPointF point);

// The window placed at the alignments align (across) and valign (down), see AlignedStart.
QRect WindowAligned(QSize pictureSize, QSize window, int align, int valign);
